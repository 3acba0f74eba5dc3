/*
 * Works on UTF-8 text by code point, with next_code_point as the one decoder beneath splitting,
 * trimming, counting and cutting. Malformed input does not fail there: each bad byte reads as
 * REPLACEMENT and the scan goes on. Normalisation and full case mapping go through ICU's UTF-16
 * strings and back. Functions that return string_view point into their argument, which must
 * outlive the result.
 */
#include "common/text.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

#include <stdexcept>

namespace unicode {

// Needs pos < s.size(). Moves pos by at least one byte whatever it finds, so callers' loops end.
// Bytes E2 82 AC give 0x2, then 0x82, then 0x20AC, the euro sign.
char32_t next_code_point(std::string_view s, std::size_t& pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  std::size_t len;
  char32_t cp;
  // The smallest code point that needs this length; a smaller one is an overlong form, such as C0
  // 80 for 0.
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    // A continuation byte without a lead, or a byte from F8 up.
    ++pos;
    return REPLACEMENT;
  }
  // A sequence cut off by the end of the text is given up byte by byte: a final E2 82 yields two
  // REPLACEMENTs.
  if (pos + len > s.size()) {
    ++pos;
    return REPLACEMENT;
  }
  for (std::size_t i = 1; i < len; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) {
      // Skips the lead byte only, so the byte that broke the sequence is decoded afresh: C3 41
      // gives REPLACEMENT, then 'A'.
      ++pos;
      return REPLACEMENT;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return REPLACEMENT;
  }
  pos += len;
  return cp;
}

std::u32string decode(std::string_view utf8) {
  std::u32string out;
  // The byte count is an upper limit, as each code point takes at least one byte.
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) out.push_back(next_code_point(utf8, pos));
  return out;
}

std::string encode(std::u32string_view cps) {
  std::string out;
  out.reserve(cps.size());
  for (char32_t cp : cps) append_utf8(out, cp);
  return out;
}

bool is_space(char32_t cp) {
  if (cp >= 0x09 && cp <= 0x0D) return true;
  if (cp >= 0x1C && cp <= 0x20) return true;
  switch (cp) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // The range ends before U+200B, the zero width space, so that one counts as part of a word.
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

namespace {

// Byte ranges of the non-whitespace runs of `s`.
template <class Fn>
void for_each_word(std::string_view s, Fn&& fn) {
  std::size_t pos = 0;
  // npos means that the scan is between words.
  std::size_t word_start = std::string_view::npos;
  while (pos < s.size()) {
    std::size_t at = pos;
    char32_t cp = next_code_point(s, pos);
    if (is_space(cp)) {
      if (word_start != std::string_view::npos) fn(s.substr(word_start, at - word_start));
      word_start = std::string_view::npos;
    } else if (word_start == std::string_view::npos) {
      word_start = at;
    }
  }
  // The last word has no space after it to trigger the call in the loop.
  if (word_start != std::string_view::npos) fn(s.substr(word_start));
}

std::string from_icu(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string normalize(std::string_view s, const icu::Normalizer2* (*instance)(UErrorCode&)) {
  // ICU functions return at once if the status already holds a failure, so it must start as
  // U_ZERO_ERROR.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = instance(status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU normalizer unavailable");
  icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  icu::UnicodeString result = normalizer->normalize(source, status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU normalisation failed");
  return from_icu(result);
}

icu::UnicodeString to_icu(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

}  // namespace

// Each of these is also a space to is_space, but tab, U+001F and the plain space do not break
// lines.
bool is_line_break(char32_t cp) {
  return (cp >= 0x0A && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x1E) || cp == 0x85 || cp == 0x2028 || cp == 0x2029;
}

// A final break adds no empty line, while one in the middle does: "a\n\nb\n" gives "a", "" and
// "b". Empty input gives no lines.
std::vector<std::string_view> split_lines(std::string_view s) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t pos = 0; pos < s.size();) {
    std::size_t at = pos;
    char32_t cp = next_code_point(s, pos);
    if (!is_line_break(cp)) continue;
    lines.push_back(s.substr(start, at - start));
    // Takes CR LF as one break; otherwise the LF would add an empty line.
    if (cp == '\r' && pos < s.size() && s[pos] == '\n') ++pos;
    start = pos;
  }
  if (start < s.size()) lines.push_back(s.substr(start));
  return lines;
}

std::string_view first_line(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    std::size_t at = pos;
    if (is_line_break(next_code_point(s, pos))) return s.substr(0, at);
  }
  return s;
}

bool is_decimal_digit(char32_t cp) {
  if (cp < 0x80) return cp >= '0' && cp <= '9';
  // Takes decimal digits of any script, but not superscripts or fractions, which are in other
  // categories.
  return u_charType(static_cast<UChar32>(cp)) == U_DECIMAL_DIGIT_NUMBER;
}

std::string decimal_digits(std::string_view s) {
  std::string digits;
  digits.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) {
    char c = s[pos];
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
      ++pos;
      continue;
    }
    char32_t cp = next_code_point(s, pos);
    // One other character, even a space, empties the whole result, so "12 3" gives "". Empty input
    // gives the same.
    if (!is_decimal_digit(cp)) return {};
    // Maps to the ASCII digit of the same value: Arabic-Indic U+0663 becomes '3'.
    digits.push_back(static_cast<char>('0' + u_charDigitValue(static_cast<UChar32>(cp))));
  }
  return digits;
}

std::string trim(std::string_view s) { return std::string(trim_view(s)); }

// One forward pass, since UTF-8 is decoded from the front. For "  a b " first is 2 and end, moved
// past each non-space, finishes at 5, giving "a b".
std::string_view trim_view(std::string_view s) {
  std::size_t first = std::string_view::npos;
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < s.size();) {
    std::size_t at = pos;
    if (!is_space(next_code_point(s, pos))) {
      if (first == std::string_view::npos) first = at;
      end = pos;
    }
  }
  if (first == std::string_view::npos) return {};
  return s.substr(first, end - first);
}

std::string collapse(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for_each_word(s, [&](std::string_view word) {
    // Words are never empty, so an empty `out` means the first word, and no space leads the
    // result.
    if (!out.empty()) out.push_back(' ');
    out.append(word);
  });
  return out;
}

std::string nfc(std::string_view s) {
  // ASCII is unchanged by normalisation, so the round trip through ICU is skipped.
  if (is_ascii(s)) return std::string(s);
  return normalize(s, &icu::Normalizer2::getNFCInstance);
}

std::string nfkd(std::string_view s) {
  if (is_ascii(s)) return std::string(s);
  return normalize(s, &icu::Normalizer2::getNFKDInstance);
}

std::string upper(std::string_view s) {
  icu::UnicodeString u = to_icu(s);
  // The root locale keeps the result independent of the machine's language settings. The text may
  // grow: "ß" becomes "SS".
  u.toUpper(icu::Locale::getRoot());
  return from_icu(u);
}

std::string casefold(std::string_view s) {
  icu::UnicodeString u = to_icu(s);
  u.foldCase(U_FOLD_CASE_DEFAULT);
  return from_icu(u);
}

std::size_t length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < s.size(); ++n) next_code_point(s, pos);
  return n;
}

// Counts code points, not bytes, so a valid sequence is never split: the first 2 of "héy" are 3
// bytes. A larger n returns the whole text.
std::string cut(std::string_view s, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < s.size(); ++i) next_code_point(s, pos);
  return std::string(s.substr(0, pos));
}

bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Bytes of multi-byte sequences are all 0x80 or above, so they stay intact and the length does not
// change.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

}  // namespace unicode
