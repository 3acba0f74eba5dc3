#pragma once
// The shell's small settings and services: the vacation base, the company's CNPJ, the error log
// of the data folder and the sending of pending errors to the support server.
#include <string>

#include "common/json.h"

namespace server {

/// Stores `ferias_base` = p["base"], which must be exactly "30" or "mes" (else "Base inválida:
/// use 30 dias ou dias do mês."), with its audit row, in one unit of work without MUTEX.
/// Returns {ok: true}.
Json salvar_base_ferias(const Json& p);

/// The stored `cnpj` as stored, or "" when there is no row.
std::string cnpj_empresa();

}  // namespace server
