#pragma once
// The shell's small settings and services: the vacation base, the company's CNPJ, the error log
// of the data folder and the sending of pending errors to the support server.
#include <string>

#include "acesso/error_log.h"
#include "common/json.h"

namespace server {

/// Stores `ferias_base` = p["base"], which must be exactly "30" or "mes" (else "Base inválida:
/// use 30 dias ou dias do mês."), with its audit row, in one write unit of work (server::writing).
/// Returns {ok: true}.
Json salvar_base_ferias(const Json& p);

/// The stored `cnpj` as stored, or "" when there is no row.
std::string cnpj_empresa();

/// A new error-log object on the data folder (its file is DATA/logs/erros.jsonl); touches no file.
acesso::Erros erros();

/// The support server's base address: acesso::SUPORTE_URL, unless a test pointed it elsewhere.
std::string suporte_url();
/// Points error sending at `url` (tests); the empty text restores acesso::SUPORTE_URL.
void definir_suporte_url(std::string url);

/// This installation's identifier for the support server: the system's machine id, at most 60
/// characters; the empty text when it cannot be read. Never fails.
std::string identificador_instalacao();

/// Sends the pending error records now (at most 50, marked sent on a 200 reply) with the
/// company's CNPJ and the installation identifier; the number the server accepted. Every
/// failure of the sending reaches the caller and leaves the records pending.
int enviar_erros();

}  // namespace server
