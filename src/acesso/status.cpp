/*
 * Answers whether a password record exists and builds the status document from that record, the
 * session table and the sending switch.
 */
#include "acesso/status.h"

#include "acesso/password.h"
#include "acesso/sessions.h"
#include "acesso/settings.h"

namespace acesso {

bool exige_senha(db::Connection& c) { return _registro(c).has_value(); }

Json status(db::Connection& c, std::optional<std::string_view> cookie_header) {
  // Read once, so that the three fields derived from the record agree with each other.
  auto reg = _registro(c);
  Json out = Json::object();
  out["senha_definida"] = reg.has_value();
  out["liberado"] = !reg || sessao_valida(cookie_header);
  out["definida_em"] = reg ? json_util::get(*reg, "definida_em") : Json(nullptr);
  out["envio_erros"] = envio_ligado(c);
  return out;
}

}  // namespace acesso
