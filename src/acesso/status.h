#pragma once
// What the HTTP layer asks before serving a protected /api/ path, and the access status
// document of /api/acesso/status. Nothing is cached: the record is read anew on every call.
#include <optional>
#include <string_view>

#include "common/json.h"
#include "common/sqlite.h"

namespace acesso {

/// Whether a password is set (a password record counts as present).
bool exige_senha(db::Connection& c);

/// AccessStatus: {"senha_definida": bool, "liberado": bool, "definida_em": text or null,
/// "envio_erros": bool}. `liberado` is true without a password, otherwise whether the Cookie
/// header names a live session.
Json status(db::Connection& c, std::optional<std::string_view> cookie_header);

}  // namespace acesso
