#pragma once
// Paths to and from UTF-8 text, the program's one encoding. On Linux a path's bytes are its text;
// on Windows the library's narrow conversions go through the C runtime's code page, which turns
// "João" into something else, while these go through UTF-8 on both systems.
#include <filesystem>
#include <string>
#include <string_view>

namespace utf8_path {

/// The path named by the UTF-8 text `text`.
std::filesystem::path from(std::string_view text);

/// The UTF-8 text of `p`.
std::string text(const std::filesystem::path& p);

}  // namespace utf8_path
