#pragma once
// The employee sheet: its reader (lote.cpp), which checks each filled row and marks it "novo",
// "existe" or "erro", and the template users fill in (lote_modelo.cpp). Pure functions: no
// database, no file, no lock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace lote {

/// The most records a sheet may have: the header and 3000 rows (empty records count).
inline constexpr std::size_t MAX_REGISTROS = 3001;

/// Name particles left out of a short name's initials.
inline constexpr std::array<std::string_view, 6> PREPOSICOES = {"DA", "DAS", "DE", "DO", "DOS", "E"};

/// The template's header titles and its two example rows.
extern const std::array<std::string_view, 8> COLUNAS;
extern const std::array<std::array<std::string_view, 8>, 2> EXEMPLOS;

/// Reads the sheet against the registrations already stored: one BatchLine per filled row
/// (`linha`, `reg`, `full_name`, `short_name`, `contract`, `sector`, `job_title`,
/// `daily_cents`, `hired_on`, `status`, `motivo`), never empty; a ValidationError for the sheet
/// as a whole.
Json ler(std::string_view raw, const std::vector<std::string>& registros_existentes);

/// The header key of a title: NFKD, ASCII only, upper case, only the letters A-Z kept.
std::string _norm(std::string_view v);

/// A daily rate in cents ("120,00", "R$ 1.234,56", "120.5"; empty gives 0); ValidationError
/// "diária inválida" otherwise (signs included, and amounts beyond importacao::VALOR_MAXIMO);
/// "diária acima de R$ 999.999.999,99" for a readable amount above payroll::LIMIT.
std::int64_t _cents(std::string_view txt);

/// A date as YYYY-MM-DD from D/M/AAAA (one or two digits for day and month) or AAAA-MM-DD;
/// "" for an empty cell; ValidationError "data inválida (use DD/MM/AAAA)" for another form and
/// "data inexistente no calendário" for a day that does not exist.
std::string _data(std::string_view txt);

/// A short name: up to two words the name itself; else the first word, the initial of each
/// middle word that is no particle ("M."), and the last word.
std::string abreviar(std::string_view nome);

/// The template as bytes: UTF-8 with a byte-order mark, ";" between cells, CR LF after each row.
std::string modelo_csv();

}  // namespace lote
