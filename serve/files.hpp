// The files of the page, built into the program so that it serves them with nothing beside it.
#pragma once

#include <span>
#include <string_view>

namespace trajectory {

struct embedded_file {
  std::string_view path;          // as requested: "/page.js"
  std::string_view content_type;  // "text/javascript; charset=utf-8"
  std::string_view body;
};

// Returns every file of the page (made at build time from serve/page/ and the chart library).
std::span<const embedded_file> embedded_files();

// Returns the file served at path ("/" is "/index.html"), or nullptr.
const embedded_file* embedded_file_at(std::string_view path);

}  // namespace trajectory
