#include "json_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace trajectory {

void append_json_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (std::signbit(value)) out += '-';
  value = std::fabs(value);
  if (value == 0) {
    out += "0.0";
    return;
  }
  // The shortest digits d.ddd·10^e, then laid out by where the decimal point falls.
  char scientific[32];
  const char* const end = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific).ptr;
  const char* const e = std::find(static_cast<const char*>(scientific), end, 'e');
  char digits[24];
  int k = 0;
  for (const char* c = scientific; c < e; ++c) {
    if (*c != '.') digits[k++] = *c;
  }
  int exponent = 0;
  std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, exponent);
  const int n = exponent + 1;  // the digits before the decimal point
  constexpr int max_plain = 15, min_plain = -4;
  if (k <= n && n <= max_plain) {  // 1234500.0
    out.append(digits, static_cast<std::size_t>(k));
    out.append(static_cast<std::size_t>(n - k), '0');
    out += ".0";
  } else if (0 < n && n <= max_plain) {  // 12.345
    out.append(digits, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits + n, static_cast<std::size_t>(k - n));
  } else if (min_plain < n && n <= 0) {  // 0.0012345
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out.append(digits, static_cast<std::size_t>(k));
  } else {  // 1.2345e+16, 1e-05: two digits of exponent at least
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits + 1, static_cast<std::size_t>(k - 1));
    }
    const int power = n - 1;
    out += power < 0 ? "e-" : "e+";
    const int magnitude = std::abs(power);
    if (magnitude < 10) out += '0';
    char text[8];
    out.append(text, std::to_chars(text, text + sizeof text, magnitude).ptr);
  }
}

void append_json_pair(std::string& out, double x, double y) {
  out += '[';
  append_json_number(out, x);
  out += ',';
  append_json_number(out, y);
  out += ']';
}

}  // namespace trajectory
