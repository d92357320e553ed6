#include "common/launch_reader.hpp"

namespace trajectory {

std::size_t launch_reader::feed(const char* first, const char* last, bool at_end) noexcept {
  const char* p = first;
  while (!done()) {
    p = number_.scan(p, last);
    // The number, or the white space before one, may go on in the next piece.
    if (!number_.ended() && !at_end) break;
    const number_value r = number_.value();
    double* const slot[] = {&params_.v, &params_.a, &params_.st, &params_.m};
    if (r.ec != read_error::end_of_input) *slot[count_] = r.value;
    ++count_;
    failed_ = r.ec != read_error::none;
    number_ = number_scanner{};
  }
  return static_cast<std::size_t>(p - first);
}

}  // namespace trajectory
