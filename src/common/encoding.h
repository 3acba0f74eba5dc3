#pragma once
// Decoding bytes that come from outside into UTF-8 text: strict UTF-8 and Windows-1252.
#include <optional>
#include <string>
#include <string_view>

namespace encoding {

/// Whether `bytes` are well-formed UTF-8 as a strict decoder sees it: no overlong forms, no
/// surrogates, nothing above U+10FFFF, no truncated sequence.
bool is_utf8(std::string_view bytes);

/// `bytes` without one leading UTF-8 byte-order mark (EF BB BF), when they begin with one.
std::string_view without_bom(std::string_view bytes);

/// `bytes` read as code page 1252, as UTF-8 text; nullopt when they hold one of the five bytes
/// the code page leaves undefined (81, 8D, 8F, 90, 9D).
std::optional<std::string> from_windows_1252(std::string_view bytes);

}  // namespace encoding
