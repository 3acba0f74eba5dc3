// The error log from the interface: a report of its own errors, the switch of automatic
// sending, and sending the pending records now.
#include <exception>
#include <string_view>

#include "acesso/settings.h"
#include "common/errors.h"
#include "common/exception_text.h"
#include "server/http/write_routes.h"
#include "server/settings.h"
#include "store/data_access.h"

namespace web {

// Served without a session, so that the interface can report while the system is locked.
void post_erros_tela(Handler& h, const Query&) {
  Json body = h._payload();
  server::erros().registrar("tela", sent_or(body, "tipo", "Erro"), sent_or(body, "mensagem", ""),
                            sent_or(body, "onde", ""), sent_or(body, "pilha", ""));
  h._json(ok_reply());
}

void post_erros_config(Handler& h, const Query&) {
  Json body = h._payload();
  const bool ligado = json_util::is_true(json_util::get(body, "ligado"));
  server::writing([&](db::Connection& c) { acesso::definir_envio(c, ligado); });
  h._json(ok_reply());
}

// Sends whether or not automatic sending is on; nothing is marked sent unless the support
// server took the records.
void post_erros_enviar(Handler& h, const Query&) {
  h._discard_body();
  int enviados = 0;
  try {
    enviados = server::enviar_erros();
  } catch (...) {
    const std::string kind = exception_text::short_name(exception_text::type_name(std::current_exception()));
    throw HttpError(503, "Não foi possível falar com o suporte agora (" + kind +
                             "). Os erros continuam guardados e serão enviados depois.");
  }
  Json reply = ok_reply();
  reply["enviados"] = enviados;
  h._json(reply);
}

}  // namespace web
