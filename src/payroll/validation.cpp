/*
 * Turns JSON values into normalised ones, or throws ValidationError through one shared helper.
 * Months and dates leave as zero-padded, year-first text, so comparing them as strings orders them
 * in time, and the first seven characters of a date are its month. Month arithmetic checks its
 * input and its result by the same rule.
 */
#include "payroll/validation.h"

#include <unicode/uchar.h>

#include <fmt/format.h>

#include "common/calendar.h"
#include "common/clock.h"
#include "common/errors.h"
#include "common/text.h"
#include "payroll/constants.h"

namespace payroll {

namespace {

// Being noreturn, it lets a caller use a value right after the check that would have refused it.
[[noreturn]] void fail(std::string_view message) { throw ValidationError(std::string(message)); }

// False for empty text, so a caller needs no length check of its own before converting.
bool all_ascii_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string stamp() { return wallclock::iso_with_offset(wallclock::now()); }

std::int64_t cents(const Json& value, bool positive) {
  auto v = json_util::as_int64(value);
  // The missing value is tested first because the comparisons dereference it; a zero passes unless
  // `positive` raises the minimum to 1.
  if (!v || *v < (positive ? 1 : 0) || *v > LIMIT) fail(MSG_VALOR);
  return *v;
}

bool is_month(std::string_view s) {
  // (19|20|21)[0-9]{2}-(0[1-9]|1[0-2])
  if (s.size() != 7 || s[4] != '-') return false;
  // Digits are checked before the arithmetic below, which would make a number out of other
  // characters too.
  if (!all_ascii_digits(s.substr(0, 4)) || !all_ascii_digits(s.substr(5, 2))) return false;
  std::string_view century = s.substr(0, 2);
  if (century != "19" && century != "20" && century != "21") return false;
  int m = (s[5] - '0') * 10 + (s[6] - '0');
  return m >= 1 && m <= 12;
}

void require_month(std::string_view value) {
  if (!is_month(value)) fail(MSG_COMPETENCIA);
}

std::string month(const Json& value) {
  if (!value.is_string()) fail(MSG_COMPETENCIA);
  const auto& s = value.get_ref<const std::string&>();
  require_month(s);
  return s;
}

std::string next_month(std::string_view value, std::int64_t offset) {
  require_month(value);
  std::int64_t y = std::stoi(std::string(value.substr(0, 4)));
  std::int64_t m = std::stoi(std::string(value.substr(5, 2)));
  // Floor division keeps the remainder non-negative for backward shifts.
  std::int64_t q = y * 12 + (m - 1) + offset;
  // Months are counted from year 0: "2024-01" with offset -1 gives q = 24287, year 2023, and mon =
  // 24287 - 24276 + 1 = 12, so "2023-12".
  std::int64_t year = q >= 0 ? q / 12 : -((-q + 11) / 12);
  std::int64_t mon = q - year * 12 + 1;
  // A year that four digits cannot hold becomes empty text, which the check below refuses; one
  // month after "2199-12" gives "2200-01" and is refused too.
  std::string result = year >= 0 && year <= 9999 ? fmt::format("{:04d}-{:02d}", year, mon) : std::string();
  require_month(result);
  return result;
}

std::pair<std::string, std::string> boundaries(std::string_view value) {
  require_month(value);
  int y = std::stoi(std::string(value.substr(0, 4)));
  int m = std::stoi(std::string(value.substr(5, 2)));
  return {std::string(value) + "-01", fmt::format("{}-{:02d}", value, calendar::days_in_month(y, m))};
}

std::string date(const Json& value, bool optional) {
  // Only null and "" count as absent; a string of spaces goes on and fails the format check.
  if (optional && (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty()))) return "";
  if (!value.is_string()) fail("Data inválida.");
  std::string s = unicode::trim(value.get_ref<const std::string&>());
  // Day-first forms are reordered before any check of the calendar: "31052024" and "31/05/2024"
  // both become "2024-05-31".
  if (s.size() == 8 && all_ascii_digits(s)) {
    s = s.substr(4, 4) + "-" + s.substr(2, 2) + "-" + s.substr(0, 2);
  } else if (s.size() == 10 && s[2] == '/' && s[5] == '/' && all_ascii_digits(s.substr(0, 2)) &&
             all_ascii_digits(s.substr(3, 2)) && all_ascii_digits(s.substr(6, 4))) {
    s = s.substr(6, 4) + "-" + s.substr(3, 2) + "-" + s.substr(0, 2);
  }
  // Text that matched neither form above arrives unchanged, so this accepts the year-first form
  // and refuses the rest.
  if (!(s.size() == 10 && s[4] == '-' && s[7] == '-' && all_ascii_digits(s.substr(0, 4)) &&
        all_ascii_digits(s.substr(5, 2)) && all_ascii_digits(s.substr(8, 2))))
    fail("Informe uma data completa: DDMMAAAA.");
  auto d = calendar::parse(s);
  if (!d) fail("Essa data não existe no calendário.");
  // The same years as is_month, so the month cut from an accepted date is itself valid.
  if (d->year < 1900 || d->year > 2199) fail("Ano fora do intervalo permitido.");
  return s;
}

std::string text(const Json& value, std::string_view label, std::size_t limit, bool optional) {
  if (!value.is_string()) fail(fmt::format("{}: texto inválido.", label));
  // Normalising comes before the length test, so a letter and accent that compose into one code
  // point count once.
  std::string s = unicode::nfc(unicode::collapse(value.get_ref<const std::string&>()));
  if ((s.empty() && !optional) || unicode::length(s) > limit) fail(fmt::format("{}: preencha um texto válido.", label));
  return s;
}

std::string person(const Json& value, std::string_view label, bool short_name) {
  std::string s = text(value, label, 200, false);
  bool has_letter = false;
  bool has_visible_letter = false;
  bool ok = true;
  for (char32_t cp : unicode::decode(s)) {
    auto category = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(cp)));
    bool letter = category == U_UPPERCASE_LETTER || category == U_LOWERCASE_LETTER ||
                  category == U_TITLECASE_LETTER || category == U_MODIFIER_LETTER || category == U_OTHER_LETTER;
    // Marks are accepted because some accented letters have no composed form and keep a separate
    // mark after NFC.
    bool mark = category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_COMBINING_SPACING_MARK;
    bool extra = cp == U' ' || cp == U'\'' || cp == U'-' || cp == U'\u2019' || (short_name && cp == U'.');
    has_letter = has_letter || letter;
    // The Hangul fillers are letters that draw nothing: a name of them alone shows blank on every
    // screen and receipt.
    has_visible_letter = has_visible_letter ||
                         (letter && !u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_DEFAULT_IGNORABLE_CODE_POINT));
    if (!letter && !mark && !extra) {
      ok = false;
      break;
    }
  }
  if (!ok || !has_letter) fail(fmt::format("{}: use letras, acentos e espaços; sem números.", label));
  // Reached only when every character is allowed and a letter exists, so a name of fillers alone
  // gets its own message.
  if (!has_visible_letter) fail(fmt::format("{}: o nome precisa ter ao menos uma letra visível.", label));
  return s;
}

std::string reg(const Json& value) {
  constexpr std::string_view message = "Registro: use somente números.";
  if (!value.is_string()) fail(message);
  std::string s = unicode::trim(value.get_ref<const std::string&>());
  if (s.size() > 30 || !all_ascii_digits(s)) fail(message);
  // Strip leading zeros as text: 30 digits do not fit an integer type.
  auto first = s.find_first_not_of('0');
  // "00120" becomes "120"; text of zeros alone has no first significant digit and becomes "0".
  return first == std::string::npos ? "0" : s.substr(first);
}

std::int64_t integer(const Json& value, std::string_view label) {
  auto v = json_util::as_int64(value);
  if (!v || *v <= 0) fail(fmt::format("{} inválido.", label));
  return *v;
}

}  // namespace payroll
