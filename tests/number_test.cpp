#include "common/reader.hpp"
#include "common/writer.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/fixture.hpp"
#include "tests/reference.hpp"

using trajectory::read_error;
using trajectory::read_number;

namespace {

std::string text_of(double value, int exponent_digits = 3) {
  char buffer[trajectory::max_number_chars];
  return {buffer, trajectory::write_number(buffer, value, exponent_digits)};
}

void expect_text(double value, const std::string& expected, int exponent_digits = 3) {
  EXPECT_EQ(text_of(value, exponent_digits), expected) << "value " << value;
}

struct read_case {
  const char* input;
  double value;
  std::size_t taken;  // characters consumed, white space included
  read_error ec;
};

void expect_read(const read_case& c) {
  const char* const first = c.input;
  const char* const last = first + std::strlen(first);
  const auto r = read_number(first, last);
  EXPECT_EQ(r.ec, c.ec) << '"' << c.input << '"';
  EXPECT_EQ(static_cast<std::size_t>(r.ptr - first), c.taken) << '"' << c.input << '"';
  // Bitwise equality: the sign of a zero matters.
  EXPECT_EQ(std::signbit(r.value), std::signbit(c.value)) << '"' << c.input << '"';
  EXPECT_EQ(r.value, c.value) << '"' << c.input << '"';
}

// Returns what strtod makes of the whole text as the reader reports it: the value, and
// out_of_range with the largest double of its sign where strtod overflows; requires text to be
// one number.
trajectory::number_value strtod_reading(const std::string& text) {
  const double value = std::strtod(text.c_str(), nullptr);
  if (std::isinf(value)) return {std::copysign(DBL_MAX, value), read_error::out_of_range};
  return {value, read_error::none};
}

// Returns the number a scanner reads from text fed in pieces of piece bytes, the last one
// shorter; requires text to be exactly one number. Checks on the way that every piece is taken
// whole and that the number is not ended before the text is.
trajectory::number_value scan_in_pieces(const std::string& text, std::size_t piece) {
  trajectory::number_scanner scanner;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    const char* const first = text.data() + at;
    const char* const last = text.data() + std::min(text.size(), at + piece);
    EXPECT_EQ(scanner.scan(first, last), last) << "piece at " << at;
    EXPECT_FALSE(scanner.ended()) << "piece at " << at;
  }
  return scanner.value();
}

// Reads text whole, byte by byte and in pieces of several sizes, and checks each reading
// against strtod bit for bit; what says which row.
void expect_like_strtod(const std::string& text, const std::string& what) {
  const trajectory::number_value expected = strtod_reading(text);
  const auto whole = read_number(text.data(), text.data() + text.size());
  EXPECT_EQ(whole.ptr, text.data() + text.size()) << what;
  const trajectory::number_value readings[] = {
      {whole.value, whole.ec}, scan_in_pieces(text, 1), scan_in_pieces(text, 7),
      scan_in_pieces(text, 4096), scan_in_pieces(text, 65536)};
  for (const auto& r : readings) {
    EXPECT_EQ(r.ec, expected.ec) << what;
    EXPECT_EQ(std::memcmp(&r.value, &expected.value, sizeof(double)), 0)
        << what << ": " << std::hexfloat << r.value << ", strtod " << expected.value;
  }
}

// Returns the exact decimal text of the point halfway between the non-negative finite double d
// and the next larger one (infinity after the largest).
std::string midpoint_above(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  const int biased = static_cast<int>(bits >> 52);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;
  if (biased != 0) {
    mantissa |= std::uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  // (2·mantissa + 1)·2^(exponent − 1) in decimal digits, least significant first.
  std::vector<int> digits;
  for (std::uint64_t m = 2 * mantissa + 1; m != 0; m /= 10) digits.push_back(static_cast<int>(m % 10));
  const auto multiply = [&](int factor) {
    int carry = 0;
    for (int& digit : digits) {
      const int product = digit * factor + carry;
      digit = product % 10;
      carry = product / 10;
    }
    for (; carry != 0; carry /= 10) digits.push_back(carry % 10);
  };
  // m·2^-k = m·5^k / 10^k: multiply by 5 k times, then the point goes k digits from the right.
  const int power = exponent - 1;
  for (int i = 0; i < std::abs(power); ++i) multiply(power > 0 ? 2 : 5);
  const std::size_t fraction = power < 0 ? static_cast<std::size_t>(-power) : 0;
  while (digits.size() <= fraction) digits.push_back(0);
  std::string text;
  for (std::size_t i = digits.size(); i-- > 0;) {
    text += static_cast<char>('0' + digits[i]);
    if (i == fraction && fraction != 0) text += '.';
  }
  return text;
}

constexpr read_error ok = read_error::none;
constexpr read_error incomplete = read_error::incomplete;
constexpr read_error too_large = read_error::out_of_range;
constexpr read_error at_end = read_error::end_of_input;

}  // namespace

