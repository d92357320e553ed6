// The check that a picture was written to its end, on bytes made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "plot.hpp"

using trajectory::picture_check;
using trajectory::picture_format;
using trajectory::picture_state;

namespace {

// Returns the CRC-32 of PNG chunks (ISO 3309, reflected, polynomial 0xEDB88320), a bit at a time.
std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? crc >> 1 ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

std::string big_endian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// Returns a PNG chunk: the length of data, the type, data and the CRC of type and data.
std::string chunk(std::string_view type, std::string_view data) {
  const std::string body = std::string(type) + std::string(data);
  return big_endian(static_cast<std::uint32_t>(data.size())) + body + big_endian(crc32(body));
}

// A whole PNG of one grey pixel, its chunks made here from their definitions.
const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) +
                        chunk("IHDR", std::string("\0\0\0\1\0\0\0\1\x08\0\0\0\0", 13)) +
                        chunk("IDAT", std::string("\x78\x01\x01\x02\0\xfd\xff\0\x80\0\x82\0\x81", 13)) +
                        chunk("IEND", "");

// Returns how bytes, taken as a whole file, stand: the check sees its two ends, as read from a file.
picture_state check(picture_format format, std::string_view bytes) {
  const std::size_t edge = std::min(trajectory::picture_edge_size(format), bytes.size());
  return picture_check(format, bytes.substr(0, edge), bytes.substr(bytes.size() - edge));
}

}  // namespace

TEST(PictureCheck, PngEndsWithItsEndChunk) {
  struct row {
    const char* what;
    std::string bytes;
    picture_state state;
  };
  const row rows[] = {
      {"whole", png, picture_state::whole},
      {"empty", "", picture_state::none},
      {"signature alone", png.substr(0, 8), picture_state::cut_short},
      {"end chunk alone", png.substr(png.size() - 12), picture_state::none},
      {"trailing garbage", png + "x", picture_state::cut_short},
      {"trailing zeros", png + std::string(4, '\0'), picture_state::cut_short},
      {"a second end chunk", png + chunk("IEND", ""), picture_state::whole},  // only the end counts
      {"the end chunk's CRC wrong", png.substr(0, png.size() - 1) + "\x83", picture_state::cut_short},
      {"text mode's line ends", "\x89PNG\n\x1a\n" + png.substr(8), picture_state::none},
      {"a JPEG", "\xff\xd8\xff\xe0" + png.substr(8), picture_state::none},
  };
  for (const row& r : rows) EXPECT_EQ(check(picture_format::png, r.bytes), r.state) << r.what;
  // Cut anywhere, it is not whole.
  for (std::size_t size = 8; size < png.size(); ++size) {
    EXPECT_EQ(check(picture_format::png, png.substr(0, size)), picture_state::cut_short) << size << " bytes";
  }
}

TEST(PictureCheck, SvgAndPdfEndWithTheirMarkers) {
  const std::string svg = "<?xml version=\"1.0\"?>\n<svg width=\"10\" height=\"10\">\n<g>\n</g>\n</svg>\n\n";
  const std::string pdf = "%PDF-1.5\n1 0 obj\n<< >>\nendobj\ntrailer\n<< /Root 1 0 R >>\nstartxref\n9\n%%EOF\n";
  struct row {
    const char* what;
    picture_format format;
    std::string bytes;
    picture_state state;
  };
  const row rows[] = {
      {"svg whole", picture_format::svg, svg, picture_state::whole},
      {"svg without a declaration", picture_format::svg, svg.substr(svg.find("<svg")), picture_state::whole},
      {"svg ending right at its marker", picture_format::svg, svg.substr(0, svg.size() - 2), picture_state::whole},
      {"svg with white space after", picture_format::svg, svg + " \t\r\n", picture_state::whole},
      {"svg cut", picture_format::svg, svg.substr(0, svg.size() - 4), picture_state::cut_short},
      {"svg with text after", picture_format::svg, svg + "<!-- -->\n", picture_state::cut_short},
      {"svg empty", picture_format::svg, "", picture_state::none},
      {"svg all white space", picture_format::svg, "\n\n", picture_state::none},
      {"pdf whole", picture_format::pdf, pdf, picture_state::whole},
      {"pdf cut", picture_format::pdf, pdf.substr(0, pdf.size() - 3), picture_state::cut_short},
      {"pdf cut past an earlier end", picture_format::pdf, pdf + "2 0 obj\n", picture_state::cut_short},
      {"pdf empty", picture_format::pdf, "", picture_state::none},
      {"a PNG taken for a pdf", picture_format::pdf, png, picture_state::none},
      {"a pdf taken for a PNG", picture_format::png, pdf, picture_state::none},
  };
  for (const row& r : rows) EXPECT_EQ(check(r.format, r.bytes), r.state) << r.what;
}
