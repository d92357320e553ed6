#include "common/writer.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace trajectory {
namespace {

// A value rounded to six significant digits: digits in [100000, 999999] (0 for zero) and the
// decimal exponent of the first digit.
struct decimal6 {
  std::uint32_t digits;
  int exponent;
};

// Returns |value| rounded half-even from its exact binary value, the slow way; requires a finite
// non-zero value. The fast path below leaves it the rare values it cannot settle.
decimal6 round6_exact(double value) {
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

__extension__ typedef unsigned __int128 uint128;

// A power of ten as a 128-bit mantissa: 10^q lies in [m, m + 1) · 2^(exponent − 127), where
// m = high·2^64 + low has its top bit set and exponent = floor(log2 10^q).
struct power_of_ten {
  std::uint64_t high;
  std::uint64_t low;
  int exponent;
};

// The powers the scaling below asks for: 10^(5 − k) for the decimal exponent k of every finite
// non-zero double, from the largest (k = 307) to the smallest subnormal (k = −324).
constexpr int first_power = -302;
constexpr int last_power = 329;

// Returns the table of powers, each mantissa cut exactly from the big integer 10^q (q >= 0) or
// floor(2^1240 / 10^-q) (q < 0). Truncating that floor again truncates the exact quotient.
constexpr std::array<power_of_ten, last_power - first_power + 1> make_powers() {
  constexpr int limbs = 40;  // 32 bits each, lowest first: 1280 bits hold 10^329 and 2^1240
  constexpr int scale = 1240;
  std::array<power_of_ten, last_power - first_power + 1> table{};
  std::array<std::uint32_t, limbs> big{};
  int used = 1;  // limbs in use: big[used - 1] is the highest non-zero one

  // Bits [pos, pos + 64) of big, zeros below bit 0.
  const auto bits_at = [&](int pos) {
    const int first = pos >= 0 ? pos / 32 : -((31 - pos) / 32);
    uint128 window = 0;
    for (int i = 2; i >= 0; --i) {
      const int limb = first + i;
      window = (window << 32) | (limb >= 0 && limb < limbs ? big[limb] : 0u);
    }
    return static_cast<std::uint64_t>(window >> (pos - first * 32));
  };
  // The power held in big, which is 10^q · 2^shift.
  const auto top = [&](int shift) {
    int length = 32 * (used - 1);
    for (std::uint32_t rest = big[used - 1]; rest != 0; rest >>= 1) ++length;
    return power_of_ten{bits_at(length - 64), bits_at(length - 128), length - 1 - shift};
  };

  big[0] = 1;
  for (int q = 0; q <= last_power; ++q) {
    table[q - first_power] = top(0);
    std::uint64_t carry = 0;
    for (int i = 0; i < used; ++i) {
      const std::uint64_t product = std::uint64_t{big[i]} * 10 + carry;
      big[i] = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) big[used++] = static_cast<std::uint32_t>(carry);
  }

  big = {};
  big[scale / 32] = std::uint32_t{1} << (scale % 32);
  used = scale / 32 + 1;
  for (int q = -1; q >= first_power; --q) {
    std::uint64_t remainder = 0;
    for (int i = used - 1; i >= 0; --i) {
      const std::uint64_t dividend = (remainder << 32) | big[i];
      big[i] = static_cast<std::uint32_t>(dividend / 10);
      remainder = dividend % 10;
    }
    if (big[used - 1] == 0) --used;
    table[q - first_power] = top(scale);
  }
  return table;
}

constexpr auto powers = make_powers();

// Returns floor(log10 2^b); exact for |b| <= 2620.
constexpr int floor_log10_pow2(int b) { return (b * 315653) >> 20; }

// A positive number times a power of ten, cut at the units: the integer part and the first 64
// bits of the fraction. The 128-bit product falls short of the exact one by less than 2 of its
// last bits (the power's truncation and the dropped low half of f · low each cost less than one);
// cut at least one bit higher, that is less than one unit of the fraction's last bit, and
// dropping the bits below adds less than one more. So the exact value lies within 2 units above
// the one taken.
struct scaled {
  std::uint64_t integer;
  std::uint64_t fraction;
};

// Returns f · 2^e · 10^q cut at the units; requires f in [2^63, 2^64) and q in
// [first_power, last_power] such that the point falls in the high half of the product (checked for
// every exponent by scaling_fits).
constexpr scaled scale(std::uint64_t f, int e, int q) {
  const power_of_ten& p = powers[q - first_power];
  const uint128 product = uint128{f} * p.high + ((uint128{f} * p.low) >> 64);
  // product / 2^point is the number; point lies in (64, 128), so the cut falls in the high half.
  const int cut = 63 - e - p.exponent - 64;
  const auto high = static_cast<std::uint64_t>(product >> 64);
  const auto low = static_cast<std::uint64_t>(product);
  return {high >> cut, (high << (64 - cut)) | (low >> cut)};
}

// Returns true when for every binary exponent the scaled significand lands in [10^5, 2·10^6) —
// six digits to round at the units or seven to round at the tens, never fewer or more — and the
// point falls strictly inside the high half of the product.
constexpr bool scaling_fits() {
  for (int b = -1074; b <= 1023; ++b) {
    const int q = 5 - floor_log10_pow2(b);
    if (q < first_power || q > last_power) return false;
    const int point = 63 - (b - 63) - powers[q - first_power].exponent;
    if (point < 65 || point > 127) return false;
    if (scale(std::uint64_t{1} << 63, b - 63, q).integer < 100000) return false;
    if (scale(~std::uint64_t{0}, b - 63, q).integer >= 2000000) return false;
  }
  return true;
}
static_assert(scaling_fits());
static_assert(powers[0 - first_power].high == std::uint64_t{1} << 63 &&
              powers[0 - first_power].low == 0 && powers[1 - first_power].exponent == 3);

// Returns |value| rounded half-even from its exact binary value; requires a finite non-zero
// value. One multiply by a cached power of ten gives the digits and the rest below them; a rest
// within the product's error of one half is left to the exact path.
decimal6 round6(double value) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>(bits >> 52) & 0x7ff;
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  std::uint64_t f;  // |value| = f · 2^e with the top bit of f set
  int e;
  if (biased != 0) {
    f = (fraction | std::uint64_t{1} << 52) << 11;
    e = biased - 1075 - 11;
  } else {
    const int zeros = std::countl_zero(fraction);
    f = fraction << zeros;
    e = -1074 - zeros;
  }
  // |value| lies in [2^(e+63), 2^(e+64)), so in [10^k, 2·10^(k+1)).
  const int k = floor_log10_pow2(e + 63);
  const scaled w = scale(f, e, 5 - k);

  // Seven digits round at the tens. Selected by masks rather than branched on: which case a
  // value meets follows its digits, not a pattern a branch predictor can learn.
  const std::uint64_t seven = std::uint64_t{0} - (w.integer >= 1000000);  // all ones or zero
  const std::uint64_t tenth = w.integer / 10;
  std::uint64_t digits = (tenth & seven) | (w.integer & ~seven);
  const std::uint64_t rest = (w.integer - 10 * tenth) & seven;  // the tens' cut-off digit
  // One half of the rounding unit, in units of the fraction's last bit: 5·2^64 or 2^63.
  const uint128 half = (uint128{5 & seven} << 64) | (~seven & std::uint64_t{1} << 63);
  int exponent = k + static_cast<int>(seven & 1);
  // The exact remainder lies in [below, below + 2): it is a tie, or may lie on either side of
  // one, only when below is in (half − 2, half]. Both lie below 2^68, so below > half shows as
  // the top bit of the difference.
  const uint128 below = (uint128{rest} << 64) | w.fraction;
  const uint128 difference = half - below;
  if (difference < 2) return round6_exact(value);
  digits += static_cast<std::uint64_t>(difference >> 127);
  // Rounding up from 999999 gives the next decade. A product that fell just short of 10^6 while
  // the exact one reached it ends here too: 999999.99… rounds to 10^6 as 1000000.0… does.
  if (digits == 1000000) {
    digits = 100000;
    ++exponent;
  }
  return {static_cast<std::uint32_t>(digits), exponent};
}

// The pairs "00", "01", … "99", for writing two digits at a time.
constexpr std::array<char, 200> digit_pairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Returns the two characters of value (below 100) as a little-endian word.
std::uint64_t pair(std::uint32_t value) {
  std::uint16_t two;
  std::memcpy(&two, &digit_pairs[2 * value], 2);
  return two;
}

// Writes the eight characters of word (little-endian: the first character is its low byte).
void store8(char* out, std::uint64_t word) { std::memcpy(out, &word, 8); }

// Writes "e", the sign and at least width (2 or 3) digits of exponent (|exponent| < 1000) and
// returns the end; stores up to 11 characters.
char* write_exponent(char* out, int exponent, int width) {
  out[0] = 'e';
  out[1] = exponent < 0 ? '-' : '+';
  const auto magnitude = static_cast<std::uint32_t>(exponent < 0 ? -exponent : exponent);
  if (magnitude >= 100 || width == 3) {
    out[2] = static_cast<char>('0' + magnitude / 100);
    store8(out + 3, pair(magnitude % 100));
    return out + 5;
  }
  store8(out + 2, pair(magnitude));
  return out + 4;
}

}  // namespace