TEST(NumberReader, Basic) {
  for (const read_case& c : std::initializer_list<read_case>{
           {"20", 20, 2, ok},
           {"  \t\n\v\f\r45 ", 45, 9, ok},
           {"+0.1", 0.1, 4, ok},
           {"-2.25", -2.25, 5, ok},
           {"5.", 5, 2, ok},
           {".5", 0.5, 2, ok},
           {"1.e2", 100, 4, ok},
           {"1E+2x", 100, 4, ok},
           {"2.5e-3", 0.0025, 6, ok},
           {"-0", -0.0, 2, ok},
           {"007", 7, 3, ok},
           {"0.1000000000000000055511151231257827", 0.1, 36, ok},
       }) {
    expect_read(c);
  }
}

TEST(NumberReader, StopsAtTheFirstCharacterThatDoesNotFit) {
  for (const read_case& c : std::initializer_list<read_case>{
           {"1.2.3", 1.2, 3, ok},       // the second point starts the next number
           {".3", 0.3, 2, ok},
           {"5 x", 5, 1, ok},
           {"1e5e3", 1e5, 3, ok},
           {"1e5.5", 1e5, 3, ok},
           {"12abc", 12, 2, ok},
           {"0x10", 0, 1, ok},          // hexadecimal is not a number here
           {"1,5", 1, 1, ok},           // neither is a decimal comma
           {"1 000", 1, 1, ok},         // nor digit grouping
           {"3\0" "4", 3, 1, ok},
       }) {
    expect_read(c);
  }
}

TEST(NumberReader, BadInput) {
  for (const read_case& c : std::initializer_list<read_case>{
           {"x", 0, 0, incomplete},
           {"-", 0, 1, incomplete},
           {"+x", 0, 1, incomplete},
           {".", 0, 1, incomplete},
           {"-.e5", 0, 2, incomplete},
           {"1e", 0, 2, incomplete},
           {"1e ", 0, 2, incomplete},
           {"1e+", 0, 3, incomplete},
           {"1E-x", 0, 3, incomplete},
           {"nan", 0, 0, incomplete},
           {"inf", 0, 0, incomplete},
           {"-inf", 0, 1, incomplete},
           {"", 0, 0, at_end},
           {"  \n\t", 0, 4, at_end},
       }) {
    expect_read(c);
  }
}

TEST(NumberReader, Bounds) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  for (const read_case& c : std::initializer_list<read_case>{
           {"1e400", DBL_MAX, 5, too_large},
           {"-1e400", -DBL_MAX, 6, too_large},
           {"1e99999999999999999999", DBL_MAX, 22, too_large},
           {"1.7976931348623157e308", DBL_MAX, 22, ok},
           {"1.7976931348623159e308", DBL_MAX, 22, too_large},  // rounds to infinity
           {"1e-400", 0, 6, ok},                                // too small is no failure
           {"-1e-400", -0.0, 7, ok},
           {"0.00000000000000000000000000001e-300", 0, 36, ok},
           {"1e-99999999999999999999", 0, 23, ok},
           {"4.9406564584124654e-324", tiny, 23, ok},
           {"2e-324", 0, 6, ok},
           {"3e-324", tiny, 6, ok},
           {"2.2250738585072011e-308", 2.2250738585072011e-308, 23, ok},
           {"0e99999", 0, 7, ok},
       }) {
    expect_read(c);
  }
}

