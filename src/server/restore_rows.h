#pragma once
// The rows of an uploaded database held to what the write routes accept, once the schema step
// has run on its staged copy: a value no route would have stored is refused before any read of
// the program meets it. Each refusal says in Portuguese what was found where: the month, the
// person (by registration number, never by a name that may itself be what is wrong) and the field.
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/json.h"
#include "common/sqlite.h"

namespace server {

/// What was found wrong, and where.
struct Achado {
  std::string competencia;  // "YYYY-MM", or empty
  std::string pessoa;       // "matrícula 12" or "id 7", or empty
  std::string campo;        // the field, as the screens name it
  std::string problema;     // what is wrong with it

  /// "Backup recusado: competência 02/2026, matrícula 12, férias (início): a data 2026-02-30 não existe."
  std::string frase() const;
};

/// Where the rows on `c` (the staged file, schema step done) break the write routes' rules:
/// calendar dates that exist (or empty where a route leaves them empty), competence months,
/// rubric ids of `catalogue` (the file's configured rubrics with the internal ones), the kinds
/// of record the program writes, texts within the API's lengths, installment counts within
/// the plan limit, and every closing time readable by the reopening and not later than `now`
/// plus one day. nullopt when every row passes. Engine errors pass on.
std::optional<Achado> rows_refusal(db::Connection& c, const std::vector<Json>& catalogue, wallclock::TimePoint now);

/// Where the closed month `m`'s served snapshot `state` (already shaped as the month state
/// writes it) names a rubric its own catalogue lacks, gives a rubric a kind other than
/// "credit" or "debit", or holds a person's text beyond the API's lengths.
std::optional<Achado> snapshot_refusal(const Json& state, const std::string& m);

/// The registration number of employee `id` on `c` for a refusal: "matrícula …" (cut to the
/// API's length), or "id …" when the person or the number cannot be shown.
std::string pessoa(db::Connection& c, std::int64_t id);

}  // namespace server
