// JSON text written straight into a string, for the answers too large to build as JSON objects
// first: a number costs a std::to_chars rather than an object and a formatter.
#pragma once

#include <string>

namespace trajectory {

// Appends the number as JSON text, laid out as nlohmann-json's dump lays out a double (17.0,
// 0.0012, 1e-05, 1.5e+16; -0.0; null where it is not finite) with the shortest digits that read
// back as the same double.
void append_json_number(std::string& out, double value);

// Appends the pair as the JSON array [x,y].
void append_json_pair(std::string& out, double x, double y);

}  // namespace trajectory
