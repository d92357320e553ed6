// The four models by name, and what each of the three programs' models computes.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "exact/closed_form.hpp"
#include "linear/linear_drag.hpp"
#include "quadratic/quadratic_drag.hpp"
#include "stepping.hpp"

namespace trajectory {

// The programs' three models, and air: drag on the speed through moving air, integrated to a
// tolerance (analysis/air.hpp), which has no program.
enum class model_kind { quadratic, linear, exact, air };

inline constexpr std::array<model_kind, 3> program_models{model_kind::quadratic, model_kind::linear,
                                                          model_kind::exact};
inline constexpr std::array<model_kind, 4> all_models{model_kind::quadratic, model_kind::linear,
                                                      model_kind::exact, model_kind::air};

// Returns true for a model that one of the programs computes.
constexpr bool has_program(model_kind model) { return model != model_kind::air; }

// Returns the model's name: "quadratic", "linear", "exact" or "air".
constexpr std::string_view model_name(model_kind model) {
  switch (model) {
    case model_kind::quadratic: return "quadratic";
    case model_kind::linear: return "linear";
    case model_kind::exact: return "exact";
    case model_kind::air: return "air";
  }
  return "";
}

// Returns the model of that name, or nothing.
constexpr std::optional<model_kind> model_named(std::string_view name) {
  for (const model_kind model : all_models) {
    if (model_name(model) == name) return model;
  }
  return std::nullopt;
}

// Calls f with the model's program type (the one its program runs) and returns what f returns;
// requires has_program(model).
template <class F>
decltype(auto) with_model(model_kind model, F&& f) {
  switch (model) {
    case model_kind::quadratic: return f(stepping<quadratic_drag>{});
    case model_kind::linear: return f(stepping<linear_drag>{});
    case model_kind::exact: return f(closed_form{});
    case model_kind::air: break;
  }
  throw std::logic_error("the air model has no program");
}

}  // namespace trajectory
