// What a launch meets beside its four numbers: every model takes them, so they live with the
// models (models/conditions.hpp); this name is kept for the code above the analysis that asks
// for them here.
#pragma once

#include "models/conditions.hpp"
