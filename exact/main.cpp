// trajectory_exact: the closed-form flight path under gravity and linear air drag.
#include "exact/closed_form.hpp"
#include "run.hpp"

int main() {
  using namespace trajectory;
  return run_program("trajectory_exact", closed_form{});
}
