#pragma once
// Sending pending error records to the support server (Erros::enviar, error_log.h).
//
// The report is one POST of ASCII-only JSON to <base>/kavu/erros with the headers
// "Content-Type: application/json" and "User-Agent: KAVU/<VERSAO>", 15 s at most:
//   {"produto": "kavu", "versao": VERSAO, "cnpj": ..., "instalacao": ..., "erros": [records, newest first]}
// Only a 200 reply marks the records as sent; a failure leaves them for the next send.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "acesso/http_post.h"
#include "common/json.h"

namespace acesso {

/// The support server's base address; the program passes it to Erros::enviar. There is no
/// support server: the host lies under the reserved name ".invalid", which never resolves, so
/// every send fails at name resolution and the records stay in the local log. A report carries
/// the company's CNPJ, so this must never name a host that someone else could come to own; it
/// is the one place to change once a server of the maker's own exists.
inline constexpr std::string_view SUPORTE_URL = "https://suporte.kavu.invalid";

/// At most this many records go in one report.
inline constexpr std::size_t ENVIO_MAXIMO = 50;

/// The deadline of one report.
inline constexpr std::chrono::seconds ENVIO_PRAZO{15};

/// The report's address: the base without its trailing "/" signs, then "/kavu/erros".
std::string _endereco_relatorio(std::string_view url_servidor);

/// The report's body (ASCII only) for these records.
std::string _corpo_relatorio(std::string_view cnpj, std::string_view instalacao, const std::vector<Json>& registros);

}  // namespace acesso
