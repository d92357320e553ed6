// The points of a flight path for drawing: the model's own points, thinned, from the launch point
// to the landing, and the path without drag beside them.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "analysis/summary.hpp"
#include "models/conditions.hpp"
#include "models/flight.hpp"

namespace trajectory {

// Returns the points of the summary's path under the conditions, raised by the launch height:
// the launch point, every k-th of the model's points in between (k the smallest that keeps the
// whole within most points, most >= 2), and the landing point (range, 0) last. The air model's
// points are STEP apart. Each point has its time. Empty when the summary did not fly.
std::vector<path_point> drawn_path(const summary& s, const conditions& c, std::int64_t most = 2000);

// A most for drawn_path that keeps every point of any path.
inline constexpr std::int64_t every_point = std::numeric_limits<std::int64_t>::max() / 2;

// The flight without drag of a launch from height H: y = H + U0·t − g·t²/2 down to the ground.
struct drag_free_flight {
  std::vector<path_point> points;  // from the launch point to the landing, at equal times
  path_point apex;                 // the launch point when it does not rise
  double range;
};

// Returns the flight without drag for p (its velocity as the programs compute it) from height H
// in count + 1 points, under gravity: the drag-free model's path; nothing when it has no flight (no rise from the ground, or no
// horizontal speed).
std::optional<drag_free_flight> drag_free_path(const launch& p, double H, int count = 200, double gravity = g);

}  // namespace trajectory
