// Random numbers for a Monte Carlo that are the same however its samples are shared out among
// threads and processes: draw k of sample i comes from (seed, i, k) alone, through a counter-based
// generator, Philox4x32-10 (Salmon, Moraes, Dror & Shaw, "Parallel random numbers: as easy as
// 1, 2, 3", SC 2011).
#pragma once

#include <array>
#include <cstdint>

namespace trajectory {

// Returns the Philox4x32-10 block of the counter under the key.
std::array<std::uint32_t, 4> philox4x32_10(std::array<std::uint32_t, 4> counter, std::array<std::uint32_t, 2> key);

// Returns draw k of sample i under the seed, a standard normal number (mean 0, sd 1).
double standard_normal(std::uint64_t seed, std::uint64_t sample, std::uint32_t k);

}  // namespace trajectory
