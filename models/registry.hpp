// The four models by name, and what each of the three programs' models computes.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "models/exact/closed_form.hpp"
#include "models/linear/linear_drag.hpp"
#include "models/quadratic/quadratic_drag.hpp"
#include "common/stepping.hpp"

namespace trajectory {

// The programs' three models, and air: drag on the speed through moving air, integrated to a
// tolerance (models/air/air.hpp), which has no program.
enum class model_kind { quadratic, linear, exact, air };

inline constexpr std::array<model_kind, 3> program_models{model_kind::quadratic, model_kind::linear,
                                                          model_kind::exact};
inline constexpr std::array<model_kind, 4> all_models{model_kind::quadratic, model_kind::linear,
                                                      model_kind::exact, model_kind::air};

// What the command, the server and the page say of a model, and what it takes: one line of the
// table per model, which everything that lists or names models reads.
struct model_info {
  model_kind kind;
  std::string_view name;     // as --model and the API name it
  std::string_view label;    // for a person choosing it: the page's check box, the help
  std::string_view legend;   // what tells its curve from the others in a picture
  std::string_view colour;   // of its curve and swatch on the page, #rrggbb
  bool has_program;          // one of the three programs computes it: trajectory_NAME
  bool stepped;              // its path depends on the step; the others only sample theirs by it
  bool takes_air_options;    // the ball and the air: --cd, --diameter, --object, ...
};

inline constexpr std::array<model_info, 4> model_table{{
    {model_kind::quadratic, "quadratic", "quadratic drag", "drag per component (quadratic)", "#0072b2", true, true,
     false},
    {model_kind::linear, "linear", "linear drag", "linear drag", "#d55e00", true, true, false},
    {model_kind::exact, "exact", "exact (linear drag)", "linear drag, exact", "#009e73", true, false, false},
    {model_kind::air, "air", "air (a ball in air)", "drag on the speed through the air", "#cc79a7", false, false,
     true},
}};

// Returns the model's line of the table.
constexpr const model_info& info(model_kind model) {
  for (const model_info& entry : model_table) {
    if (entry.kind == model) return entry;
  }
  throw std::logic_error("a model without its line in the table");
}

// Returns true for a model that one of the programs computes.
constexpr bool has_program(model_kind model) { return info(model).has_program; }

// Returns the model's name: "quadratic", "linear", "exact" or "air".
constexpr std::string_view model_name(model_kind model) { return info(model).name; }

// Returns the model of that name, or nothing.
constexpr std::optional<model_kind> model_named(std::string_view name) {
  for (const model_info& entry : model_table) {
    if (entry.name == name) return entry.kind;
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
