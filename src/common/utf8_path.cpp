/*
 * Converts paths both ways by copying bytes between char and char8_t strings.
 */
#include "common/utf8_path.h"

namespace utf8_path {

std::filesystem::path from(std::string_view text) {
  // The char8_t element type makes the constructor read UTF-8.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string text(const std::filesystem::path& p) {
  const std::u8string u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

}  // namespace utf8_path
