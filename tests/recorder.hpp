// A listing that keeps the points as doubles, for measuring accuracy without the six-digit text.
#pragma once

#include <vector>

struct recorded_point {
  double x;
  double y;
};

struct recorder {
  std::vector<recorded_point> points;

  void first(double x, double y) { points.push_back({x, y}); }
  void open() {}
  void point(double x, double y) { points.push_back({x, y}); }
};
