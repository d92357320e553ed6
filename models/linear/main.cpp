// trajectory_linear: position-Verlet stepping under gravity and linear air drag.
#include "models/linear/linear_drag.hpp"
#include "common/run.hpp"
#include "common/stepping.hpp"

namespace {

constexpr char about[] = R"(List the flight path of a projectile launched from the origin under gravity
(9.8) and linear air drag, (0.001/mass)*w per velocity component,
computed by position-Verlet stepping. With n the drag-free flight time
2*(speed/9.8)*sin(angle) divided by the time step and truncated, it lists
n + 1 points, one per time step after the launch.
)";

}  // namespace

int main(int argc, char** argv) {
  using namespace trajectory;
  return run_program("trajectory_linear", about, argc, argv, stepping<linear_drag>{});
}
