// Reading numbers from plain decimal text that no locale changes.
#pragma once

#include <cstddef>

namespace trajectory {

enum class read_error {
  none,
  incomplete,    // empty, a lone sign or point, or an exponent marker without digits: value 0
  out_of_range,  // too large for a double: value is the largest finite double of its sign
  end_of_input,  // only white space was left: value 0
};

struct read_result {
  double value;
  const char* ptr;  // first character not taken
  read_error ec;
};

// Returns the number at the start of [first, last) after skipping white space; never throws.
// A number is an optional sign, digits with at most one decimal point among them and, after at
// least one digit, an exponent marker with an optional sign and digits. Taking stops at the first
// character that does not fit; the characters taken are consumed even when they make no number.
read_result read_number(const char* first, const char* last) noexcept;

}  // namespace trajectory
