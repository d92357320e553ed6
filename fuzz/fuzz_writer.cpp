// Fuzzes the number writer over all 64-bit patterns: its text must be the C library's "%.6g" (with
// the exponent widened), have the listing's shape, and read back to within half a unit of its
// sixth digit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/harness.hpp"
#include "common/writer.hpp"
#include "tests/reference.hpp"

namespace {

using fuzz::input;

// Returns the decimal exponent of the first significant digit of a number text whose value is
// not zero, and sets only_one when its significant digits are a single 1 (a power of ten).
int leading_exponent(const std::string& text, bool& only_one) {
  const std::size_t e = text.find('e');
  const std::string mantissa = text.substr(0, e);
  const std::size_t first = mantissa.find_first_of("123456789");
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  int exponent = first < point ? static_cast<int>(point - first) - 1
                               : -static_cast<int>(first - point);
  if (e != std::string::npos) exponent += std::atoi(text.c_str() + e + 1);
  std::string digits;
  for (std::size_t i = first; i < mantissa.size(); ++i) {
    if (mantissa[i] != '.') digits += mantissa[i];
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  only_one = digits == "1";
  return exponent;
}

void check(const input& in, double value, int exponent_digits) {
  // Exactly the room write_number may use, so AddressSanitizer reports a write past it.
  const std::unique_ptr<char[]> buffer(new char[trajectory::max_number_chars]);
  const char* const end = trajectory::write_number(buffer.get(), value, exponent_digits);
  if (end <= buffer.get() || end > buffer.get() + trajectory::max_number_chars) {
    in.fail("write_number returned an end outside its buffer");
  }
  const std::string text(buffer.get(), static_cast<std::size_t>(end - buffer.get()));
  const std::string where = " for " + fuzz::describe(value) + " with exponent width " +
                            std::to_string(exponent_digits);

  const std::string expected = reference_text(value, exponent_digits);
  if (text != expected) in.fail("wrote \"" + text + "\", expected \"" + expected + "\"" + where);
  if (!fuzz::is_number_text(text, exponent_digits)) in.fail("\"" + text + "\" is misshapen" + where);
  if (!std::isfinite(value)) return;

  char* parsed_end = nullptr;
  const double parsed = std::strtod(text.c_str(), &parsed_end);
  if (parsed_end != text.c_str() + text.size()) in.fail("strtod does not take all of \"" + text + "\"");
  if (std::signbit(parsed) != std::signbit(value)) in.fail("\"" + text + "\" has the wrong sign" + where);
  if (value == 0) {
    if (parsed != 0) in.fail("\"" + text + "\" is not zero" + where);
    return;
  }

  // The unit of the sixth digit is 10^(E - 5), E being the decimal exponent of the value's first
  // digit. The text's exponent is E, or E + 1 when rounding carried into a new power of ten; then
  // the text is that power and the value lies below it.
  bool only_one = false;
  int exponent = leading_exponent(text, only_one);
  if (only_one && std::fabs(value) < std::fabs(parsed)) --exponent;
  const long double unit = std::pow(10.0L, static_cast<long double>(exponent - 5));
  // strtod rounds the text to a double in turn: allow it one unit in the last place.
  const double magnitude = std::fabs(parsed);
  const long double ulp =
      static_cast<long double>(magnitude) - std::nextafter(magnitude, 0.0);
  const long double error =
      std::fabs(static_cast<long double>(parsed) - static_cast<long double>(value));
  if (error > unit / 2 * (1 + 1e-15L) + ulp) {
    in.fail("\"" + text + "\" lies more than half a unit of its sixth digit away" + where);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const input in{data, size};
  // Eight bytes are one bit pattern; a shorter input is padded with zero bytes.
  unsigned char bytes[sizeof(double)] = {};
  std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
  double value;
  std::memcpy(&value, bytes, sizeof value);
  check(in, value, 3);
  check(in, value, 2);
  return 0;
}
