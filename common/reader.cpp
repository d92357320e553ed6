#include "common/reader.hpp"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstring>
#include <system_error>

namespace trajectory {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal exponents saturate here, far beyond the digits of any input a process can read, and
// low enough that the sum of two of them and ten times one still fit 64 bits.
constexpr std::int64_t exponent_cap = 100'000'000'000'000'000;

// Returns value + change held within ±exponent_cap; requires |value| <= exponent_cap.
std::int64_t shifted(std::int64_t value, std::ptrdiff_t change) {
  const std::int64_t bounded = std::clamp<std::int64_t>(change, -exponent_cap, exponent_cap);
  return std::clamp<std::int64_t>(value + bounded, -exponent_cap, exponent_cap);
}

// Returns the double nearest 0.D times ten to exponent, D being [digits, digits + count) and,
// when sticky, a digit 1 after them; requires count > 0, digits[0] non-zero and count no more
// than number_scanner::kept_digits.
number_value nearest(const char* digits, std::size_t count, bool sticky, std::int64_t exponent) {
  // 0.1e310 is beyond the largest double, and 0.99e-400 well below half the least.
  if (exponent > 400) return {DBL_MAX, read_error::out_of_range};
  if (exponent < -400) return {0.0, read_error::none};
  char text[number_scanner::kept_digits + 16];
  char* p = text;
  *p++ = '0';
  *p++ = '.';
  std::memcpy(p, digits, count);
  p += count;
  if (sticky) *p++ = '1';
  *p++ = 'e';
  p = std::to_chars(p, text + sizeof text, exponent).ptr;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text, p, value, std::chars_format::general);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // Beyond 1e308 or below 1e-323: the sign of the exponent tells which.
    return exponent > 0 ? number_value{DBL_MAX, read_error::out_of_range}
                        : number_value{0.0, read_error::none};
  }
  return {value, read_error::none};
}

}  // namespace

const char* number_scanner::take_digits(const char* p, const char* last) noexcept {
  const bool fraction = state_ == state::fraction;
  if (count_ == 0) {
    // Leading zeros are no significant digits; after the point each one lowers the scale.
    const char* const zeros = p;
    while (p != last && *p == '0') ++p;
    if (fraction) scale_ = shifted(scale_, -(p - zeros));
    if (p == last || !is_digit(*p)) return p;
  }
  const char* const first = p;
  while (p != last && count_ < kept_digits && is_digit(*p)) digits_[count_++] = *p++;
  // The rest can only tip a rounding that lies exactly halfway, and only when not all zeros.
  bool nonzero = false;
  for (; p != last && is_digit(*p); ++p) nonzero |= *p != '0';
  dropped_nonzero_ = dropped_nonzero_ || nonzero;
  if (!fraction) scale_ = shifted(scale_, p - first);
  return p;
}

const char* number_scanner::take_exponent(const char* p, const char* last) noexcept {
  for (; p != last && is_digit(*p); ++p) exponent_ = std::min(exponent_cap, exponent_ * 10 + (*p - '0'));
  return p;
}

const char* number_scanner::scan(const char* p, const char* last) noexcept {
  while (p != last && !ended_) {
    const char c = *p;
    switch (state_) {
      case state::space:
        if (is_space(c)) {
          while (p != last && is_space(*p)) ++p;
          break;
        }
        if (c == '+' || c == '-') {
          negative_ = c == '-';
          state_ = state::sign;
          ++p;
          break;
        }
        [[fallthrough]];
      case state::sign:
        if (is_digit(c)) {
          state_ = state::whole;
        } else if (c == '.') {
          state_ = state::point;
          ++p;
        } else {
          ended_ = true;
        }
        break;
      case state::point:
        if (is_digit(c)) {
          state_ = state::fraction;
        } else {
          ended_ = true;
        }
        break;
      case state::whole:
      case state::fraction:
        if (is_digit(c)) {
          p = take_digits(p, last);
        } else if (c == '.' && state_ == state::whole) {
          state_ = state::fraction;
          ++p;
        } else if (c == 'e' || c == 'E') {
          state_ = state::marker;
          ++p;
        } else {
          ended_ = true;
        }
        break;
      case state::marker:
        if (c == '+' || c == '-') {
          exponent_negative_ = c == '-';
          state_ = state::exponent_sign;
          ++p;
          break;
        }
        [[fallthrough]];
      case state::exponent_sign:
        if (is_digit(c)) {
          state_ = state::exponent;
        } else {
          ended_ = true;
        }
        break;
      case state::exponent:
        if (is_digit(c)) {
          p = take_exponent(p, last);
        } else {
          ended_ = true;
        }
        break;
    }
  }
  return p;
}

number_value number_scanner::value() const noexcept {
  switch (state_) {
    case state::whole:
    case state::fraction:
    case state::exponent:
      break;
    case state::space:
      if (!ended_) return {0.0, read_error::end_of_input};
      [[fallthrough]];
    default:
      return {0.0, read_error::incomplete};
  }
  number_value magnitude{0.0, read_error::none};
  if (count_ != 0) {
    const std::int64_t exponent = scale_ + (exponent_negative_ ? -exponent_ : exponent_);
    magnitude = nearest(digits_, count_, dropped_nonzero_, exponent);
  }
  return {negative_ ? -magnitude.value : magnitude.value, magnitude.ec};
}

read_result read_number(const char* first, const char* last) noexcept {
  number_scanner scanner;
  const char* const end = scanner.scan(first, last);
  const number_value v = scanner.value();
  return {v.value, end, v.ec};
}

}  // namespace trajectory
