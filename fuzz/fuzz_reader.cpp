// Fuzzes the number reader against the C library's strtod, and the launch reader fed in pieces
// against the same reader fed the whole text at once.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/harness.hpp"
#include "common/launch_reader.hpp"
#include "common/reader.hpp"

namespace {

using trajectory::launch;
using trajectory::launch_reader;
using trajectory::read_error;
using trajectory::read_number;

using fuzz::input;

// Returns a heap copy of [first, first + size) with no byte to spare, so that AddressSanitizer
// reports any read past its end; requires nothing (size may be 0).
std::unique_ptr<char[]> exact_copy(const char* first, std::size_t size) {
  std::unique_ptr<char[]> copy(new char[size]);
  if (size != 0) std::memcpy(copy.get(), first, size);
  return copy;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Reads number after number to the end of [first, last) and checks each against strtod. A
// character that starts no number is stepped over so the rest of the input is read as well.
void check_numbers(const input& in, const char* first, const char* last) {
  for (const char* p = first;;) {
    const auto r = read_number(p, last);
    if (r.ptr < p || r.ptr > last) in.fail("ptr left [first, last]");
    // strtod needs a NUL-terminated string; it gets exactly the taken text.
    const std::string taken(p, r.ptr);
    char* end = nullptr;
    const double expected = std::strtod(taken.c_str(), &end);
    const bool whole = end == taken.c_str() + taken.size();
    switch (r.ec) {
      case read_error::none:
        if (!whole) in.fail("strtod does not take all of \"" + taken + "\"");
        if (!same_bits(r.value, expected)) {
          in.fail("\"" + taken + "\" read as " + fuzz::describe(r.value) + ", strtod gives " +
                  fuzz::describe(expected));
        }
        break;
      case read_error::out_of_range:
        if (!whole) in.fail("strtod does not take all of \"" + taken + "\"");
        if (std::fabs(expected) != HUGE_VAL) {
          in.fail("\"" + taken + "\" is out of range, but strtod gives " + fuzz::describe(expected));
        }
        if (!same_bits(r.value, std::copysign(DBL_MAX, expected))) {
          in.fail("\"" + taken + "\" is out of range and read as " + fuzz::describe(r.value));
        }
        break;
      case read_error::incomplete:
        if (r.value != 0) in.fail("\"" + taken + "\" is incomplete and read as " + fuzz::describe(r.value));
        // The taken text is no number for strtod either (an empty one takes nothing anyway).
        if (!taken.empty() && whole) in.fail("\"" + taken + "\" is incomplete, but strtod takes it");
        break;
      case read_error::end_of_input:
        if (r.value != 0) in.fail("end of input read as " + fuzz::describe(r.value));
        if (r.ptr != last) in.fail("end of input before the end");
        if (taken.find_first_not_of(" \t\n\v\f\r") != std::string::npos) {
          in.fail("end of input after \"" + taken + "\", which is not white space");
        }
        return;
    }
    p = r.ptr == p ? p + 1 : r.ptr;
  }
}

bool same_launch(const launch& a, const launch& b) {
  return same_bits(a.v, b.v) && same_bits(a.a, b.a) && same_bits(a.st, b.st) && same_bits(a.m, b.m);
}

std::string describe(const launch& p) {
  return fuzz::describe(p.v) + " " + fuzz::describe(p.a) + " " + fuzz::describe(p.st) + " " +
         fuzz::describe(p.m);
}

// Returns the launch as the header describes it, straight from read_number: up to four numbers,
// nothing more after the first that fails, and no value from white space at the end.
launch expected_launch(const char* first, const char* last) {
  launch p;
  double* const slot[] = {&p.v, &p.a, &p.st, &p.m};
  for (double* s : slot) {
    const auto r = read_number(first, last);
    if (r.ec == read_error::end_of_input) break;
    *s = r.value;
    if (r.ec != read_error::none) break;
    first = r.ptr;
  }
  return p;
}

// Returns the launch read from the whole input in one call.
launch read_whole(const input& in, const char* first, const char* last) {
  launch_reader reader;
  const std::size_t used = reader.feed(first, last, true);
  if (used > static_cast<std::size_t>(last - first)) in.fail("feed used more than it was given");
  if (!reader.done()) in.fail("not done at the end of the input");
  return reader.result();
}

// Returns the launch read from the input as it arrives in pieces, the way the programs read
// standard input. Each call sees an exactly sized copy of its piece, so a read past its end is
// caught too. piece(at) gives the size of the piece starting at byte at.
template <class Piece>
launch read_in_pieces(const input& in, const char* first, const char* last, Piece piece) {
  launch_reader reader;
  for (const char* next = first; next != last && !reader.done();) {
    const std::size_t size = std::min(piece(static_cast<std::size_t>(next - first)),
                                      static_cast<std::size_t>(last - next));
    const auto copy = exact_copy(next, size);
    const std::size_t used = reader.feed(copy.get(), copy.get() + size, false);
    if (used > size) in.fail("feed used more than it was given");
    if (used != size && !reader.done()) in.fail("feed left bytes unused while reading goes on");
    next += size;
  }
  reader.feed(nullptr, nullptr, true);
  if (!reader.done()) in.fail("not done at the end of the input");
  return reader.result();
}

void check_launch(const input& in, const char* first, const char* last) {
  const launch expected = expected_launch(first, last);
  const launch whole = read_whole(in, first, last);
  if (!same_launch(whole, expected)) {
    in.fail("read whole: " + describe(whole) + ", expected " + describe(expected));
  }
  // Byte by byte splits every number at every place; pieces sized by the input's own bytes let
  // the fuzzer choose the splits.
  const launch bytewise = read_in_pieces(in, first, last, [](std::size_t) { return std::size_t{1}; });
  if (!same_launch(bytewise, expected)) {
    in.fail("read byte by byte: " + describe(bytewise) + ", expected " + describe(expected));
  }
  const launch pieces = read_in_pieces(in, first, last, [&](std::size_t at) {
    return std::size_t{1} + static_cast<unsigned char>(first[at]) % 8;
  });
  if (!same_launch(pieces, expected)) {
    in.fail("read in pieces: " + describe(pieces) + ", expected " + describe(expected));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const input in{data, size};
  const auto bytes = exact_copy(reinterpret_cast<const char*>(data), size);
  const char* const first = bytes.get();
  const char* const last = first + size;
  check_numbers(in, first, last);
  check_launch(in, first, last);
  return 0;
}
