// Runs the built trajectory command in a scratch directory and reads what it answered: the
// black-box tests' common ground.
#pragma once

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/child.hpp"
#include "tests/fixture.hpp"
#include "tests/scratch.hpp"

extern char** environ;

namespace command_run {

namespace fs = std::filesystem;

struct outcome {
  std::string out, err;
  int status = -1;  // exit status, or -1 when ended by a signal
  int signal = 0;   // the signal that ended it, or 0
  std::vector<std::string> files;  // what the working directory holds afterwards
};

// A scratch directory whose working directory holds a Res.txt of the caller's, which must stay
// as it is.
class caller_dir : public scratch {
 public:
  caller_dir() { write_file(work() / "Res.txt", "the caller's own listing\n"); }
};

// Runs trajectory (or the copy of it at program) with the arguments in dir's working directory,
// with extra environment entries; prepare runs in the child last before the program starts.
inline outcome run_in(const caller_dir& dir, const std::vector<std::string>& args, const std::vector<std::string>& env = {},
               const std::string& output = "", const std::function<void()>& prepare = {},
               const std::string& program = TRAJECTORY_COMMAND) {
  // The test's own entries first: the first of a name is the one getenv and the sanitizers take.
  // Which gnuplot runs is the test's to say: by GNUPLOT, or the one on the PATH.
  std::vector<std::string> entries = env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string_view(*e).rfind("GNUPLOT=", 0) != 0) entries.emplace_back(*e);
  }
  std::vector<std::string> words{"trajectory"};
  words.insert(words.end(), args.begin(), args.end());
  const std::string out = output.empty() ? (dir.root() / "out").string() : output, err = dir.root() / "err";
  const int status = run_to_files(program, words, entries, dir.work(), out, err, prepare);
  outcome result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.out = output.empty() ? read_file(out) : "";
  result.err = read_file(err);
  for (const auto& entry : fs::directory_iterator(dir.work())) result.files.push_back(entry.path().filename());
  std::sort(result.files.begin(), result.files.end());
  return result;
}

// Runs trajectory in a fresh directory; output names a file to take standard output instead.
inline outcome run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
            const std::string& output = "") {
  caller_dir dir;
  outcome result = run_in(dir, args, env, output);
  EXPECT_EQ(read_file(dir.work() / "Res.txt"), "the caller's own listing\n") << "Res.txt was touched";
  return result;
}

inline std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

// Returns the csv as rows of cells, header included.
inline std::vector<std::vector<std::string>> csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : split(text, '\n')) {
    if (!line.empty()) rows.push_back(split(line, ','));
  }
  return rows;
}

// Returns the number the whole cell holds, read the way strtod reads it.
inline double number(const std::string& cell) {
  char* end = nullptr;
  const double value = std::strtod(cell.c_str(), &end);
  EXPECT_EQ(end, cell.c_str() + cell.size()) << "'" << cell << "' is not a number";
  return value;
}

// Returns the objects of a json array written one per line, as text.
inline std::vector<std::string> json_objects(const std::string& text) {
  EXPECT_EQ(text.substr(0, 2), "[\n");
  EXPECT_EQ(text.substr(text.size() - 3), "\n]\n");
  std::vector<std::string> objects;
  for (std::string line : split(text.substr(2, text.size() - 5), '\n')) {
    if (!line.empty() && line.back() == ',') line.pop_back();
    objects.push_back(line);
  }
  return objects;
}

}  // namespace command_run
