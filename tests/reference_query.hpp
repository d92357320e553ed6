// A slow, obviously correct reading of a request target, for the tests and the fuzzer to hold
// parse_target to, and the encoding that writes a target back. It splits the whole query first
// and judges the pieces after; nothing here is shared with the server.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace reference {

using parameter_list = std::vector<std::pair<std::string, std::string>>;

struct target_reading {
  bool refused = true;
  std::string path;
  parameter_list parameters;
};

// Returns the value of a hexadecimal digit, or -1.
inline int hex_value(char c) {
  const std::string_view digits = "0123456789abcdef";
  const char lower = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
  const std::size_t at = digits.find(lower);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Decodes %XX (and '+' as a blank when plus_is_blank) into out; false for a '%' without two hex
// digits after it, or for a NUL, raw or decoded.
inline bool percent_decoded(std::string_view text, bool plus_is_blank, std::string& out) {
  out.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '%') {
      if (text.size() - i < 3) return false;
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high < 0 || low < 0) return false;
      out.push_back(static_cast<char>(16 * high + low));
      i += 3;
    } else {
      out.push_back(plus_is_blank && text[i] == '+' ? ' ' : text[i]);
      i += 1;
    }
  }
  return out.find('\0') == std::string::npos;
}

// Returns the pieces of text between the separators, empty ones included.
inline std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

// Reads target the way the server must: a path from the first '/', up to the first '?'; then
// the query's '&'-separated pairs, empty ones skipped, each "name=value" or "name" alone. Refused
// when any piece is refused or the pairs are too many, a name is empty, too long or repeated, or
// a value is too long.
inline target_reading read_target(std::string_view target, std::size_t most_parameters, std::size_t longest_name,
                                  std::size_t longest_value) {
  target_reading reading;
  if (target.empty() || target[0] != '/') return reading;
  const std::size_t question = target.find('?');
  std::string_view query;
  if (question != std::string_view::npos) {
    query = target.substr(question + 1);
    target = target.substr(0, question);
  }
  std::string path;
  if (!percent_decoded(target, false, path)) return reading;

  parameter_list parameters;
  std::set<std::string> names;
  if (!query.empty()) {
    for (const std::string_view pair : split(query, '&')) {
      if (pair.empty()) continue;
      const std::size_t equals = pair.find('=');
      std::string name, value;
      if (!percent_decoded(pair.substr(0, equals), true, name)) return reading;
      if (equals != std::string_view::npos && !percent_decoded(pair.substr(equals + 1), true, value)) return reading;
      if (name.empty() || name.size() > longest_name || value.size() > longest_value) return reading;
      if (!names.insert(name).second) return reading;
      parameters.emplace_back(name, value);
    }
  }
  if (parameters.size() > most_parameters) return reading;
  reading.refused = false;
  reading.path = path;
  reading.parameters = parameters;
  return reading;
}

// Returns text with every byte but letters, digits and keep written as %XX.
inline std::string percent_encoded(std::string_view text, std::string_view keep) {
  std::string out;
  for (const char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       keep.find(c) != std::string_view::npos;
    if (plain) {
      out += c;
    } else {
      const unsigned byte = static_cast<unsigned char>(c);
      out += '%';
      out += "0123456789ABCDEF"[byte / 16];
      out += "0123456789ABCDEF"[byte % 16];
    }
  }
  return out;
}

// Returns a target that reads as path and parameters: each piece encoded, '/' kept in the path.
inline std::string target_of(std::string_view path, const parameter_list& parameters) {
  std::string target = percent_encoded(path, "/-._~");
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    target += i == 0 ? '?' : '&';
    target += percent_encoded(parameters[i].first, "-._~") + "=" + percent_encoded(parameters[i].second, "-._~");
  }
  return target;
}

}  // namespace reference
