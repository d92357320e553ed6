// Reading and writing numbers as plain decimal text that no locale changes.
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

// Longest text write_number can produce: "-1.23456e-308" plus room to spare.
inline constexpr std::size_t max_number_chars = 24;

// Writes value with six significant digits, the way a C++ stream does by default, and returns the
// end; requires room for max_number_chars, and may write anywhere in it, past the end too.
// Exponents get at least exponent_digits digits (2 or 3); a not-a-number is "nan" whatever its
// sign bit.
char* write_number(char* first, double value, int exponent_digits) noexcept;

// Returns the exponent width the listing uses: 2 when the setting begins with 0, 1 or 2, else 3;
// requires nothing (setting may be null, meaning unset).
int exponent_digits(const char* setting) noexcept;

}  // namespace trajectory
