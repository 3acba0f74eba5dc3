#pragma once
// Unicode text helpers. Strings are UTF-8; lengths and cuts count code points.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"

namespace unicode {

inline constexpr char32_t REPLACEMENT = 0xFFFD;

/// Decodes UTF-8; each invalid byte becomes U+FFFD.
std::u32string decode(std::string_view utf8);

/// Encodes code points as UTF-8 (one at a time: append_utf8, in common/utf8.h).
std::string encode(std::u32string_view cps);

/// Reads the code point starting at `pos` and advances `pos` (invalid bytes give U+FFFD, one byte).
char32_t next_code_point(std::string_view utf8, std::size_t& pos);

/// Python's str.isspace set: category Zs or bidirectional class WS, B, S (U+200B excluded).
bool is_space(char32_t cp);

/// Python's line boundaries (str.splitlines): LF, CR, VT, FF, U+001C..U+001E, U+0085, U+2028,
/// U+2029; CR LF counts as one.
bool is_line_break(char32_t cp);

/// The lines of `s` split at those boundaries, without their ends; a final line end adds no
/// line, so "a\n" gives one line and "" none.
std::vector<std::string_view> split_lines(std::string_view s);

/// The text up to its first line boundary (all of it when there is none).
std::string_view first_line(std::string_view s);

/// Whether `cp` is a decimal digit of any script (general category Nd).
bool is_decimal_digit(char32_t cp);

/// When every code point of `s` is a decimal digit (general category Nd, any script) and there
/// is at least one: their values as ASCII digits ("\u0661\u0662" gives "12"); else empty.
std::string decimal_digits(std::string_view s);

/// Removes whitespace at both ends.
std::string trim(std::string_view s);
/// The same, as a view into `s`.
std::string_view trim_view(std::string_view s);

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

/// `s` with the ASCII capitals A to Z lowered and every other byte as it is: how file names and
/// SQL names compare without letter case.
std::string ascii_lower(std::string_view s);

}  // namespace unicode
