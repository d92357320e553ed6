// What each model's folder provides, so that the registry (models/registry.hpp) can reach it by
// kind and nothing above it needs to know one model from another.
#pragma once

#include <concepts>
#include <cstdint>
#include <vector>

#include "common/launch.hpp"
#include "common/model.hpp"
#include "models/conditions.hpp"
#include "models/flight.hpp"
#include "models/kind.hpp"

namespace trajectory {

// A model of the registry:
//   M::info                         its line of the table;
//   M::summarize(p, c)              its summary of the launch p under the conditions c;
//   M::best_range(p, c)             the range the search for the best angle maximises, 0 when it
//                                   does not fly;
//   M::height_over(p, c, D, Y)      how far above (D, Y) its path passes where it first reaches
//                                   the distance D, or how far short of D it lands;
//   M::add_points(s, c, most, out)  appends at most `most` of its own points between the launch
//                                   and the landing of the summary s, for drawing.
template <class M>
concept registered_model =
    std::same_as<std::remove_cv_t<decltype(M::info)>, model_info> &&
    requires(const launch& p, const conditions& c, const summary& s, double d, std::int64_t most,
             std::vector<path_point>& out) {
      { M::summarize(p, c) } -> std::same_as<summary>;
      { M::best_range(p, c) } -> std::same_as<double>;
      { M::height_over(p, c, d, d) } -> std::same_as<at_distance>;
      M::add_points(s, c, most, out);
    };

// A model that one of the three programs computes: M::program is the program's flight_model.
template <class M>
concept program_model = registered_model<M> && flight_model<typename M::program>;

// A model measured against the closed form of its drag law: M::reference(p, H) is the exact flight
// of the launch p from height H.
template <class M>
concept referenced_model = registered_model<M> && requires(const launch& p, double H) {
  { M::reference(p, H) } -> std::same_as<exact_flight>;
};

}  // namespace trajectory
