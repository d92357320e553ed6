#include "analysis/normal_draws.hpp"

#include <cmath>
#include <numbers>

namespace trajectory {
namespace {

constexpr std::uint32_t multiplier0 = 0xD2511F53, multiplier1 = 0xCD9E8D57;
constexpr std::uint32_t weyl0 = 0x9E3779B9, weyl1 = 0xBB67AE85;

struct high_low {
  std::uint32_t high;
  std::uint32_t low;
};

// Returns the 64-bit product of a and b in its two halves.
constexpr high_low multiply(std::uint32_t a, std::uint32_t b) {
  const std::uint64_t product = std::uint64_t{a} * b;
  return {static_cast<std::uint32_t>(product >> 32), static_cast<std::uint32_t>(product)};
}

// Returns a uniform number in (0, 1), never 0 nor 1, from the top 53 bits of high:low: the midpoint
// of one of 2^53 equal cells, so the logarithm below stays finite.
double open_uniform(std::uint32_t high, std::uint32_t low) {
  const std::uint64_t bits = ((std::uint64_t{high} << 32) | low) >> 11;
  return (static_cast<double>(bits) + 0.5) * 0x1p-53;
}

}  // namespace

std::array<std::uint32_t, 4> philox4x32_10(std::array<std::uint32_t, 4> counter, std::array<std::uint32_t, 2> key) {
  for (int round = 0; round < 10; ++round) {
    if (round > 0) {
      key[0] += weyl0;
      key[1] += weyl1;
    }
    const high_low p0 = multiply(multiplier0, counter[0]);
    const high_low p1 = multiply(multiplier1, counter[2]);
    counter = {p1.high ^ counter[1] ^ key[0], p1.low, p0.high ^ counter[3] ^ key[1], p0.low};
  }
  return counter;
}

// One Philox block gives two uniforms, hence by Box–Muller a pair of independent normals: draws
// 2j and 2j + 1 of a sample share the block of counter {sample, j}, the cosine and the sine.
double standard_normal(std::uint64_t seed, std::uint64_t sample, std::uint32_t k) {
  const std::array<std::uint32_t, 4> block = philox4x32_10(
      {static_cast<std::uint32_t>(sample), static_cast<std::uint32_t>(sample >> 32), k / 2, 0},
      {static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)});
  const double radius = std::sqrt(-2 * std::log(open_uniform(block[0], block[1])));
  const double turn = 2 * std::numbers::pi * open_uniform(block[2], block[3]);
  return radius * (k % 2 == 0 ? std::cos(turn) : std::sin(turn));
}

}  // namespace trajectory
