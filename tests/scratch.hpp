// Files and folders for the black-box tests, which run the built programs.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh directory for one run, holding the working directory work() and room for the run's
// outputs beside it; removed again when the test ends.
class scratch {
 public:
  scratch() {
    // Absolute, since the programs run with work() as their working directory while the test
    // names their outputs by this path; TMPDIR may be relative.
    std::string pattern =
        (std::filesystem::absolute(std::filesystem::temp_directory_path()) / "trajectory-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::filesystem::filesystem_error("cannot make a scratch directory", pattern,
                                              std::error_code(errno, std::generic_category()));
    }
    root_ = pattern;
    std::filesystem::create_directory(work());
  }
  scratch(const scratch&) = delete;
  scratch& operator=(const scratch&) = delete;
  ~scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::filesystem::path root() const { return root_; }
  std::filesystem::path work() const { return root_ / "work"; }

 private:
  std::filesystem::path root_;
};
