// Whole numbers given as query values.
#include <limits>

#include "common/text.h"
#include "server/http/get_views.h"

namespace web {

// Gives nullopt for empty text, a lone sign or any non-digit, as in "12a".
std::optional<std::int64_t> whole_number(std::string_view text) {
  const std::string trimmed = unicode::trim(text);
  std::string_view digits = trimmed;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const int d = ch - '0';
    // Overflow stays at MAX while the loop goes on, so a later bad character still rejects the
    // text. Negative overflow ends at -MAX, one above the type's minimum.
    value = value > (MAX - d) / 10 ? MAX : value * 10 + d;
  }
  return negative ? -value : value;
}

}  // namespace web
