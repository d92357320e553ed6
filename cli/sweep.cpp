#include "sweep.hpp"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <exception>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace trajectory {
namespace {

// Threads that run one piece of work together, again and again, with the calling thread.
class work_crew {
 public:
  // Starts size - 1 threads, or as many as the system gives (a process limit, a busy machine);
  // the work is the same with fewer.
  explicit work_crew(unsigned size) : sync_(static_cast<std::ptrdiff_t>(size)) {
    threads_.reserve(size - 1);
    for (unsigned t = 1; t < size; ++t) {
      try {
        threads_.emplace_back([this] { serve(); });
      } catch (const std::exception&) {  // no thread, or no memory for its start
        // The barrier waits for the threads that run, and no longer for those that never will.
        for (; t < size; ++t) sync_.arrive_and_drop();
        break;
      }
    }
  }
  work_crew(const work_crew&) = delete;
  work_crew& operator=(const work_crew&) = delete;
  ~work_crew() {
    stop_ = true;
    sync_.arrive_and_wait();  // the others wake, see stop_ and end; the threads join
  }

  // Runs work on every thread of the crew and returns once all of them have finished it.
  void run(const std::function<void()>& work) {
    work_ = &work;
    sync_.arrive_and_wait();
    work();
    sync_.arrive_and_wait();
  }

 private:
  void serve() {
    while (true) {
      sync_.arrive_and_wait();
      if (stop_) return;
      (*work_)();
      sync_.arrive_and_wait();
    }
  }

  std::barrier<> sync_;
  const std::function<void()>* work_ = nullptr;
  bool stop_ = false;  // written and read only across the barrier
  std::vector<std::jthread> threads_;  // last: they join before the barrier goes
};

// Launches per block: enough to keep every thread busy, few enough to stream.
constexpr std::int64_t block_launches = 1024;
constexpr std::int64_t claimed_launches = 8;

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

bool sweep(const launch_grid& grid, std::span<const model_kind> models, output_format format, unsigned jobs,
           const std::function<void(std::string_view)>& emit, const std::function<void(const summary&)>& fail) {
  const auto per_launch = static_cast<std::int64_t>(models.size());
  std::vector<std::string> rows(static_cast<std::size_t>(block_launches * per_launch));
  std::vector<summary> failures(rows.size());
  std::vector<char> has_failed(rows.size());
  work_crew crew(std::max(jobs, 1u));
  bool any_failed = false;
  const std::int64_t total = grid.size();
  for (std::int64_t start = 0; start < total; start += block_launches) {
    const std::int64_t count = std::min(block_launches, total - start);
    std::atomic<std::int64_t> next{0};
    crew.run([&] {
      // Launches are claimed a few at a time, so that threads seldom write next to each other.
      for (std::int64_t first; (first = next.fetch_add(claimed_launches, std::memory_order_relaxed)) < count;) {
        for (std::int64_t i = first; i < std::min(first + claimed_launches, count); ++i) {
          const launch p = grid.at(start + i);
          for (std::int64_t j = 0; j < per_launch; ++j) {
            const auto slot = static_cast<std::size_t>(i * per_launch + j);
            const summary s = summarize(models[static_cast<std::size_t>(j)], p);
            has_failed[slot] = failed(s);
            if (has_failed[slot]) failures[slot] = s;
            rows[slot] = summary_row(format, s);
          }
        }
      }
    });
    for (std::size_t slot = 0; slot < static_cast<std::size_t>(count * per_launch); ++slot) {
      emit(rows[slot]);
      if (has_failed[slot]) {
        fail(failures[slot]);
        any_failed = true;
      }
    }
  }
  return any_failed;
}

}  // namespace trajectory
