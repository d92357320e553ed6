#include "reader.hpp"

#include <cfloat>
#include <charconv>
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
    // Saturate far beyond any count of digits, so scale still decides when the exponent is huge.
    constexpr std::int64_t cap = std::int64_t{1} << 53;
    for (; p != last; ++p) exponent = exponent >= cap ? cap : exponent * 10 + (*p - '0');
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

}  // namespace trajectory
