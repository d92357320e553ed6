#include "service/gnuplot_text.hpp"

#include "common/writer.hpp"
#include "service/utf8.hpp"

namespace trajectory {

std::string gnuplot_terminal(picture_format format, picture_size size) {
  const std::string font = " font \"DejaVu Sans,12\" noenhanced";
  switch (format) {
    case picture_format::png:
      return "set terminal pngcairo size " + std::to_string(size.width) + "," + std::to_string(size.height) + font;
    case picture_format::svg:
      // White as the others are, not see-through on a dark page.
      return "set terminal svg size " + std::to_string(size.width) + "," + std::to_string(size.height) + font +
             " background rgb \"white\"";
    case picture_format::pdf:
      return "set terminal pdfcairo size " + six_digits(size.width / 100.0) + "in," +
             six_digits(size.height / 100.0) + "in" + font;
  }
  return "";
}

std::string gnuplot_string(std::string_view text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      // A picture's text is UTF-8 (an SVG is not well-formed otherwise): a byte that starts no
      // character stands as U+FFFD.
      const std::size_t length = utf8_sequence_length(text.substr(at));
      out += length == 0 ? std::string_view("\xef\xbf\xbd") : text.substr(at, length);
      at += length == 0 ? 1 : length;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '`') {
      out += "\\140";  // octal, read after the backquotes are looked for
    } else if (c == '@') {
      out += "\\100";
    } else if (byte < 0x20 || byte == 0x7f) {
      out += ' ';
    } else {
      out += c;
    }
    ++at;
  }
  return out + "\"";
}

}  // namespace trajectory
