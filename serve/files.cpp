#include "serve/files.hpp"

#include <algorithm>

namespace trajectory {

const embedded_file* embedded_file_at(std::string_view path) {
  if (path == "/") path = "/index.html";
  const std::span<const embedded_file> files = embedded_files();
  const auto found = std::ranges::find_if(files, [&](const embedded_file& f) { return f.path == path; });
  return found == files.end() ? nullptr : &*found;
}

}  // namespace trajectory
