/*
 * Formats one point into the caller's buffer, each part starting where the last ended.
 */
#include "common/listing.hpp"

namespace trajectory {

char* format_point(char* first, double x, double y, int exponent_digits) noexcept {
  char* out = write_number(first, x, exponent_digits);
  *out++ = ' ';
  out = write_number(out, y, exponent_digits);
  *out++ = '\n';
  return out;
}

}  // namespace trajectory
