#include "launch_reader.hpp"

#include "reader.hpp"

namespace trajectory {

std::size_t launch_reader::feed(const char* first, const char* last, bool at_end) noexcept {
  const char* used = first;
  while (!done()) {
    const read_result r = read_number(used, last);
    if (r.ptr == last && !at_end) {
      // The number, or the white space before one, may go on in the next piece; white space
      // can be let go already.
      if (r.ec == read_error::end_of_input) used = last;
      break;
    }
    double* const slot[] = {&params_.v, &params_.a, &params_.st, &params_.m};
    if (r.ec != read_error::end_of_input) *slot[count_] = r.value;
    ++count_;
    failed_ = r.ec != read_error::none;
    used = r.ptr;
  }
  return static_cast<std::size_t>(used - first);
}

}  // namespace trajectory
