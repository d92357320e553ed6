// trajectory_quadratic: position-Verlet stepping under gravity and quadratic air drag.
#include "models/quadratic/quadratic_drag.hpp"
#include "common/run.hpp"
#include "common/stepping.hpp"

namespace {

constexpr char about[] = R"(List the flight path of a projectile launched from the origin under gravity
(9.8) and quadratic air drag, (0.001/mass)*|w|*w per velocity component,
computed by position-Verlet stepping. With n the drag-free flight time
2*(speed/9.8)*sin(angle) divided by the time step and truncated, it lists
n + 1 points, one per time step after the launch.
)";

}  // namespace

int main(int argc, char** argv) {
  using namespace trajectory;
  return run_program("trajectory_quadratic", about, argc, argv, stepping<quadratic_drag>{});
}
