// trajectory_exact: the closed-form flight path under gravity and linear air drag.
#include "exact/closed_form.hpp"
#include "run.hpp"

int main() { return trajectory::run_program("trajectory_exact", closed_form{}); }