// The text is put together in words of eight characters kept in registers and stored whole, so
// stores may reach past the end of the text, never past max_number_chars; the returned end marks
// what counts.
char* write_number(char* first, double value, int exponent_digits) noexcept {
  static_assert(std::endian::native == std::endian::little);
  char* out = first;
  if (std::isnan(value)) {
    std::memcpy(out, "nan", 3);
    return out + 3;
  }
  *out = '-';
  out += std::signbit(value);
  if (std::isinf(value)) {
    std::memcpy(out, "inf", 3);
    return out + 3;
  }
  if (value == 0.0) {
    *out++ = '0';
    return out;
  }

  const decimal6 d = round6(value);
  // The six digit characters, zeros above them.
  const std::uint64_t word =
      pair(d.digits / 10000) | pair(d.digits / 100 % 100) << 16 | pair(d.digits % 100) << 32;
  // Significant digits once trailing zeros are dropped: the first digit is never 0, and with '0'
  // taken away from each character, trailing zeros are the high zero bytes of the six.
  const int length = 6 - std::countl_zero((word ^ 0x303030303030) << 16) / 8;

  if (d.exponent < -4 || d.exponent >= 6) {
    out[0] = static_cast<char>(word);
    out[1] = '.';
    store8(out + 2, word >> 8);
    out += length > 1 ? length + 1 : 1;
    return write_exponent(out, d.exponent, exponent_digits);
  }
  if (d.exponent < 0) {
    std::memcpy(out, "0.000", 6);  // "0." and up to three zeros before the digits
    out += 1 - d.exponent;
    store8(out, word);
    return out + length;
  }
  const int whole = d.exponent + 1;  // digits before the point
  store8(out, word);
  if (length <= whole) return out + whole;
  out[whole] = '.';
  store8(out + whole + 1, word >> (8 * whole));
  return out + length + 1;
}

int exponent_digits(const char* setting) noexcept {
  return setting != nullptr && setting[0] >= '0' && setting[0] <= '2' ? 2 : 3;
}

std::string six_digits(double value, int exponent_digits) {
  char text[max_number_chars];
  return {text, write_number(text, value, exponent_digits)};
}

}  // namespace trajectory