TEST(NumberReader, MillionDigits) {
  std::string digits(1000000, '9');
  auto r = read_number(digits.data(), digits.data() + digits.size());
  EXPECT_EQ(r.ec, too_large);
  EXPECT_EQ(r.ptr, digits.data() + digits.size());
  EXPECT_EQ(r.value, DBL_MAX);

  digits = "0." + std::string(1000000, '0') + "1";
  r = read_number(digits.data(), digits.data() + digits.size());
  EXPECT_EQ(r.ec, ok);
  EXPECT_EQ(r.value, 0.0);

  // So many digits that they outweigh a long exponent: the digits and the exponent together
  // decide whether the number is too large or too small.
  digits = std::string("1").append(200000, '0') + "e-200001000";
  r = read_number(digits.data(), digits.data() + digits.size());
  EXPECT_EQ(r.ec, ok);
  EXPECT_EQ(r.value, 0.0);
  EXPECT_EQ(r.ptr, digits.data() + digits.size());

  digits = "0." + std::string(200000, '0') + "1e200001000";
  r = read_number(digits.data(), digits.data() + digits.size());
  EXPECT_EQ(r.ec, too_large);
  EXPECT_EQ(r.value, DBL_MAX);

  digits = "1." + std::string(1000000, '0') + "1";
  r = read_number(digits.data(), digits.data() + digits.size());
  EXPECT_EQ(r.ec, ok);
  EXPECT_EQ(r.value, 1.0);
}

// The digit that decides the rounding may come long after the kept ones, or long after the
// number starts; the reading must not change, however the text is split.
TEST(NumberReader, DecidingDigitFarBehind) {
  const std::string million_zeros(1000000, '0');
  const std::string tie = "9007199254740993";  // halfway between 2^53 and 2^53 + 2
  struct row {
    const char* what;
    std::string text;
  };
  const row rows[] = {
      {"tie", tie},
      {"tie broken by a 1 a million digits later", tie + "." + million_zeros + "1"},
      {"a million nines stay below the tie", "9007199254740992." + std::string(1000000, '9')},
      {"a million zeros first", "0." + million_zeros + tie + "e1000016"},
      {"a million zeros first, tie broken late",
       "0." + million_zeros + tie + million_zeros + "1e1000016"},
      {"a million leading zeros", million_zeros + tie},
      {"a million digits scaled back", "-1" + million_zeros + "e-1000000"},
      {"a million zeros, no digit", "-0." + million_zeros + "e1000001"},
      {"a million digits, too large", std::string(1000000, '9')},
      {"a million digits and an exponent, too small", "1" + million_zeros + "e-2000000"},
  };
  for (const auto& r : rows) expect_like_strtod(r.text, r.what);
}

// Exact halfway points between neighbouring doubles have up to 768 significant digits; a tie
// goes to the even neighbour, and the least digit beyond it, however far, decides otherwise.
TEST(NumberReader, HalfwayPointsBetweenDoubles) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  for (const double d : {0.0, tiny, 2 * tiny, DBL_MIN - tiny, DBL_MIN, 0.1, 1.0, 9007199254740992.0,
                         1e300, DBL_MAX}) {
    const std::string half = midpoint_above(d);
    ASSERT_NE(half.back(), '0');
    std::string below = half;
    --below.back();
    // Digits added to a whole number go after a point, so they do not scale it.
    const std::string point = half.find('.') == std::string::npos ? "." : "";
    for (const std::size_t far : {std::size_t{0}, std::size_t{1000}}) {
      const std::string what = " above " + text_of(d) + ", " + std::to_string(far) + " digits on";
      expect_like_strtod(half + point + std::string(far, '0'), "tie" + what);
      expect_like_strtod(half + point + std::string(far, '0') + "1", "just above the tie" + what);
      expect_like_strtod(below + point + std::string(far, '9'), "just below the tie" + what);
    }
  }
}

TEST(NumberReader, AgreesWithStrtod) {
  std::mt19937_64 random(12345);
  std::uniform_int_distribution<int> length(1, 30);
  const char alphabet[] = "0123456789.eE+-";
  for (int round = 0; round < 200000; ++round) {
    std::string text;
    for (int i = length(random); i > 0; --i) text += alphabet[random() % (sizeof alphabet - 1)];
    const auto r = read_number(text.data(), text.data() + text.size());
    if (r.ec != ok) continue;
    const std::string taken(text.data(), static_cast<std::size_t>(r.ptr - text.data()));
    const double expected = std::strtod(taken.c_str(), nullptr);
    ASSERT_EQ(r.value, expected) << taken;
    ASSERT_EQ(std::signbit(r.value), std::signbit(expected)) << taken;
  }
}

TEST(NumberWriter, Basic) {
  expect_text(0.0, "0");
  expect_text(-0.0, "-0");
  expect_text(0.5, "0.5");
  expect_text(-2.25, "-2.25");
  expect_text(1, "1");
  expect_text(20, "20");
  expect_text(14.142135623730951, "14.1421");
  expect_text(123456, "123456");
  expect_text(-0.000123456789, "-0.000123457");
  expect_text(1e6, "1e+006");
  expect_text(1.5e-7, "1.5e-007");
  expect_text(-1.23456789e100, "-1.23457e+100");
}

