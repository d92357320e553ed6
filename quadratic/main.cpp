// trajectory_quadratic: position-Verlet stepping under gravity and quadratic air drag.
#include "quadratic/quadratic_drag.hpp"
#include "run.hpp"
#include "stepping.hpp"

int main() { return trajectory::run_program("trajectory_quadratic", trajectory::stepping<quadratic_drag>{}); }
