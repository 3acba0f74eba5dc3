#include "common/names.h"

#include <fmt/format.h>

#include <array>

#include "common/errors.h"
#include "common/json_text.h"
#include "common/text.h"
#include "common/utf8.h"

namespace server {

namespace {

bool is_ascii_alnum_upper(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool is_latin1_letter_or_blank(char32_t cp) {
  return (cp >= U'A' && cp <= U'Z') || (cp >= U'a' && cp <= U'z') || (cp >= 0xC0 && cp <= 0xD6) ||
         (cp >= 0xD8 && cp <= 0xF6) || (cp >= 0xF8 && cp <= 0xFF) || cp == U' ';
}

std::string without_leading_zeros(const std::string& digits) {
  std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? std::string("0") : digits.substr(first);
}

std::string ascii_of_nfkd(std::string_view v) {
  std::string decomposed = unicode::nfkd(v);
  std::string out;
  out.reserve(decomposed.size());
  for (char c : decomposed)
    if (static_cast<unsigned char>(c) < 0x80) out.push_back(c);
  return out;
}

// Code points below U+0300 (the Latin letters, their accented forms and the spacing marks) are
// written in UTF-8 with two bytes at most.
constexpr char32_t LATIN_END = 0x300;

// What each such code point leaves, taken from the library once. Decomposition works code point
// by code point and its reordering moves only combining marks, which are dropped, so a text of
// these code points leaves the concatenation of what each one leaves.
const std::array<std::string, LATIN_END>& latin_ascii() {
  static const std::array<std::string, LATIN_END> table = [] {
    std::array<std::string, LATIN_END> t;
    for (char32_t cp = 0; cp < LATIN_END; ++cp) {
      std::string one;
      unicode::append_utf8(one, cp);
      t[cp] = ascii_of_nfkd(one);
    }
    return t;
  }();
  return table;
}

}  // namespace

std::string ascii_only(std::string_view v) {
  // Names are Latin: they are read from the table, without the library's normalisation.
  const auto& table = latin_ascii();
  std::string out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const auto lead = static_cast<unsigned char>(v[i]);
    if (lead < 0x80) {
      out.push_back(v[i]);
      continue;
    }
    // Two-byte forms of U+0080..U+02FF only; anything else (other scripts, broken bytes) goes the
    // library's way.
    if (lead < 0xC2 || lead > 0xCB || i + 1 >= v.size()) return ascii_of_nfkd(v);
    const auto next = static_cast<unsigned char>(v[i + 1]);
    if ((next & 0xC0) != 0x80) return ascii_of_nfkd(v);
    out += table[((lead & 0x1Fu) << 6) | (next & 0x3Fu)];
    ++i;
  }
  return out;
}

std::string normalize_name(std::string_view v) {
  // The apostrophe as typesetters and word processors print it (’, ʼ) has no ASCII form and would
  // vanish, joining the words it parts: it parts them as the typed one does.
  std::string apostrophes;
  apostrophes.reserve(v.size());
  for (std::size_t at = 0; at < v.size();) {
    std::size_t mark = 0;
    if (static_cast<unsigned char>(v[at]) >= 0x80)
      for (std::string_view typographic : {std::string_view("\u2019"), std::string_view("\u02BC")})
        if (v.substr(at).starts_with(typographic)) mark = typographic.size();
    apostrophes.push_back(mark ? '\'' : v[at]);
    at += mark ? mark : 1;
  }
  std::string out;
  bool pending_space = false;
  for (char c : ascii_only(apostrophes)) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!is_ascii_alnum_upper(c)) {
      pending_space = true;
      continue;
    }
    if (pending_space && !out.empty()) out.push_back(' ');
    pending_space = false;
    out.push_back(c);
  }
  return out;
}

std::string normalize_reg(std::string_view v) {
  std::string text = unicode::trim(v);
  std::string digits = unicode::decimal_digits(text);
  if (!digits.empty()) return without_leading_zeros(digits);
  return unicode::upper(text);
}

std::string valid_reg(const Json& v) {
  std::string text;
  if (v.is_string())
    text = unicode::trim(v.get_ref<const std::string&>());
  else if (v.is_number_integer())
    text = json_text::dumps(v);
  std::size_t n = unicode::length(text);
  if (n < 1 || n > 30 || unicode::decimal_digits(text).empty()) throw ValidationError("Registro: use apenas números.");
  return normalize_reg(text);
}

std::string valid_name(const Json& v, std::string_view what, std::size_t limit, bool letters_only) {
  if (!v.is_string()) throw ValidationError(fmt::format("{} inválido.", what));
  std::string text = unicode::collapse(v.get_ref<const std::string&>());
  std::size_t n = unicode::length(text);
  if (n < 1 || n > limit) throw ValidationError(fmt::format("{} deve conter entre 1 e {} caracteres.", what, limit));
  if (letters_only) {
    for (std::size_t pos = 0; pos < text.size();)
      if (!is_latin1_letter_or_blank(unicode::next_code_point(text, pos)))
        throw ValidationError(fmt::format("{}: use apenas letras e espaços.", what));
  }
  return text;
}

}  // namespace server
