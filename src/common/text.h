#pragma once
// Unicode text helpers. Strings are UTF-8; lengths and cuts count code points.
#include <cstddef>
#include <string>
#include <string_view>

namespace unicode {

inline constexpr char32_t REPLACEMENT = 0xFFFD;

/// Decodes UTF-8; each invalid byte becomes U+FFFD.
std::u32string decode(std::string_view utf8);

/// Encodes code points as UTF-8.
std::string encode(std::u32string_view cps);
void append_utf8(std::string& out, char32_t cp);

/// Reads the code point starting at `pos` and advances `pos` (invalid bytes give U+FFFD, one byte).
char32_t next_code_point(std::string_view utf8, std::size_t& pos);

/// Python's str.isspace set: category Zs or bidirectional class WS, B, S (U+200B excluded).
bool is_space(char32_t cp);

/// Removes whitespace at both ends.
std::string trim(std::string_view s);

/// Splits at runs of whitespace and joins the pieces with one space (surrounding whitespace goes).
std::string collapse(std::string_view s);

/// Unicode normalisation forms.
std::string nfc(std::string_view s);
std::string nfkd(std::string_view s);

/// Full Unicode upper-casing (ß becomes SS) and full case folding.
std::string upper(std::string_view s);
std::string casefold(std::string_view s);

/// Number of code points.
std::size_t length(std::string_view s);

/// The first `n` code points.
std::string cut(std::string_view s, std::size_t n);

/// Whether every byte is ASCII.
bool is_ascii(std::string_view s);

}  // namespace unicode
