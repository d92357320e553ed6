// What the fuzz harnesses share: the libFuzzer entry point, failure reports, and the shape of the
// number text the listing uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// The entry point each harness defines; libFuzzer calls it, and so does the replay main.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

// Returns the input as printable text, other bytes as \xHH; long inputs are cut short.
inline std::string escaped(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t shown = 200;
  std::string text;
  for (std::size_t i = 0; i < size && i < shown; ++i) {
    const unsigned char c = data[i];
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      text += hex;
    }
  }
  if (size > shown) text += "...";
  return text;
}

// Prints what went wrong and the input, then aborts; requires nothing. Aborting is what makes
// libFuzzer keep the input as a crash and what fails the replay test.
[[noreturn]] inline void fail(const std::uint8_t* data, std::size_t size, const std::string& what) {
  std::fprintf(stderr, "check failed: %s\ninput (%zu bytes): \"%s\"\n", what.c_str(), size,
               escaped(data, size).c_str());
  std::abort();
}

// One input of the fuzzer, kept so a failed check can show it.
struct input {
  const std::uint8_t* data;
  std::size_t size;

  [[noreturn]] void fail(const std::string& what) const { fuzz::fail(data, size, what); }
};

// Returns value as "%.17g (%a)", exact enough to tell any two doubles apart in a report.
inline std::string describe(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g (%a)", value, value);
  return text;
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns true when text is one number the way write_number writes it with exponent_digits (2 or
// 3): "nan" (never signed), or an optional '-' and then "inf", or a decimal of at most six
// significant digits with no trailing zero after a point, in fixed notation for decimal exponents
// -4 to 5 and otherwise as one non-zero digit, an optional fraction and "e±" with exactly
// exponent_digits digits unless the exponent needs more.
inline bool is_number_text(std::string_view text, int exponent_digits) {
  if (text == "nan") return true;
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  if (text == "inf") return true;

  const std::size_t e = text.find('e');
  const std::string_view mantissa = text.substr(0, e);
  const std::size_t point = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, point);
  if (whole.empty()) return false;
  for (char c : whole) {
    if (!is_digit(c)) return false;
  }
  if (whole.size() > 1 && whole.front() == '0') return false;
  if (point != std::string_view::npos) {
    const std::string_view fraction = mantissa.substr(point + 1);
    if (fraction.empty() || fraction.back() == '0') return false;
    for (char c : fraction) {
      if (!is_digit(c)) return false;
    }
  }

  // Significant digits: from the first non-zero digit on.
  std::size_t significant = 0;
  int leading_zeros = 0;  // zeros after the point before the first non-zero digit
  bool seen_nonzero = false;
  for (std::size_t i = 0; i < mantissa.size(); ++i) {
    const char c = mantissa[i];
    if (c == '.') continue;
    if (c != '0') seen_nonzero = true;
    if (seen_nonzero) {
      ++significant;
    } else if (point != std::string_view::npos && i > point) {
      ++leading_zeros;
    }
  }
  if (significant > 6) return false;

  if (e == std::string_view::npos) {
    // Fixed notation covers the decimal exponents -4 to 5 only: at most six digits before the
    // point, and at most four zeros between the point and the first significant digit (0 itself
    // has none).
    if (whole.size() > 6) return false;
    return !seen_nonzero ? mantissa == "0" : whole != "0" || leading_zeros <= 3;
  }

  if (whole.size() != 1 || whole == "0") return false;
  const std::string_view exponent = text.substr(e + 1);
  if (exponent.size() < 2 || (exponent.front() != '+' && exponent.front() != '-')) return false;
  const std::string_view digits = exponent.substr(1);
  const std::size_t width = static_cast<std::size_t>(exponent_digits);
  if (digits.size() < width) return false;
  if (digits.size() > width && digits.front() == '0') return false;
  int magnitude = 0;
  for (char c : digits) {
    if (!is_digit(c)) return false;
    magnitude = magnitude * 10 + (c - '0');
  }
  const int value = exponent.front() == '-' ? -magnitude : magnitude;
  return value < -4 || value >= 6;
}

}  // namespace fuzz
