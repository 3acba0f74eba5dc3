#pragma once
// The store's purchases sheet (CSV): read into people with their purchases and checked against
// the sheet's own subtotal lines (compras_leitura.cpp), then matched by name to the registered
// employees (compras_conciliacao.cpp). Pure functions of their inputs: no database, no file,
// no lock.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/names.h"

namespace compras {

/// The most records a sheet may have, header and empty lines included.
inline constexpr std::size_t MAX_LINHAS = 20000;
/// The most problem lines a reading returns.
inline constexpr std::size_t MAX_PROBLEMAS = 50;

/// A suggestion by similarity needs at least this ratio and this lead over the runner-up.
inline constexpr double LIMIAR_SIMILARIDADE = 0.85;
inline constexpr double VANTAGEM_MINIMA = 0.05;

/// The name key: the shell's name key (NFKD, ASCII only, upper case, runs of other characters
/// than A-Z and 0-9 made one space, trimmed).
inline std::string norm(std::string_view v) { return server::normalize_name(v); }

/// A signed amount in cents from a cell: "R$", no-break spaces and spaces removed wherever they
/// stand, then trimmed; negative when it then begins with "-" or is wrapped in parentheses;
/// "-", "(" and ")" stripped at both ends; then read as importacao::centavos_de_texto. Nothing
/// when unreadable (or beyond importacao::VALOR_MAXIMO).
std::optional<std::int64_t> valor(std::string_view txt);

/// The bytes as text (importacao::texto).
std::string _texto(std::string_view raw);

/// The position of the leftmost header cell whose norm is one of `nomes`.
std::optional<std::size_t> _coluna(const std::vector<std::string>& cab, std::initializer_list<std::string_view> nomes);

/// The first "DD/MM/AAAA" anywhere in `txt` as "AAAA-MM-DD" (no calendar check), else "".
std::string data_iso(std::string_view txt);

/// Reads the sheet: a PurchaseSheet (`pessoas`, `total_cents`, `compras`, `subtotais`,
/// `subtotais_divergentes`, `linhas_com_problema`, `competencia_detectada`,
/// `competencias_encontradas`, `colunas`) or a ValidationError for the sheet as a whole, among
/// them "Linha N: …" for an amount, or a person's total, beyond payroll::LIMIT either way.
Json ler_csv(std::string_view raw);

/// Ties each person of `pessoas` (ler_csv's list) to one of `funcionarios` (records with `id`
/// and `full_name`): an exact key held by one employee, else the most similar key when it is
/// similar enough and clearly ahead. Returns new records with `index`, `employee_id`,
/// `employee_name`, `status` and `similaridade` appended.
Json conciliar(const Json& pessoas, const Json& funcionarios);

/// Where the purchases of a sheet were already posted: each purchase of `linhas` (conciliar's
/// records) that has a suggested employee, as a multiset of (employee, date, cents), met with the
/// stored purchase items `guardadas` (records with `employee_id`, `competence`, `data`, `cents`,
/// `importado_em` and `arquivo`). Two equal lines in one sheet are two purchases: a stored item
/// answers for one of them only. Returns {"compras": purchases compared, "iguais": those found
/// stored, "lancamentos": [{"competencia", "importado_em", "arquivo", "iguais"}, ...]}, one entry
/// per stored import that holds any of them (its own count met alone), by month and time.
Json ja_lancadas(const Json& linhas, const std::vector<Json>& guardadas);

}  // namespace compras
