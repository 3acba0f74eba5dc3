#pragma once
// Editing the rubric catalogue: creating custom rubrics, relabelling, hiding and showing.
#include "common/json.h"

namespace server {

/// Custom rubrics allowed in all (hidden ones count).
inline constexpr std::size_t RUBRICAS_EXTRA_MAX = 40;

/// Performs the action `p["acao"]` ("criar", "renomear", "ocultar", "mostrar") under MUTEX in
/// one unit of work that rewrites `rubricas_extra`, `rubricas_rotulos` and `rubricas_ocultas`
/// and appends one "Rubricas" audit row. Returns {ok: true, rubricas: the configured catalogue
/// with hidden rubrics}. Refusals are ValidationErrors and change nothing.
Json salvar_rubrica(const Json& p);

}  // namespace server
