// Writing numbers as plain decimal text that no locale changes.
#pragma once

#include <cstddef>
#include <string>

namespace trajectory {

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

// Returns value as write_number writes it, for a person or a picture: six significant digits,
// exponents of at least exponent_digits digits (2 as printf's "%g" has them).
std::string six_digits(double value, int exponent_digits = 2);

}  // namespace trajectory
