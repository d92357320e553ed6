// A picture of flight paths, drawn by gnuplot.
#pragma once

#include <span>
#include <string>

#include "sweep.hpp"

namespace trajectory {

// Returns the gnuplot script that draws the paths of the summaries (those of the launches of the
// grid), each that flew from the launch point to its landing, with apex and landing marked, the
// ground and, for a single launch, the drag-free parabola; the numbers stand in data blocks, never
// in commands. The picture goes to gnuplot's standard output. Requires grid.size() <=
// max_plot_launches.
std::string plot_script(const launch_grid& grid, std::span<const summary> summaries);

// Runs gnuplot (the program named by gnuplot, looked up in PATH, with no shell) on script and
// writes the PNG it makes to output, through a temporary file beside it that is renamed into
// place only when the picture is whole. Returns an empty text, or what went wrong.
std::string draw_png(const std::string& script, const std::string& output, const std::string& gnuplot);

}  // namespace trajectory
