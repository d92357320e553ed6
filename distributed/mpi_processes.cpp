// The processes of an MPI run as one work team. Batch k belongs to process k mod N; each computes
// its own with its threads, through oneTBB's ordered pipeline as the local team does, and the
// first process takes every batch in order: its own, and the others' as it receives them. A worker
// sends a batch in pieces small enough for MPI to send at once, without the writer's reply, and
// may have a few batches sent and not yet taken; the writer gives it a credit for each one it
// takes, so that neither waits for the other while both have work, and the writer holds a few
// batches of each worker at most. MPI is called only from the pipeline's last, serial stage (and
// from the thread that runs the team before and after it), hence MPI_THREAD_SERIALIZED.
#include "distributed/processes.hpp"

#include <fcntl.h>
#include <mpi.h>
#include <time.h>
#include <unistd.h>

#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/work_limit.hpp"

namespace trajectory {
namespace {

constexpr int writer = 0;  // the process that writes: rank 0

// What the processes say to each other, by the message's tag. From a worker to the writer, in
// the order of its batches:
enum message_tag : int {
  batch_part_tag = 1,  // a piece of a batch's bytes, more to come
  batch_tag,           // the last piece of a batch's bytes
  failure_tag,         // the message of the failure that stopped it
  end_tag,             // nothing more comes: it has stopped
  // From the writer to each worker:
  go_tag,       // the number of batches of the work that starts
  credit_tag,   // one more batch may be sent: one has been taken
  verdict_tag,  // the work is over: empty, or the message of the failure that ended it
  status_tag,   // the exit status every process ends with
};

// Returns true when a launcher started this process as one of an MPI run: Open MPI's mpirun, a
// launcher through PMI (MPICH's, srun --mpi=pmi2) or PMIx (srun --mpi=pmix).
bool started_by_a_launcher() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "PMIX_RANK"}) {
    if (std::getenv(name) != nullptr) return true;
  }
  return false;
}

// Sends standard output and standard error to /dev/null.
void silence() {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  close(null);
}

int byte_count(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) throw std::length_error("a batch of more than 2 GiB");
  return static_cast<int>(size);
}

