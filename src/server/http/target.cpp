/*
 * Cuts a request target into path and raw query, then turns the query into decoded keys and
 * values. Fields are split before they are decoded, so an escaped "%26" or "%3D" stays inside its
 * key or value.
 */
#include "server/http/target.h"

#include "common/random.h"
#include "common/text.h"

namespace web {

namespace {

std::string form_decode(std::string_view text) {
  std::string plus_as_blank(text);
  for (char& ch : plus_as_blank) {
    // Done before the escapes are decoded, so "%2B" still yields a real plus.
    if (ch == '+') ch = ' ';
  }
  return percent_decode(plus_as_blank);
}

}  // namespace

Target split_target(std::string_view target) {
  target = target.substr(0, target.find('#'));
  auto mark = target.find('?');
  if (mark == std::string_view::npos) return {std::string(target), {}};
  return {std::string(target.substr(0, mark)), std::string(target.substr(mark + 1))};
}

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: for "%4" alone, 0 + 2 < 2 fails and the "%" is copied
    // as is.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = secure_random::hex_digit(text[i + 1]), lo = secure_random::hex_digit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  // Bytes that do not form UTF-8, escaped or sent raw, become U+FFFD rather than invalid text.
  return unicode::encode(unicode::decode(bytes));
}

Query parse_query(std::string_view query) {
  Query out;
  while (true) {
    auto amp = query.find('&');
    std::string_view field = query.substr(0, amp);
    auto eq = field.find('=');
    if (eq != std::string_view::npos && eq + 1 < field.size()) {
      // Repeated keys accumulate in order: "a=1&a=2" leaves "1", "2" under "a".
      out[form_decode(field.substr(0, eq))].push_back(form_decode(field.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

}  // namespace web
