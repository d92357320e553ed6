// Every combination of the launch ranges, summarised on every core, rows streamed in order.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "arguments.hpp"
#include "format.hpp"
#include "launch.hpp"
#include "summary.hpp"

namespace trajectory {

// The launches of four ranges: every combination, the speed changing slowest and the mass fastest.
struct launch_grid {
  value_range v, a, st, m;

  // Returns how many launches there are; INT64_MAX for more than that.
  std::int64_t size() const;
  // Returns launch i; requires 0 <= i < size().
  launch at(std::int64_t i) const;
};

// Hands the rows of every launch of the grid and every model, in order, to emit, and each summary
// that found no answer, after its row, to fail. The rows are computed on jobs threads (this one
// among them) a block at a time, so that memory does not grow with the grid. Returns true when
// any summary failed.
bool sweep(const launch_grid& grid, std::span<const model_kind> models, output_format format, unsigned jobs,
           const std::function<void(std::string_view)>& emit, const std::function<void(const summary&)>& fail);

}  // namespace trajectory
