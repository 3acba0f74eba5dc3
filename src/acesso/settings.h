#pragma once
// The access module's persistent values: JSON text in rows of the settings table, read and
// written on the caller's connection, inside the caller's unit of work (never a transaction of
// their own, never a lock).
#include <optional>
#include <string_view>

#include "common/json.h"
#include "common/sqlite.h"

namespace acesso {

/// The decoded JSON value of the settings row `chave`; nullopt when there is no such row or its
/// text is not valid JSON (a stored "null" reads as a present JSON null).
std::optional<Json> _ler(db::Connection& c, std::string_view chave);

/// Stores `valor` as single-line JSON text with every non-ASCII character escaped (insert, or
/// update of the existing row); with nullopt deletes the row (no row is no error).
void _gravar(db::Connection& c, std::string_view chave, const std::optional<Json>& valor);

/// Whether the automatic sending of the error log is on: no row, an unreadable row or null
/// means on; otherwise the truth of the stored value (false, 0, "", [] and {} mean off).
bool envio_ligado(db::Connection& c);

/// Stores the automatic-sending switch as JSON true or false under "erros_envio_auto".
void definir_envio(db::Connection& c, bool ligado);

}  // namespace acesso
