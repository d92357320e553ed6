// The listing's protocol: which sink gets each line, and when Res.txt is opened.
#include "common/listing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "models/exact/closed_form.hpp"
#include "common/launch.hpp"
#include "models/linear/linear_drag.hpp"
#include "models/quadratic/quadratic_drag.hpp"
#include "common/stepping.hpp"

namespace {

// Records every sink event in order: E<line> for standard error, O for opening Res.txt,
// F<line> for Res.txt.
struct event_sinks {
  std::string events;

  void error(std::string_view line) { events.append("E").append(line); }
  void open_file() { events += "O\n"; }
  void file(std::string_view line) { events.append("F").append(line); }
};

template <class Compute>
std::string events_of(const trajectory::launch& p, Compute compute) {
  trajectory::listing<event_sinks> out(3);
  compute(p, out);
  return out.sinks.events;
}

}  // namespace

TEST(Listing, StandardErrorFirstAndResTxtOpenedWhereEachProgramNeedsIt) {
  const trajectory::launch p{9.8, 90, 0.5, 1e300};  // n = 3; no drag left: plain launch motion, gravity from the second point on
  // The stepping programs compute their first point before Res.txt exists.
  const std::string stepping =
      "E6.50129e-006 4.9\nO\nF6.50129e-006 4.9\n"
      "E1.30026e-005 7.35\nF1.30026e-005 7.35\n"
      "E1.95039e-005 7.35\nF1.95039e-005 7.35\n"
      "E2.60052e-005 4.9\nF2.60052e-005 4.9\n";
  EXPECT_EQ(events_of(p, trajectory::stepping<trajectory::quadratic_drag>{}), stepping);
  EXPECT_EQ(events_of(p, trajectory::stepping<trajectory::linear_drag>{}), stepping);
  // The closed form opens Res.txt before its first point, and lists even when nothing is left
  // to list (n = 1): an empty Res.txt.
  const std::string exact = events_of(p, trajectory::closed_form{});
  ASSERT_EQ(exact.substr(0, 4), "O\nE6");
  EXPECT_EQ(exact.find('O', 1), std::string::npos);
  EXPECT_EQ(events_of({9.8, 90, 1, 1}, trajectory::closed_form{}), "O\n");
}

TEST(Listing, OneLinePerPoint) {
  char line[trajectory::max_line_chars];
  const auto text = [&](double x, double y, int width) {
    return std::string(line, trajectory::format_point(line, x, y, width));
  };
  EXPECT_EQ(text(1.5, -2.25, 3), "1.5 -2.25\n");
  EXPECT_EQ(text(-1.79769e308, 4.94066e-324, 3), "-1.79769e+308 4.94066e-324\n");
  EXPECT_EQ(text(1e6, 1e-5, 2), "1e+06 1e-05\n");
}
