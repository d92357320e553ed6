// A gnuplot script as the tests read it: its data blocks by name and its commands.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace gnuplot_script {

// The script's data blocks by name, each its lines, and its commands: the lines outside them.
struct parsed_script {
  std::vector<std::pair<std::string, std::vector<std::string>>> blocks;
  std::vector<std::string> commands;

  explicit parsed_script(const std::string& script) {
    std::vector<std::string>* block = nullptr;
    std::size_t at = 0;
    while (at < script.size()) {
      const std::size_t end = std::min(script.find('\n', at), script.size());
      const std::string line = script.substr(at, end - at);
      at = end + 1;
      if (block != nullptr) {
        if (line == "EOD") block = nullptr;
        else block->push_back(line);
      } else if (line.ends_with(" << EOD")) {
        block = &blocks.emplace_back(line.substr(0, line.size() - 7), std::vector<std::string>{}).second;
      } else {
        commands.push_back(line);
      }
    }
  }
  // The numbers of the block named, two a line; empty when there is no such block.
  std::vector<std::pair<double, double>> points(const std::string& name) const {
    std::vector<std::pair<double, double>> found;
    for (const auto& [n, lines] : blocks) {
      if (n != name) continue;
      for (const std::string& line : lines) found.emplace_back(std::stod(line), std::stod(line.substr(line.find(' '))));
    }
    return found;
  }
  bool has(const std::string& name) const {
    return std::ranges::any_of(blocks, [&](const auto& b) { return b.first == name; });
  }
};

}  // namespace gnuplot_script
