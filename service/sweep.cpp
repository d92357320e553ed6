#include "service/sweep.hpp"

#include "analysis/accuracy.hpp"

#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "common/work_limit.hpp"

// A point where a test may preload a failure into the work of any thread; absent in a normal run.
extern "C" __attribute__((weak)) void trajectory_sweep_fault_point(std::int64_t launch);

namespace trajectory {
namespace {

// Launches handed to a thread at a time: enough to make the hand-over cheap, few enough to
// stream and to share out a short sweep.
constexpr std::int64_t batch_launches = 32;

// A row's text, and when it has no answer, the line that says why.
struct row_text {
  std::string text;
  std::string failure;
};

// The rows of a few consecutive launches, on their way from the threads to the output.
struct batch {
  std::int64_t first = 0;
  std::int64_t count = 0;
  std::vector<row_text> rows;
};

// Returns how many threads, up to wanted, the system runs at once now, this one among them. Under
// a process limit it refuses some, and a pool that counted on them would fail; the work is the
// same with fewer.
unsigned threads_given(unsigned wanted) {
  std::latch go(1);
  std::vector<std::jthread> started;
  // The threads are let go before they are joined, however this ends: a thread that cannot be
  // made for want of memory throws, and the joins would otherwise wait for ever.
  const auto let_go = [](std::latch* waiting) { waiting->count_down(); };
  const std::unique_ptr<std::latch, decltype(let_go)> going(&go, let_go);
  started.reserve(wanted);
  for (unsigned t = 1; t < wanted; ++t) {
    try {
      started.emplace_back([&go] { go.wait(); });
    } catch (const std::system_error&) {  // no thread: the limit is reached
      break;
    }
  }
  return static_cast<unsigned>(started.size()) + 1;
}

}  // namespace

std::int64_t launch_grid::size() const {
  std::int64_t product = 1;
  for (const std::int64_t count : {v.count, a.count, st.count, m.count}) {
    if (__builtin_mul_overflow(product, count, &product)) return std::numeric_limits<std::int64_t>::max();
  }
  return product;
}

launch launch_grid::at(std::int64_t i) const {
  const std::int64_t im = i % m.count;
  i /= m.count;
  const std::int64_t ist = i % st.count;
  i /= st.count;
  const std::int64_t ia = i % a.count;
  return {v.at(i / a.count), a.at(ia), st.at(ist), m.at(im)};
}

swept_row sweep_row(model_kind model, const launch& p, const conditions& c, bool rounding) {
  swept_row row{guarded_row(model, p, false, [&] { return summarize(model, p, c); }), std::nullopt};
  // Below its least-error step a stepping model's error grows again.
  if (rounding && row.answer.failure.empty()) row.least = rounding_shows(row.answer.s, c.height);
  return row;
}

std::string swept_row_text(const listing_style& style, const swept_row& row) {
  std::string text = summary_row(style, row.answer.s);
  if (row.least) text += rounding_note(row.answer.s.model, *row.least, style.format);
  return text;
}

bool sweep(const launch_grid& grid, std::span<const model_kind> models, unsigned jobs, row_output& out,
           progress_observer* progress) {
  namespace tbb = oneapi::tbb;
  const std::int64_t total = grid.size();
  std::int64_t next = 0;
  bool any_failed = false;
  std::atomic<bool> stop{false};  // the output has failed: no more work

  // The batches live here, one for each token the pipeline may have in flight, and the stages
  // hand on pointers: a pipeline cancelled by a failure frees no object it passes between stages.
  // The output is in order, so the tokens in flight are consecutive and batch k can take slot
  // k mod the number of slots.
  // A grid of one batch is computed by one thread anyway: it starts no pool.
  const bool one_batch = total <= batch_launches;
  const unsigned threads = one_batch ? 1 : threads_given(std::max(jobs, 1u));
  const std::size_t tokens = 4 * static_cast<std::size_t>(threads);
  std::vector<batch> slots(tokens);
  std::size_t handed = 0;
  const auto more = [&] { return next < total && !stop.load(std::memory_order_relaxed); };
  const auto take = [&]() -> batch* {
    batch& b = slots[handed++ % tokens];
    b.first = next;
    b.count = std::min(batch_launches, total - next);
    b.rows.clear();
    next += b.count;
    return &b;
  };
  const auto hand_out = [&](tbb::flow_control& control) -> batch* {
    if (more()) return take();
    control.stop();
    return nullptr;
  };
  // The pool's threads work under the limit of the thread that asked.
  const work_limit* const limit = current_work_limit();
  const listing_style& style = out.style();
  // The table notes where rounding takes over.
  const bool rounding = style.format == output_format::table;
  // The numbers first, then their text, both on the thread: the text of a row costs about as much
  // as a short flight.
  const auto compute = [&](batch* b) {
    const work_limit_scope limited(limit);
    b->rows.reserve(static_cast<std::size_t>(b->count) * models.size());
    for (std::int64_t i = b->first; i < b->first + b->count; ++i) {
      if (trajectory_sweep_fault_point != nullptr) trajectory_sweep_fault_point(i);
      const launch p = grid.at(i);
      for (const model_kind model : models) {
        swept_row row = sweep_row(model, p, grid.c, rounding);
        b->rows.push_back({swept_row_text(style, row), std::move(row.answer.failure)});
      }
    }
    return b;
  };
  observed_work shown(progress, total, "launches");
  const auto write = [&](batch* b) {
    if (stop.load(std::memory_order_relaxed)) return;
    for (const row_text& row : b->rows) out.row(row.text);
    for (const row_text& row : b->rows) {
      if (!row.failure.empty()) {
        any_failed = true;
        shown.erase();
        out.report(row.failure);
      }
    }
    if (!out.flush()) stop = true;
    shown.update(b->first + b->count);
  };

  if (one_batch) {
    while (more()) write(compute(take()));
    return any_failed;
  }
  tbb::task_arena arena(static_cast<int>(threads));
  arena.execute([&] {
    tbb::parallel_pipeline(tokens,
                           tbb::make_filter<void, batch*>(tbb::filter_mode::serial_in_order, hand_out) &
                               tbb::make_filter<batch*, batch*>(tbb::filter_mode::parallel, compute) &
                               tbb::make_filter<batch*, void>(tbb::filter_mode::serial_in_order, write));
  });
  return any_failed;
}

}  // namespace trajectory
