// Slow, obviously correct reference for the number text: the C library's "%.6g", with the
// exponent widened and the sign of a not-a-number dropped.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

inline std::string reference_text(double value, int exponent_digits = 3) {
  if (std::isnan(value)) return "nan";
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  std::string s = text;
  const auto e = s.find('e');
  if (e == std::string::npos) return s;
  const std::string digits = s.substr(e + 2);
  const std::size_t width = static_cast<std::size_t>(exponent_digits);
  const std::string padding(digits.size() < width ? width - digits.size() : 0, '0');
  return s.substr(0, e + 2) + padding + digits;
}
