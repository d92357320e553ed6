// The note for an angle that looks as if it were given in radians.
#pragma once

#include <string>
#include <string_view>

namespace trajectory {

// Returns "note: angles are in degrees; 0.785 looks like radians (45°)" when every angle the text
// gives (a number, a range FROM:TO:BY or a VALUE~SD) is above 0 and below 1.6, as a launch angle in
// radians would be; "" for any other text, and for an angle of 0, which is as likely in degrees.
std::string radians_note(std::string_view angle);

}  // namespace trajectory
