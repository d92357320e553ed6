// The interfaces between the physics and the listing, as concepts.
//
// A model computes a flight path from a launch and hands its points, in the order of time, to a
// point listing. The stepping models differ only in their drag law.
#pragma once

#include <concepts>
#include <cstdint>

#include "common/launch.hpp"

namespace trajectory {

// Takes the points of a flight path. The stepping programs compute their first point before
// Res.txt exists, so first() lists a point and opens the file; a model that lists nothing before
// the file exists calls open() instead. point() lists every later point.
template <class L>
concept point_listing = requires(L& out, double x, double y) {
  out.first(x, y);
  out.open();
  out.point(x, y);
};

// The least point listing, for checking models against the interface alone.
struct any_point_listing {
  void first(double, double);
  void open();
  void point(double, double);
};
static_assert(point_listing<any_point_listing>);

// The points of a flight path at the times st, 2·st, … without end: made from a launch, it stands
// at its first point; x() and y() give the point, step() moves on to the next.
template <class P>
concept point_path = std::constructible_from<P, const launch&> && requires(P& path, const P& at) {
  { at.x() } -> std::same_as<double>;
  { at.y() } -> std::same_as<double>;
  path.step();
};

// A program's way to its flight path: model(p, out) lists the points into any point listing,
// M::listed_points(p) says how many that is, and M::path gives the same points one by one, and
// goes on past the listing for as long as it is asked.
template <class M>
concept flight_model = std::invocable<const M&, const launch&, any_point_listing&> &&
                       point_path<typename M::path> && requires(const launch& p) {
                         { M::listed_points(p) } -> std::same_as<std::int64_t>;
                       };

// A drag law gives the drag acceleration for the coefficient c (0.01/m or 0.001/m):
//   first(c, w0, trig): the first step's term from launch velocity component w0, where trig is
//                       cos θ for the horizontal and sin θ for the vertical component;
//   later(c, w):        every later step's term from the current velocity component w.
// The scheme subtracts both from the position, multiplied by st·st.
template <class D>
concept drag_law = requires(double c, double w, double trig) {
  { D::first(c, w, trig) } -> std::same_as<double>;
  { D::later(c, w) } -> std::same_as<double>;
};

}  // namespace trajectory
