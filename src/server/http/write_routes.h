#pragma once
// Internal to the HTTP layer: the POST routes that carry handling of their own, each one small
// function over the handler's body readers and its reply writer. Each writes exactly one reply
// or throws before writing; failures are answered by the pipeline.
#include <string_view>

#include "common/json.h"
#include "server/http/handler.h"

namespace web {

/// A POST route: the handler of the request and its parsed query.
using PostRoute = void (*)(Handler&, const Query&);

/// {"ok": true}, the reply of every route that has nothing more to say.
Json ok_reply();

/// The value of `key` as sent (a present null included), or `fallback` when the key is absent.
Json sent_or(const Json& body, std::string_view key, const Json& fallback);

// Working month, new employees and bulk entries (records_routes.cpp).
void post_month(Handler& h, const Query&);
void post_employees(Handler& h, const Query&);
void post_entries_bulk(Handler& h, const Query&);
void post_entries_checked(Handler& h, const Query&);

// A release undone (plan_routes.cpp).
void post_plans_release_undo(Handler& h, const Query&);

// Company identity and logo (company_routes.cpp).
void post_settings(Handler& h, const Query&);
void post_logo(Handler& h, const Query&);

// Backups and restore (backup_routes.cpp).
void post_backup_agora(Handler& h, const Query&);
void post_backup_config(Handler& h, const Query&);
void post_restore(Handler& h, const Query&);

// Access password (access_routes.cpp).
void post_acesso_entrar(Handler& h, const Query&);
void post_acesso_recuperar(Handler& h, const Query&);
void post_acesso_definir(Handler& h, const Query&);
void post_acesso_remover(Handler& h, const Query&);
void post_acesso_bloquear(Handler& h, const Query&);

// Error log (error_log_routes.cpp).
void post_erros_tela(Handler& h, const Query&);
void post_erros_config(Handler& h, const Query&);
void post_erros_enviar(Handler& h, const Query&);

}  // namespace web
