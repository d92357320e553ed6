// A picture of flight paths, drawn by gnuplot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "service/sweep.hpp"

namespace trajectory {

// The kinds of file a picture may be.
enum class picture_format { png, svg, pdf };

// The size of a picture in pixels; a PDF takes 100 of them to the inch (12 by 8 inches by default).
struct picture_size {
  int width = 1200;
  int height = 800;
};

// The sides a picture may have, in pixels: big enough for the labels, small enough to draw.
inline constexpr int min_picture_side = 100;
inline constexpr int max_picture_side = 10000;

// Returns the format the file name's extension asks for (.png, .svg or .pdf, in any case), or none.
std::optional<picture_format> picture_format_of(std::string_view file_name);

// Returns the size text WxH gives (two whole numbers of pixels from min_picture_side to
// max_picture_side, "x" between them), or none.
std::optional<picture_size> parse_picture_size(std::string_view text);

// Returns the gnuplot script that draws the paths of the summaries (those of the launches of the
// grid), each that flew from the launch point to its landing, with apex and landing marked, the
// ground and, for a single launch, the drag-free parabola, in a picture of the format and size;
// the numbers stand in data blocks, never in commands. The title names what every curve shares,
// each curve's key what sets it apart. The picture goes to gnuplot's standard output. Requires
// grid.size() <= max_plot_launches.
std::string plot_script(const launch_grid& grid, std::span<const summary> summaries,
                        picture_format format = picture_format::png, picture_size size = {});

// The most launches a chart of a sweep or of best may draw.
inline constexpr std::int64_t max_chart_launches = 10'000;

// Returns true when key names a column of the summaries that a chart may draw: a number of the
// launch, the points, or a number of the flight (as csv names them).
bool chart_column(std::string_view key);

// Returns the gnuplot script that draws the column (a chart_column) of the summaries, those of
// the launches of the grid for each model, against the grid's first ranged number (the grid must
// have one): one curve per model and per combination of the other ranged numbers, a summary
// without a flight left out. With mark_highest, each curve's highest point is marked. The numbers
// stand in data blocks, never in commands; the picture goes to gnuplot's standard output.
std::string chart_script(const launch_grid& grid, std::span<const summary> summaries, std::string_view column,
                         bool mark_highest, picture_format format = picture_format::png, picture_size size = {});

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
// writes the picture of the format it makes to output, through a temporary file beside it that is
// renamed into place only when the picture is whole and safely stored. The picture gets the mode
// of the file it replaces, or that of a new file under the umask. Returns an empty text, or what
// went wrong. Under a work limit (work_limit.hpp) that passes meanwhile, gnuplot is killed and
// work_stopped thrown.
std::string draw_picture(const std::string& script, const std::string& output, const std::string& gnuplot,
                         picture_format format = picture_format::png);

// From now on draw_picture leaves the process's signal actions alone, for a caller with its own
// (a server, which stops in its own way and removes what a picture left), and runs gnuplot with
// at most memory_limit bytes of address space (or less, when the process has less). Call it
// before any other thread starts.
void draw_pictures_for_a_server(std::size_t memory_limit);

}  // namespace trajectory
