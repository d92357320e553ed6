// trajectory_linear: position-Verlet stepping under gravity and linear air drag.
#include "linear/linear_drag.hpp"
#include "run.hpp"
#include "stepping.hpp"

int main() {
  using namespace trajectory;
  return run_program("trajectory_linear", stepping<linear_drag>{});
}
