// This process's part in a run of several, as an MPI launcher (mpirun, mpiexec, Slurm's srun)
// starts them: the first process writes, and every one computes its share of the batches.
#pragma once

#include <memory>

#include "service/work_team.hpp"

namespace trajectory {

class run_processes {
 public:
  // Joins the run's other processes when a launcher started this one (MPI with
  // MPI_THREAD_SERIALIZED), and from then on sends the standard output and error of all but the
  // first to /dev/null: only the first speaks. A process started otherwise is alone, and MPI is
  // never started: it costs nothing and says nothing.
  run_processes(int& argc, char**& argv);
  // Ends MPI, once every process has come here.
  ~run_processes();
  run_processes(const run_processes&) = delete;
  run_processes& operator=(const run_processes&) = delete;

  // Returns the team of every process of the run, or local_team() for a process alone.
  work_team& team();

  // Returns the exit status of the writing process, which it passes here, to every process: after
  // work they shared, every process of the run ends with the same status. Every process that
  // shared the work calls it once, at the end.
  int agreed_status(int status);

  class members;

 private:
  std::unique_ptr<members> members_;
};

}  // namespace trajectory
