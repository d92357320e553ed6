// Reading the four launch parameters from standard input's text.
#pragma once

#include <cstddef>

#include "common/launch.hpp"
#include "common/reader.hpp"

namespace trajectory {

// Reads the four launch parameters from text that may arrive in pieces, keeping no byte of it:
// a number split between pieces goes on where it stopped. After a failed number nothing more is
// read and every later parameter stays 0.
class launch_reader {
 public:
  // Takes the next piece of text, [first, last); at_end says no byte follows last. Returns how
  // many leading bytes of it were taken: all of them unless reading ended within the piece.
  std::size_t feed(const char* first, const char* last, bool at_end) noexcept;

  bool done() const noexcept { return count_ == 4 || failed_; }
  const launch& result() const noexcept { return params_; }

 private:
  launch params_;
  number_scanner number_;  // the number being read
  int count_ = 0;
  bool failed_ = false;
};

}  // namespace trajectory
