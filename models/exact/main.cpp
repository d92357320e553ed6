// trajectory_exact: the closed-form flight path under gravity and linear air drag.
#include "models/exact/closed_form.hpp"
#include "common/run.hpp"

namespace {

constexpr char about[] = R"(List the exact flight path of a projectile launched from the origin under
gravity (9.8) and linear air drag, (0.001/mass)*w per velocity component, from
the closed-form solution. With n the drag-free flight time
2*(speed/9.8)*sin(angle) divided by the time step and truncated, it lists
n - 1 points, one per time step after the launch, and none when n is 1 or less.
)";

}  // namespace

int main(int argc, char** argv) {
  using namespace trajectory;
  return run_program("trajectory_exact", about, argc, argv, closed_form{});
}
