// A picture of flight paths, drawn by gnuplot.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "sweep.hpp"

namespace trajectory {

// Returns the gnuplot script that draws the paths of the summaries (those of the launches of the
// grid), each that flew from the launch point to its landing, with apex and landing marked, the
// ground and, for a single launch, the drag-free parabola; the numbers stand in data blocks, never
// in commands. The picture goes to gnuplot's standard output. Requires grid.size() <=
// max_plot_launches.
std::string plot_script(const launch_grid& grid, std::span<const summary> summaries);

// The kinds of file a picture may be.
enum class picture_format { png, svg, pdf };

// How a file meant to hold a picture stands.
enum class picture_state { none, cut_short, whole };

// Returns how many bytes at each end of a file picture_check looks at.
std::size_t picture_edge_size(picture_format format);

// Returns how a file of the format stands, from head and tail, its first and its last
// picture_edge_size(format) bytes (each the whole file when it is shorter): no picture of the
// format, one cut short, or one written to its end. Only the ends are looked at: a writer that
// fails on the way stops before the end, and a picture is written front to back.
picture_state picture_check(picture_format format, std::string_view head, std::string_view tail);

// Runs gnuplot (the program named by gnuplot, looked up in PATH, with no shell) on script and
// writes the PNG it makes to output, through a temporary file beside it that is renamed into
// place only when the picture is whole and safely stored. The picture gets the mode of the file
// it replaces, or that of a new file under the umask. Returns an empty text, or what went wrong.
std::string draw_png(const std::string& script, const std::string& output, const std::string& gnuplot);

}  // namespace trajectory
