// What every gnuplot script of a picture shares: the terminal of its format and size, and text
// put safely between quotes.
#pragma once

#include <string>
#include <string_view>

#include "service/picture_checks.hpp"

namespace trajectory {

// Returns the gnuplot terminal of the format at the size; a PDF's is in inches, 100 pixels each.
std::string gnuplot_terminal(picture_format format, picture_size size);

// Returns text as a gnuplot string in double quotes that shows it as it is, whatever it holds:
// gnuplot runs a command between backquotes even inside a string and reads escapes there, so the
// quote, the backslash, the backquote and "@" are written as escapes; a control character, which
// would break the line, stands as a space, and a byte that is not part of UTF-8 as U+FFFD.
std::string gnuplot_string(std::string_view text);

}  // namespace trajectory
