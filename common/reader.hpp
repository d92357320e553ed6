// Reading numbers from plain decimal text that no locale changes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trajectory {

enum class read_error {
  none,
  incomplete,    // empty, a lone sign or point, or an exponent marker without digits: value 0
  out_of_range,  // too large for a double: value is the largest finite double of its sign
  end_of_input,  // only white space was left: value 0
};

struct number_value {
  double value;
  read_error ec;
};

// Reads one number from text that may arrive in pieces, in time linear in the text and in memory
// that does not grow with it. A number is an optional sign, digits with at most one decimal point
// among them and, after at least one digit, an exponent marker with an optional sign and digits;
// white space before it is skipped. Taking stops at the first character that does not fit.
//
// Of the digits it keeps only what can change the nearest double: the first kept_digits
// significant ones and whether any non-zero digit follows them. Every halfway point between two
// doubles has at most 768 significant digits, so the kept digits with a non-zero digit put after
// them for the dropped ones round as the whole number does.
class number_scanner {
 public:
  static constexpr std::size_t kept_digits = 800;

  // Takes the characters of [first, last) that fit the number, going on where the previous
  // piece stopped. Returns the first character not taken: last when every one fitted, and the
  // number may go on in a next piece.
  const char* scan(const char* first, const char* last) noexcept;

  // Returns true once a character that does not fit has been met: the number is whole.
  bool ended() const noexcept { return ended_; }

  // Returns the number the characters taken so far make, as if the text ended after them.
  number_value value() const noexcept;

 private:
  enum class state : unsigned char {
    space,          // nothing but white space yet
    sign,           // a sign, no digit
    point,          // a point and perhaps a sign, no digit
    whole,          // digits, no point
    fraction,       // digits and a point
    marker,         // an exponent marker
    exponent_sign,  // an exponent marker and its sign
    exponent,       // exponent digits
  };

  const char* take_digits(const char* first, const char* last) noexcept;
  const char* take_exponent(const char* first, const char* last) noexcept;

  char digits_[kept_digits];         // the first significant digits, digits_[0] non-zero
  std::size_t count_ = 0;            // how many of digits_ are set
  bool dropped_nonzero_ = false;     // a non-zero digit came after the kept ones
  bool negative_ = false;
  bool exponent_negative_ = false;
  state state_ = state::space;
  bool ended_ = false;
  std::int64_t scale_ = 0;           // the number is 0.digits times ten to scale_ + exponent
  std::int64_t exponent_ = 0;        // the magnitude of the written exponent
};

struct read_result {
  double value;
  const char* ptr;  // first character not taken
  read_error ec;
};

// Returns the number at the start of [first, last) after skipping white space, as
// number_scanner reads it; never throws. The characters taken are consumed even when they make
// no number.
read_result read_number(const char* first, const char* last) noexcept;

}  // namespace trajectory