// Lets other work have the core for a moment once a wait has lasted, the longer the longer it
// lasts, up to a millisecond. MPI's own waits spin, each look costing microseconds: a process
// waiting for another would take a core the other may need. A batch takes milliseconds, and a
// worker works ahead of the writer, so a late wake-up costs next to nothing.
void pause_a_little(int waited) {
  if (waited < 2) return;
  const timespec pause{0, std::min(waited, 50) * 20'000L};
  nanosleep(&pause, nullptr);
}

// Waits until the request is complete.
void wait_for(MPI_Request& request) {
  for (int done = 0, waited = 0;; ++waited) {
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    if (done != 0) return;
    pause_a_little(waited);
  }
}

// Sends bytes to process to and returns once it has received them.
void send(int to, message_tag tag, std::string_view bytes) {
  MPI_Request request;
  MPI_Issend(bytes.data(), byte_count(bytes.size()), MPI_BYTE, to, tag, MPI_COMM_WORLD, &request);
  wait_for(request);
}

// Sends bytes to process to and returns once they may be reused: at once for a small message,
// which MPI sends eagerly, without the receiver's reply.
void post(int to, message_tag tag, std::string_view bytes) {
  MPI_Request request;
  MPI_Isend(bytes.data(), byte_count(bytes.size()), MPI_BYTE, to, tag, MPI_COMM_WORLD, &request);
  wait_for(request);
}

// The pieces of a batch: below the smallest limit under which Open MPI sends at once (4 KiB
// between processes of one machine).
constexpr std::size_t piece_bytes = 3968;
// The batches a worker may have sent that the writer has not yet taken.
constexpr int credits_per_worker = 8;

// Sends a batch's bytes in pieces, the last one tagged batch_tag.
void post_batch(int to, std::string_view bytes) {
  while (bytes.size() > piece_bytes) {
    post(to, batch_part_tag, bytes.substr(0, piece_bytes));
    bytes.remove_prefix(piece_bytes);
  }
  post(to, batch_tag, bytes);
}

template <class Number>
std::string number_bytes(Number value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class Number>
Number number_of(std::string_view bytes) {
  Number value{};
  if (bytes.size() != sizeof value) throw std::runtime_error("a message of the wrong size between the processes");
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

struct message {
  int tag = 0;
  std::string bytes;
};

// Returns the next message from process from, whatever its tag: from one process they come in the
// order they were sent.
message receive(int from) {
  MPI_Status status;
  for (int there = 0, waited = 0;; ++waited) {
    MPI_Iprobe(from, MPI_ANY_TAG, MPI_COMM_WORLD, &there, &status);
    if (there != 0) break;
    pause_a_little(waited);
  }
  int size = 0;
  MPI_Get_count(&status, MPI_BYTE, &size);
  message m{status.MPI_TAG, std::string(static_cast<std::size_t>(size), '\0')};
  MPI_Recv(m.bytes.data(), size, MPI_BYTE, from, m.tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  return m;
}

// Returns the message a failure ends the run with.
std::string message_of(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an unknown failure";
  }
}

// A batch on its way from the threads to the pipeline's last stage, or the failure met instead.
struct batch_slot {
  std::int64_t k = 0;
  std::string bytes;
  std::exception_ptr failure;
};

// Runs the batches first, first + step, ... below count through an ordered pipeline on up to jobs
// threads: compute on any of them, then take (serial, in order, the only stage that may call MPI).
// The pipeline hands out no more batches once stopped is set.
template <class Take>
void pipeline(std::int64_t first, std::int64_t step, std::int64_t count, unsigned jobs, const batch_compute& compute,
              const std::atomic<bool>& stopped, Take take) {
  namespace tbb = oneapi::tbb;
  if (first >= count) return;
  // No more threads than the cores this process may run on: a launcher binds each process to its
  // share of them (Open MPI to one core each for two), and oneTBB would refuse the rest aloud.
  const auto cores = static_cast<unsigned>(std::max(1, tbb::info::default_concurrency()));
  const unsigned threads = threads_given(std::clamp(jobs, 1u, cores));
  // As in the local team: the slots live here, the stages pass pointers, batch k takes the slot
  // of its place among this process's batches.
  const std::size_t tokens = 4 * static_cast<std::size_t>(threads);
  std::vector<batch_slot> slots(tokens);
  std::int64_t next = first;
  const auto hand_out = [&](tbb::flow_control& control) -> batch_slot* {
    if (next >= count || stopped.load(std::memory_order_relaxed)) {
      control.stop();
      return nullptr;
    }
    batch_slot& slot = slots[static_cast<std::size_t>((next - first) / step) % tokens];
    slot.k = next;
    next += step;
    slot.bytes.clear();
    slot.failure = nullptr;
    return &slot;
  };
  const work_limit* const limit = current_work_limit();
  // A failure is kept with its batch, to be met in order.
  const auto work = [&](batch_slot* slot) {
    const work_limit_scope limited(limit);
    try {
      slot->bytes = compute(slot->k);
    } catch (...) {
      slot->failure = std::current_exception();
    }
    return slot;
  };
  tbb::task_arena arena(static_cast<int>(threads));
  arena.execute([&] {
    tbb::parallel_pipeline(tokens, tbb::make_filter<void, batch_slot*>(tbb::filter_mode::serial_in_order, hand_out) &
                                       tbb::make_filter<batch_slot*, batch_slot*>(tbb::filter_mode::parallel, work) &
                                       tbb::make_filter<batch_slot*, void>(tbb::filter_mode::serial_in_order, take));
  });
}

class mpi_team final : public work_team {
 public:
  mpi_team(int rank, int size) : rank_(rank), size_(size) {}

  bool writes() const override { return rank_ == writer; }
  int processes() const override { return size_; }

  void run(std::int64_t count, unsigned jobs, const batch_compute& compute, const batch_consume& consume) override {
    if (writes()) {
      lead(count, jobs, compute, consume);
    } else {
      follow(count, jobs, compute);
    }
  }

  int agreed_status(int status) {
    if (writes()) {
      for (int worker = 1; worker < size_; ++worker) send(worker, status_tag, number_bytes<int>(status));
      return status;
    }
    if (writer_status_) return *writer_status_;
    message m = receive(writer);
    if (m.tag == go_tag) {
      // The writer shares work this process never came to: it ended sooner (an option's file it
      // could not read). Said to the writer as this process's failure, so that nobody waits.
      send(writer, failure_tag, "process " + std::to_string(rank_) + " of the run ended before its work began");
      send(writer, end_tag, {});
      receive(writer);  // the verdict
      m = receive(writer);
    }
    return number_of<int>(m.bytes);
  }

 private:
  // The writer: computes its own batches, takes every batch in order, and once the work is over
  // (done, stopped by consume, or failed) has every worker stop and end, then throws the failure.
  void lead(std::int64_t count, unsigned jobs, const batch_compute& compute, const batch_consume& consume) {
    for (int worker = 1; worker < size_; ++worker) send(worker, go_tag, number_bytes(count));
    std::atomic<bool> stopped{false};
    std::exception_ptr failure;
    std::vector<bool> ended(static_cast<std::size_t>(size_), false);
    std::int64_t taken = 0;  // the batches consumed
    // Consumes the others' batches up to until, as they come; false once the work has stopped.
    const auto take_others = [&](std::int64_t until) {
      for (; taken < until && !stopped; ++taken) {
        const int from = static_cast<int>(taken % size_);
        message m = receive(from);
        if (m.tag == batch_part_tag || m.tag == batch_tag) {
          std::string bytes = std::move(m.bytes);
          while (m.tag == batch_part_tag) {
            m = receive(from);
            bytes += m.bytes;
          }
          post(from, credit_tag, {});
          if (!consume(taken, bytes)) stopped = true;
          continue;
        }
        if (m.tag == end_tag) {
          ended[static_cast<std::size_t>(from)] = true;
          m.bytes = "process " + std::to_string(from) + " of the run stopped before its batch " + std::to_string(taken);
        }
        failure = std::make_exception_ptr(std::runtime_error(m.bytes));
        stopped = true;
      }
      return !stopped;
    };
    const auto take_own = [&](batch_slot* slot) {
      if (!take_others(slot->k)) return;
      if (slot->failure) {
        failure = slot->failure;
        stopped = true;
      } else if (!consume(slot->k, slot->bytes)) {
        stopped = true;
      }
      taken = slot->k + 1;
    };
    try {
      pipeline(0, size_, count, jobs, compute, stopped, take_own);
      take_others(count);
    } catch (...) {  // in consume: the output's own failure
      failure = std::current_exception();
      stopped = true;
    }
    // Stopped early, the workers are told at once, so that they compute no more, then heard out;
    // done, they are heard out first: one may yet say it failed.
    std::vector<MPI_Request> told;
    std::string verdict;
    if (stopped) {
      verdict = failure ? message_of(failure) : std::string();
      told.resize(static_cast<std::size_t>(size_ - 1), MPI_REQUEST_NULL);
      for (int worker = 1; worker < size_; ++worker) {
        MPI_Isend(verdict.data(), byte_count(verdict.size()), MPI_BYTE, worker, verdict_tag, MPI_COMM_WORLD,
                  &told[static_cast<std::size_t>(worker - 1)]);
      }
    }
    for (int worker = 1; worker < size_; ++worker) {
      while (!ended[static_cast<std::size_t>(worker)]) {
        const message m = receive(worker);
        if (m.tag == end_tag) ended[static_cast<std::size_t>(worker)] = true;
        if (m.tag == failure_tag && !stopped && !failure) failure = std::make_exception_ptr(std::runtime_error(m.bytes));
      }
    }
    if (!stopped) {
      verdict = failure ? message_of(failure) : std::string();
      for (int worker = 1; worker < size_; ++worker) send(worker, verdict_tag, verdict);
    }
    for (MPI_Request& request : told) wait_for(request);
    if (failure) std::rethrow_exception(failure);
  }

  // A worker: computes its batches and sends each to the writer in order while it has a credit,
  // until they are done, one has failed or the writer says stop; then says it has ended, and waits
  // for the verdict, which it throws when it is a failure.
  void follow(std::int64_t count, unsigned jobs, const batch_compute& compute) {
    if (writer_status_) throw std::runtime_error("the writing process of the run has ended");
    const message go = receive(writer);
    if (go.tag == status_tag) {  // the writer ended before it came to the work
      writer_status_ = number_of<int>(go.bytes);
      throw std::runtime_error("the writing process of the run has ended");
    }
    std::atomic<bool> stopped{false};
    std::optional<std::string> verdict;
    int credits = credits_per_worker;
    // Takes what the writer has said (a credit for each batch taken, then the verdict); with wait,
    // waits for a word first. Nothing after the verdict: what follows it is the writer's next word
    // (its exit status, or the next work).
    const auto hear = [&](bool wait) {
      for (int waited = 0; !verdict; ++waited) {
        int there = 0;
        MPI_Iprobe(writer, MPI_ANY_TAG, MPI_COMM_WORLD, &there, MPI_STATUS_IGNORE);
        if (there == 0) {
          if (!wait) return;
          pause_a_little(waited);
          continue;
        }
        message m = receive(writer);
        if (m.tag == credit_tag) {
          ++credits;
        } else {
          verdict = std::move(m.bytes);
          stopped = true;
        }
        wait = false;
      }
    };
    if (const auto theirs = number_of<std::int64_t>(go.bytes); theirs != count) {
      send(writer, failure_tag,
           "process " + std::to_string(rank_) + " of the run has " + std::to_string(count) + " batches of work, not " +
               std::to_string(theirs));
    } else {
      const auto take = [&](batch_slot* slot) {
        hear(false);
        if (stopped) return;
        if (slot->failure) {
          post(writer, failure_tag, message_of(slot->failure));
          stopped = true;
          return;
        }
        while (credits == 0 && !stopped) hear(true);
        if (stopped) return;
        --credits;
        post_batch(writer, slot->bytes);
      };
      pipeline(rank_, size_, count, jobs, compute, stopped, take);
    }
    post(writer, end_tag, {});
    while (!verdict) hear(true);
    if (!verdict->empty()) throw std::runtime_error(*verdict);
  }

  int rank_, size_;
  std::optional<int> writer_status_;  // a worker's: the writer ended with it before the work
};

}  // namespace

class run_processes::members {
 public:
  explicit members(int rank, int size) : team(rank, size) {}
  mpi_team team;
};

run_processes::run_processes(int& argc, char**& argv) {
  if (!started_by_a_launcher()) return;
  int given = MPI_THREAD_SINGLE;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &given);
  int rank = 0, size = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  if (rank != writer) silence();
  if (given < MPI_THREAD_SERIALIZED) {
    // The pipeline's last stage runs on any of its threads: without that level, alone it is.
    MPI_Finalize();
    return;
  }
  members_ = std::make_unique<members>(rank, size);
}

run_processes::~run_processes() {
  if (members_) MPI_Finalize();
}

work_team& run_processes::team() { return members_ ? static_cast<work_team&>(members_->team) : local_team(); }

int run_processes::agreed_status(int status) { return members_ ? members_->team.agreed_status(status) : status; }

}  // namespace trajectory
