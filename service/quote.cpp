#include "service/quote.hpp"

#include <cstdio>

namespace trajectory {
namespace {

// Returns the length of the well-formed UTF-8 sequence text starts with, or 0 when its first byte
// starts none (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF, cut short).
std::size_t sequence_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // the second byte's range, narrower after some leads
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  }
  return length;
}

// Returns the code point of a well-formed sequence of the length sequence_length gave.
char32_t code_point(std::string_view text, std::size_t length) {
  static constexpr unsigned char lead_bits[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
  char32_t point = static_cast<unsigned char>(text[0]) & lead_bits[length];
  for (std::size_t i = 1; i < length; ++i) point = point << 6 | (static_cast<unsigned char>(text[i]) & 0x3f);
  return point;
}

// True for the characters a terminal acts on instead of showing (C0, DEL, C1), and for those that
// reorder the rest of the line.
bool hidden(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x61c || c == 0x200e || c == 0x200f ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// Returns the escape that shows a character or byte: by its name where C has one, else its number.
std::string escape(char32_t c, bool byte) {
  switch (c) {
    case '\n': return "\\n";
    case '\t': return "\\t";
    case '\r': return "\\r";
    case '\\': return "\\\\";
    case '\'': return "\\'";
    default: break;
  }
  char text[8];
  std::snprintf(text, sizeof text, byte || c < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(c));
  return text;
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string shown = "'";
  std::size_t width = 0;  // characters shown so far
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = sequence_length(text.substr(at));
    std::string piece;
    std::size_t piece_width = 1;
    if (length == 0) {
      piece = escape(static_cast<unsigned char>(text[at]), true);
    } else if (const char32_t c = code_point(text.substr(at), length); hidden(c) || c == '\\' || c == '\'') {
      piece = escape(c, false);
    } else {
      piece = text.substr(at, length);
    }
    if (piece.size() > 1 && piece.front() == '\\') piece_width = piece.size();
    if (width + piece_width > quoted_length) {
      shown += "…";
      break;
    }
    shown += piece;
    width += piece_width;
    at += length == 0 ? 1 : length;
  }
  return shown + "'";
}

}  // namespace trajectory
