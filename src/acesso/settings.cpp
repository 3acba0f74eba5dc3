/*
 * Keeps values as JSON text in settings rows, with one function that parses a row and one that
 * writes or deletes it. The automatic-sending switch goes through that pair under a single key, so
 * deleting its row puts it back to on.
 */
#include "acesso/settings.h"

#include "common/json_text.h"
#include "store/data_access.h"

namespace acesso {

namespace {
constexpr std::string_view ENVIO_AUTO = "erros_envio_auto";
}

std::optional<Json> _ler(db::Connection& c, std::string_view chave) {
  auto texto = server::_setting(c, chave);
  if (!texto) return std::nullopt;
  return json_util::parse(*texto);
}

void _gravar(db::Connection& c, std::string_view chave, const std::optional<Json>& valor) {
  if (!valor) {
    c.run("DELETE FROM settings WHERE key=?", {chave});
    return;
  }
  server::_set_setting(c, chave, json_text::dumps(*valor, true));
}

bool envio_ligado(db::Connection& c) {
  auto valor = _ler(c, ENVIO_AUTO);
  // Null is caught before the truth test, so that it counts as "not chosen" and not as off.
  if (!valor || valor->is_null()) return true;
  return json_util::truthy(*valor);
}

void definir_envio(db::Connection& c, bool ligado) { _gravar(c, ENVIO_AUTO, Json(ligado)); }

}  // namespace acesso
