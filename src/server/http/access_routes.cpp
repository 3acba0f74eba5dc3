// The access password: log in, recover, set or change, remove, lock again.
//
// A route that changes the password reads the record, checks it and writes the change with its
// audit row in one write unit of work, under the write lock like every other write: of two
// changes made at once with the same current password, the second reads the first's record and
// is refused, so no caller is shown a recovery code that another has already replaced. Sessions
// are replaced only once that unit of work has committed: a change that fails at its audit row
// or its commit logs nobody out. The cookie is chosen last, so a failed request never carries
// one. A login only reads, under the attempt lock alone.
#include <optional>
#include <string_view>

#include "acesso/login.h"
#include "acesso/password.h"
#include "acesso/sessions.h"
#include "server/http/write_routes.h"
#include "store/data_access.h"

namespace web {

void post_acesso_entrar(Handler& h, const Query&) {
  Json body = h._payload();
  const std::string sid =
      server::database([&](db::Connection& c) { return acesso::entrar(c, json_util::get(body, "senha")); });
  h._cookies = {acesso::cookie_de(sid)};
  h._json(ok_reply());
}

void post_acesso_recuperar(Handler& h, const Query&) {
  Json body = h._payload();
  {
    // The attempt lock before the write lock, never the other way round.
    const auto attempt = acesso::tentativa();
    server::writing([&](db::Connection& c) {
      acesso::_remover_por_codigo(attempt, c, json_util::get(body, "codigo"));
      server::audit(c, "Senha removida", "Código de recuperação usado");
    });
  }
  h._cookies = {acesso::cookie_de(acesso::_renovar_sessoes())};
  h._json(ok_reply());
}

void post_acesso_definir(Handler& h, const Query&) {
  Json body = h._payload();
  const std::string codigo = server::writing([&](db::Connection& c) {
    std::string code = acesso::_gravar_nova(c, json_util::get(body, "senha"), json_util::get(body, "senha_atual"));
    server::audit(c, "Senha de acesso definida", "Abertura do sistema protegida por senha");
    return code;
  });
  h._cookies = {acesso::cookie_de(acesso::_renovar_sessoes())};
  Json reply = ok_reply();
  reply["codigo_recuperacao"] = codigo;
  h._json(reply);
}

// Sessions stay as they are: the browsers already in keep working.
void post_acesso_remover(Handler& h, const Query&) {
  Json body = h._payload();
  server::writing([&](db::Connection& c) {
    acesso::remover(c, json_util::get(body, "senha_atual"));
    server::audit(c, "Senha de acesso removida", "Sistema abre sem senha");
  });
  h._json(ok_reply());
}

void post_acesso_bloquear(Handler& h, const Query&) {
  h._discard_body();
  const std::optional<std::string> cookie = h._header("Cookie");
  acesso::bloquear(cookie ? std::optional<std::string_view>(*cookie) : std::nullopt);
  h._cookies = {acesso::cookie_apagar()};
  h._json(ok_reply());
}

}  // namespace web
