// The three models by name, and what each one's program computes.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "exact/closed_form.hpp"
#include "linear/linear_drag.hpp"
#include "quadratic/quadratic_drag.hpp"
#include "stepping.hpp"

namespace trajectory {

enum class model_kind { quadratic, linear, exact };

inline constexpr std::array<model_kind, 3> all_models{model_kind::quadratic, model_kind::linear,
                                                      model_kind::exact};

// Returns the model's name: "quadratic", "linear" or "exact".
constexpr std::string_view model_name(model_kind model) {
  switch (model) {
    case model_kind::quadratic: return "quadratic";
    case model_kind::linear: return "linear";
    case model_kind::exact: return "exact";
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

// Calls f with the model's program type (the one its program runs) and returns what f returns.
template <class F>
decltype(auto) with_model(model_kind model, F&& f) {
  switch (model) {
    case model_kind::quadratic: return f(stepping<quadratic_drag>{});
    case model_kind::linear: return f(stepping<linear_drag>{});
    case model_kind::exact: break;
  }
  return f(closed_form{});
}

}  // namespace trajectory
