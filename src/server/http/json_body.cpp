/*
 * Turns the raw bytes of a request body into a JSON value. The encoding is detected first, then
 * UTF-16 and UTF-32 are converted to UTF-8, the nesting is measured, and only then does the parser
 * run. Each step relies on the one before it: the depth scan and the parser both expect UTF-8
 * without a byte-order mark. A failed conversion or excessive depth ends the work early with
 * nullopt.
 */
#include "server/http/json_body.h"

#include <algorithm>
#include <string>

#include "common/text.h"

namespace web {

namespace {

enum class Encoding { Utf8, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

struct Detected {
  Encoding encoding;
  std::size_t bom;  // bytes of byte-order mark to skip
};

// substr stops at the end of the input, so a body shorter than the prefix compares unequal instead
// of throwing.
bool starts(std::string_view b, std::string_view prefix) { return b.substr(0, prefix.size()) == prefix; }

Detected detect(std::string_view b) {
  using namespace std::string_view_literals;
  // The four-byte marks are tested first because FF FE 00 00 also begins with the UTF-16 mark FF
  // FE. The sv suffix keeps the zero bytes, at which a plain literal would end.
  if (starts(b, "\xFF\xFE\x00\x00"sv)) return {Encoding::Utf32Le, 4};
  if (starts(b, "\x00\x00\xFE\xFF"sv)) return {Encoding::Utf32Be, 4};
  if (starts(b, "\xFF\xFE"sv)) return {Encoding::Utf16Le, 2};
  if (starts(b, "\xFE\xFF"sv)) return {Encoding::Utf16Be, 2};
  if (starts(b, "\xEF\xBB\xBF"sv)) return {Encoding::Utf8, 3};
  // Without a mark, the zero bytes around the first (ASCII) character tell the encoding.
  if (b.size() >= 4) {
    // A leading "{" is 00 7B in big-endian UTF-16 but 00 00 00 7B in UTF-32, so the second byte
    // decides.
    if (b[0] == 0) return {b[1] != 0 ? Encoding::Utf16Be : Encoding::Utf32Be, 0};
    if (b[1] == 0) return {(b[2] != 0 || b[3] != 0) ? Encoding::Utf16Le : Encoding::Utf32Le, 0};
  } else if (b.size() == 2) {
    // Two bytes can hold a single UTF-16 character, such as the digit 7 sent as 00 37.
    if (b[0] == 0) return {Encoding::Utf16Be, 0};
    if (b[1] == 0) return {Encoding::Utf16Le, 0};
  }
  return {Encoding::Utf8, 0};
}

// Builds the number from its most significant byte down, reading backwards when little-endian: 7B
// 00 gives 0x007B. The caller must ensure that width bytes exist from the given position.
std::uint32_t unit(std::string_view b, std::size_t at, std::size_t width, bool little) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < width; ++i) {
    auto byte = static_cast<unsigned char>(b[at + (little ? width - 1 - i : i)]);
    v = (v << 8) | byte;
  }
  return v;
}

/// UTF-16 or UTF-32 bytes as UTF-8; nullopt on a truncated unit, a lone surrogate or a value
/// beyond U+10FFFF.
std::optional<std::string> to_utf8(std::string_view b, Encoding e) {
  const bool little = e == Encoding::Utf16Le || e == Encoding::Utf32Le;
  const std::size_t width = (e == Encoding::Utf16Le || e == Encoding::Utf16Be) ? 2 : 4;
  if (b.size() % width != 0) return std::nullopt;
  std::string out;
  out.reserve(b.size());
  for (std::size_t i = 0; i < b.size(); i += width) {
    std::uint32_t cp = unit(b, i, width, little);
    // A high surrogate needs a low one right after it. D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    if (width == 2 && cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 2 >= b.size()) return std::nullopt;
      std::uint32_t low = unit(b, i + 2, 2, little);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      // Skips the low surrogate; the loop's own step skips the high one.
      i += 2;
    } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      return std::nullopt;
    }
    unicode::append_utf8(out, static_cast<char32_t>(cp));
  }
  return out;
}

/// The deepest nesting of arrays and objects, strings skipped.
std::size_t depth_of(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (in_string) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (ch == '\\')
        ++i;
      else if (ch == '"')
        in_string = false;
    } else if (ch == '"') {
      in_string = true;
    } else if (ch == '[' || ch == '{') {
      // Brackets are counted without matching their kinds, since malformed text is left to the
      // parser. For [{"a":"]"}] the result is 2.
      deepest = std::max(deepest, ++depth);
    } else if ((ch == ']' || ch == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

std::optional<Json> parse_json_body(std::string_view bytes) {
  auto [encoding, bom] = detect(bytes);
  bytes.remove_prefix(bom);
  // Declared out here because text may be a view into it and must stay valid until the parse.
  std::string converted;
  std::string_view text = bytes;
  if (encoding != Encoding::Utf8) {
    auto utf8 = to_utf8(bytes, encoding);
    if (!utf8) return std::nullopt;
    converted = std::move(*utf8);
    text = converted;
  }
  if (depth_of(text) > MAX_JSON_DEPTH) return std::nullopt;
  return json_util::parse(text);
}

}  // namespace web
