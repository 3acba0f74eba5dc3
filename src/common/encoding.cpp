#include "common/encoding.h"

#include <array>

#include "common/text.h"

namespace encoding {

namespace {

// Code page 1252 from 80 to 9F; zero marks the undefined bytes. The rest is Latin-1.
constexpr std::array<char16_t, 32> HIGH = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

bool is_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t at = pos;
    // An invalid sequence gives the replacement character for one byte; a real U+FFFD takes three.
    if (unicode::next_code_point(bytes, pos) == unicode::REPLACEMENT && pos - at == 1) return false;
  }
  return true;
}

std::string_view without_bom(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return bytes;
}

std::optional<std::string> from_windows_1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
      continue;
    }
    char32_t cp = b;
    if (b < 0xA0) {
      cp = HIGH[b - 0x80];
      if (cp == 0) return std::nullopt;
    }
    unicode::append_utf8(out, cp);
  }
  return out;
}

}  // namespace encoding
