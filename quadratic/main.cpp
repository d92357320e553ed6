// trajectory_quadratic: position-Verlet stepping under gravity and quadratic air drag.
#include "quadratic/quadratic_drag.hpp"
#include "run.hpp"
#include "stepping.hpp"

int main() {
  using namespace trajectory;
  return run_program("trajectory_quadratic", stepping<quadratic_drag>{});
}
