// A limit on one thread's work: a deadline, and a flag that another thread may raise to call the
// work off. The server sets one around each answer; the command sets none. The long loops check it
// now and then, so that the limit holds inside a computation and not only between its rows.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace trajectory {

// Thrown out of a computation whose limit has passed. Not a std::exception, so that the handlers
// that turn a failed computation into a row without numbers let it pass to the one who set the
// limit.
struct work_stopped {};

struct work_limit {
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  std::shared_ptr<const std::atomic<bool>> called_off;  // none: only the deadline
};

namespace detail {
inline thread_local const work_limit* current_work_limit = nullptr;
}  // namespace detail

// Returns this thread's limit, or null when its work has none.
inline const work_limit* current_work_limit() { return detail::current_work_limit; }

// Sets this thread's limit while it lives (none for null), and puts the one before back after.
class work_limit_scope {
 public:
  explicit work_limit_scope(const work_limit* limit) : before_(detail::current_work_limit) {
    detail::current_work_limit = limit;
  }
  ~work_limit_scope() { detail::current_work_limit = before_; }
  work_limit_scope(const work_limit_scope&) = delete;
  work_limit_scope& operator=(const work_limit_scope&) = delete;

 private:
  const work_limit* before_;
};

// Returns true when this thread's work has a limit that has passed or been called off.
inline bool work_limit_passed() {
  const work_limit* limit = detail::current_work_limit;
  if (limit == nullptr) return false;
  if (limit->called_off && limit->called_off->load(std::memory_order_relaxed)) return true;
  return std::chrono::steady_clock::now() > limit->deadline;
}

// Throws work_stopped when this thread's limit has passed or been called off.
inline void stop_if_limit_passed() {
  if (work_limit_passed()) throw work_stopped{};
}

// Checks the limit at every 4096th count of a loop: reading the clock costs about as much as a few
// steps, and 4096 of the slowest steps take well under a millisecond.
inline void check_work_limit_every(std::int64_t count) {
  if ((count & 4095) == 0) [[unlikely]]
    stop_if_limit_passed();
}

}  // namespace trajectory
