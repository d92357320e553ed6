// Reading the four launch parameters from standard input's text.
#pragma once

#include <cstddef>

#include "launch.hpp"

namespace trajectory {

// Reads the four launch parameters from text that may arrive in pieces. After a failed number
// nothing more is read and every later parameter stays 0.
class launch_reader {
 public:
  // Returns how many leading bytes of [first, last) were used; requires the bytes not used by the
  // last call to be passed again first. at_end says no byte follows last.
  std::size_t feed(const char* first, const char* last, bool at_end) noexcept;

  bool done() const noexcept { return count_ == 4 || failed_; }
  const launch& result() const noexcept { return params_; }

 private:
  launch params_;
  int count_ = 0;
  bool failed_ = false;
};

}  // namespace trajectory
