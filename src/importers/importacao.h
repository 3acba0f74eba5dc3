#pragma once
// What the importers share: the refusals of a sheet that is no CSV, the decoding of uploaded
// text, the records of a sheet, and amounts read into cents without ever overflowing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/csv.h"

namespace importacao {

inline constexpr std::string_view MSG_XLSX =
    "Arquivo do Excel (.xlsx). No Excel, use Arquivo > Salvar como > CSV (separado por ponto e vírgula).";
inline constexpr std::string_view MSG_CODIFICACAO =
    "Não foi possível ler o arquivo. Salve a planilha como CSV (separado por ponto e vírgula).";

/// The largest amount in cents an importer reads: a trillion reais less a cent, ten thousand
/// times what the store accepts. Anything larger is unreadable, so sums of up to 20000 amounts
/// always fit in 64 bits.
inline constexpr std::int64_t VALOR_MAXIMO = 99'999'999'999'999;

/// Raises MSG_XLSX when `raw` begins with the zip signature 50 4B 03 04 (an .xlsx workbook).
void recusar_xlsx(std::string_view raw);

/// The text of `raw`: UTF-8 without one leading byte-order mark when the bytes are valid UTF-8,
/// else Windows-1252 (the mark's bytes then read as three characters); MSG_CODIFICACAO when
/// neither decodes.
std::string texto(std::string_view raw);

/// The separator of a sheet's text: csv::sniff of its first line, that line being empty when
/// the whole text is blank.
char separador(std::string_view texto);

/// Cents from the digits of the whole part and of the decimals (none, one or two; one is
/// padded: "5" is 50). Digits of any script count. Nothing when a part holds anything else, the
/// whole part is empty, or the amount passes VALOR_MAXIMO.
std::optional<std::int64_t> centavos(std::string_view inteiro, std::string_view decimais);

/// Cents from "digits" or "digits.d" or "digits.dd" (the full stop as decimal mark); nothing
/// for any other text.
std::optional<std::int64_t> centavos_com_ponto(std::string_view texto);

/// Cents from text written the Brazilian way or plainly: with a comma, the comma is the decimal
/// mark and every full stop is a thousands separator; without one, a full stop is the decimal
/// mark. Then as centavos_com_ponto ("1.234,5" and "1234.5" give 123450, "1.234" nothing).
std::optional<std::int64_t> centavos_de_texto(std::string_view texto);

/// Every non-overlapping occurrence of `what` in `s` removed, left to right.
std::string sem(std::string_view s, std::string_view what);

}  // namespace importacao
