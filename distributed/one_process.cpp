// Built without MPI: every process is alone, whoever started it.
#include "distributed/processes.hpp"

namespace trajectory {

class run_processes::members {};

run_processes::run_processes(int&, char**&) {}

run_processes::~run_processes() = default;

work_team& run_processes::team() { return local_team(); }

int run_processes::agreed_status(int status) { return status; }

}  // namespace trajectory
