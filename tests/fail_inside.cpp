// Preloaded into the command to make the work of a sweep fail in a chosen kind of thread: the
// main thread or a worker. FAIL_AT names the first launch that may fail, FAIL_ON "main" or
// "worker"; the first launch from there on that such a thread computes throws, once. A thread of
// the other kind that comes to such a launch first waits there until the failure is thrown: the
// sweep cannot end while it waits, so the launches after it are left to the chosen kind, whatever
// the scheduling. FAIL_AT must leave a few batches of launches after it. FAIL_ON "process N"
// makes the process of rank N of an MPI run (Open MPI's mpirun) throw at the first launch from
// FAIL_AT on that any of its threads computes, once; the others never do.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {
std::atomic<bool> thrown{false};
}  // namespace

extern "C" __attribute__((visibility("default"))) void trajectory_sweep_fault_point(std::int64_t launch) {
  const char* const at = std::getenv("FAIL_AT");
  const char* const on = std::getenv("FAIL_ON");
  if (at == nullptr || on == nullptr || launch < std::atoll(at)) return;
  if (const std::string_view kind(on); kind.starts_with("process ")) {
    const char* const rank = std::getenv("OMPI_COMM_WORLD_RANK");
    if (rank == nullptr || kind.substr(std::string_view("process ").size()) != rank) return;
    if (!thrown.exchange(true)) throw std::runtime_error("a failure injected into launch " + std::to_string(launch));
    return;
  }
  const bool main_thread = syscall(SYS_gettid) == getpid();
  if (main_thread != (std::string_view(on) == "main")) {
    thrown.wait(false);
    return;
  }
  if (!thrown.exchange(true)) {
    thrown.notify_all();
    throw std::runtime_error("a failure injected into launch " + std::to_string(launch));
  }
}
