#include "number.hpp"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace trajectory {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns true when the unsigned decimal text [first, last), which from_chars found out of range,
// is too large rather than too small. Out of range means beyond 1e308 or below 1e-323, so the
// sign of the decimal exponent of the leading digit tells which.
bool overflows(const char* first, const char* last) {
  std::int64_t scale = 0;  // decimal exponent of the leading non-zero digit, plus one
  bool seen_point = false;
  bool seen_nonzero = false;
  const char* p = first;
  for (; p != last && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      seen_point = true;
    } else if (!seen_nonzero && *p == '0') {
      if (seen_point) --scale;
    } else {
      seen_nonzero = true;
      if (!seen_point) ++scale;
    }
  }
  std::int64_t exponent = 0;
  if (p != last) {
    ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    for (; p != last && exponent < 100000; ++p) exponent = exponent * 10 + (*p - '0');
    if (negative) exponent = -exponent;
  }
  return scale + exponent > 0;
}

}  // namespace

read_result read_number(const char* first, const char* last) noexcept {
  while (first != last && is_space(*first)) ++first;
  if (first == last) return {0.0, last, read_error::end_of_input};

  const char* p = first;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  const char* const body = p;
  bool digits = false;
  bool point = false;
  for (; p != last; ++p) {
    if (is_digit(*p)) {
      digits = true;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  bool complete = digits;
  if (digits && p != last && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p != last && (*p == '+' || *p == '-')) ++p;
    complete = p != last && is_digit(*p);
    while (p != last && is_digit(*p)) ++p;
  }
  if (!complete) return {0.0, p, read_error::incomplete};

  double value = 0.0;
  const auto [end, ec] = std::from_chars(body, p, value, std::chars_format::general);
  (void)end;
  read_error error = read_error::none;
  if (ec == std::errc::result_out_of_range) {
    const bool large = overflows(body, p);
    value = large ? DBL_MAX : 0.0;
    error = large ? read_error::out_of_range : read_error::none;
  }
  return {negative ? -value : value, p, error};
}

namespace {

// A value rounded to six significant digits: digits in [100000, 999999] (0 for zero) and the
// decimal exponent of the first digit.
struct decimal6 {
  std::uint32_t digits;
  int exponent;
};

// Returns |value| rounded half-even from its exact binary value; requires a finite value.
decimal6 round6(double value) {
  // to_chars with a precision rounds exactly like printf, which is the reference.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, std::fabs(value),
                                    std::chars_format::scientific, 5);
  // text is "d.ddddde+XX" (or with a longer exponent).
  std::uint32_t digits = static_cast<std::uint32_t>(text[0] - '0');
  for (int i = 2; i < 7; ++i) digits = digits * 10 + static_cast<std::uint32_t>(text[i] - '0');
  int exponent = 0;
  for (const char* p = text + 9; p != result.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  if (text[8] == '-') exponent = -exponent;
  return {digits, exponent};
}

char* write_exponent(char* out, int exponent, int width) {
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  char reversed[4];
  int count = 0;
  for (int rest = magnitude; rest != 0 || count < width; rest /= 10) reversed[count++] = static_cast<char>('0' + rest % 10);
  while (count > 0) *out++ = reversed[--count];
  return out;
}

}  // namespace

char* write_number(char* first, double value, int exponent_digits) noexcept {
  char* out = first;
  if (std::isnan(value)) {
    *out++ = 'n';
    *out++ = 'a';
    *out++ = 'n';
    return out;
  }
  if (std::signbit(value)) *out++ = '-';
  if (std::isinf(value)) {
    *out++ = 'i';
    *out++ = 'n';
    *out++ = 'f';
    return out;
  }
  if (value == 0.0) {
    *out++ = '0';
    return out;
  }

  const decimal6 d = round6(value);
  char digits[6];
  std::uint32_t rest = d.digits;
  for (int i = 5; i >= 0; --i, rest /= 10) digits[i] = static_cast<char>('0' + rest % 10);
  int length = 6;  // significant digits once trailing zeros are dropped
  while (length > 1 && digits[length - 1] == '0') --length;

  if (d.exponent < -4 || d.exponent >= 6) {
    *out++ = digits[0];
    if (length > 1) {
      *out++ = '.';
      for (int i = 1; i < length; ++i) *out++ = digits[i];
    }
    return write_exponent(out, d.exponent, exponent_digits);
  }
  if (d.exponent < 0) {
    *out++ = '0';
    *out++ = '.';
    for (int i = -1; i > d.exponent; --i) *out++ = '0';
    for (int i = 0; i < length; ++i) *out++ = digits[i];
    return out;
  }
  for (int i = 0; i <= d.exponent; ++i) *out++ = digits[i];
  if (length > d.exponent + 1) {
    *out++ = '.';
    for (int i = d.exponent + 1; i < length; ++i) *out++ = digits[i];
  }
  return out;
}

int exponent_digits(const char* setting) noexcept {
  return setting != nullptr && setting[0] >= '0' && setting[0] <= '2' ? 2 : 3;
}

}  // namespace trajectory