TEST(NumberWriter, SpecialValues) {
  expect_text(std::numeric_limits<double>::infinity(), "inf");
  expect_text(-std::numeric_limits<double>::infinity(), "-inf");
  expect_text(std::numeric_limits<double>::quiet_NaN(), "nan");
  expect_text(-std::numeric_limits<double>::quiet_NaN(), "nan");
  expect_text(std::copysign(std::numeric_limits<double>::quiet_NaN(), -1.0), "nan");
}

TEST(NumberWriter, RoundsHalfEvenFromTheExactValue) {
  expect_text(1234565.0, "1.23456e+006");  // exact tie, even digit kept
  expect_text(1234575.0, "1.23458e+006");  // exact tie, odd digit rounded up
  expect_text(100000.5, "100000");
  expect_text(100001.5, "100002");
  expect_text(0.1234565, "0.123456");      // not a tie: the double lies below the half
  expect_text(2.5, "2.5");
  expect_text(9.999995, "10");             // the double lies above the half
  expect_text(9.9999949, "9.99999");
}

TEST(NumberWriter, FixedScientificSwitch) {
  expect_text(0.0001, "0.0001");
  expect_text(0.00001, "1e-005");
  expect_text(0.000099999949, "9.99999e-005");
  expect_text(0.0000999999951, "0.0001");   // rounds up into fixed notation
  expect_text(999999.4, "999999");
  expect_text(999999.5, "1e+006");         // tie, rounds to even: up into scientific notation
  expect_text(999998.5, "999998");
  expect_text(-999999.5, "-1e+006");
}

TEST(NumberWriter, Bounds) {
  expect_text(DBL_MAX, "1.79769e+308");
  expect_text(-DBL_MAX, "-1.79769e+308");
  expect_text(DBL_MIN, "2.22507e-308");
  expect_text(std::numeric_limits<double>::denorm_min(), "4.94066e-324");
  expect_text(1e-310, "1e-310");
  expect_text(-2.5e-320, "-2.49997e-320");  // few bits left below the normal range
}

TEST(NumberWriter, ExponentWidth) {
  expect_text(1e6, "1e+06", 2);
  expect_text(1.5e-7, "1.5e-07", 2);
  expect_text(1e100, "1e+100", 2);
  expect_text(12.5, "12.5", 2);
  EXPECT_EQ(trajectory::exponent_digits(nullptr), 3);
  for (const char* setting : {"0", "1", "2", "2x", "10"}) EXPECT_EQ(trajectory::exponent_digits(setting), 2) << setting;
  for (const char* setting : {"", "3", "9", "x1", " 2", "-1"}) EXPECT_EQ(trajectory::exponent_digits(setting), 3) << setting;
}

TEST(NumberWriter, AgreesWithSnprintf) {
  std::mt19937_64 random(2026);
  for (int round = 0; round < 1000000; ++round) {
    double value;
    const std::uint64_t bits = random();
    std::memcpy(&value, &bits, sizeof value);
    ASSERT_EQ(text_of(value), reference_text(value)) << std::hexfloat << value;
  }
  // Values near ties and decade boundaries, where a sloppy rounding shows.
  for (int e = -30; e <= 30; ++e) {
    for (long long digits : {100000LL, 999999LL, 123456LL, 999995LL, 100005LL}) {
      for (double half : {-0.5, 0.5, 0.0}) {
        const double value = (static_cast<double>(digits) + half) * std::pow(10.0, e);
        for (double v : {value, std::nextafter(value, 0.0), std::nextafter(value, 1e300)}) {
          ASSERT_EQ(text_of(v), reference_text(v)) << std::hexfloat << v;
        }
      }
    }
  }
}

// The numbers must not follow the locale, even when the process switches to one whose decimal
// point is a comma. CTest points LOCPATH at a locale built for the test when the machine can.
TEST(Numbers, IgnoreTheLocale) {
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    TRAJECTORY_SKIP_OR_FAIL("no de_DE.UTF-8 locale: the build could not make one (Debian package locales)");
  }
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  const char text[] = "1.5";
  EXPECT_EQ(read_number(text, text + 3).value, 1.5);
  expect_text(0.5, "0.5");
  expect_text(1234567.0, "1.23457e+006");
  std::setlocale(LC_ALL, "C");
}
