#pragma once
// How every value the system accepts is checked and normalised, and month arithmetic.
// Each function raises ValidationError with the user's Portuguese sentence on the first failed check.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/json.h"

namespace payroll {

inline constexpr std::string_view MSG_VALOR = "Valor inválido: informe reais com até duas casas decimais, sem letras.";
inline constexpr std::string_view MSG_COMPETENCIA = "Competência inválida. Use MM/AAAA, entre 1900 e 2199.";

/// The current local timestamp with its UTC offset, to the second: 2024-05-31T14:02:03-03:00.
std::string stamp();

/// Money in cents: a JSON integer from 0 (1 when `positive`) to LIMIT.
std::int64_t cents(const Json& value, bool positive = false);

/// A competence month "YYYY-MM", years 1900 to 2199; nothing is trimmed.
std::string month(const Json& value);
/// The last month a competence may be.
inline constexpr std::string_view LAST_MONTH = "2199-12";
bool is_month(std::string_view value);
/// Raises the month message unless `value` is a competence month.
void require_month(std::string_view value);

/// The month `offset` months after `value` (before it when negative).
std::string next_month(std::string_view value, std::int64_t offset = 1);

/// First and last day of the month.
std::pair<std::string, std::string> boundaries(std::string_view value);

/// A date "YYYY-MM-DD" (also DDMMAAAA or DD/MM/AAAA); an absent optional date is "".
std::string date(const Json& value, bool optional = false);

/// Free text: trimmed, inner whitespace collapsed, NFC, at most `limit` code points.
std::string text(const Json& value, std::string_view label, std::size_t limit = 100, bool optional = false);

/// A person's name: letters, marks, space, ' - ’ (and . in a short name), at least one letter, and
/// one of them visible (not a filler such as U+115F that draws nothing).
std::string person(const Json& value, std::string_view label, bool short_name = false);

/// A registration number: 1 to 30 ASCII digits, returned without leading zeros.
std::string reg(const Json& value);

/// A positive integer identifier; otherwise "<label> inválido.".
std::int64_t integer(const Json& value, std::string_view label);

}  // namespace payroll
