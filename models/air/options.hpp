// The options of the air model alone: the ball, the air it flies through, and its integration.
#pragma once

#include <array>

namespace trajectory {

inline constexpr std::array<const char*, 8> air_options{"--cd",   "--diameter", "--area",   "--air-density",
                                                        "--wind", "--gravity",  "--object", "--tolerance"};

}  // namespace trajectory
