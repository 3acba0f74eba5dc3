// Backups from the interface: a backup now, the extra backup folder, and restoring an uploaded
// database.
#include <string>

#include "common/errors.h"
#include "common/text.h"
#include "server/backup_folder.h"
#include "server/backups.h"
#include "server/http/write_routes.h"
#include "server/restore.h"
#include "server/state.h"
#include "store/data_access.h"

namespace web {

namespace {

/// `ok` true, then the keys of the backup's result in their order.
Json backup_reply(const Json& result) {
  Json reply = ok_reply();
  for (auto it = result.begin(); it != result.end(); ++it) reply[it.key()] = it.value();
  return reply;
}

/// The folder as sent: a text trimmed; any other value that counts as false is no folder.
std::string folder_sent(const Json& value) {
  if (value.is_string()) return unicode::trim(value.get_ref<const std::string&>());
  // The text form of a number, a flag, a list or an object is never an absolute path.
  if (json_util::truthy(value)) throw HttpError(400, std::string(server::PASTA_NAO_ENCONTRADA));
  return "";
}

}  // namespace

void post_backup_agora(Handler& h, const Query&) {
  h._discard_body();
  h._json(backup_reply(server::backup_automatico("manual")));
}

void post_backup_config(Handler& h, const Query&) {
  Json body = h._payload();
  const std::string pasta = folder_sent(json_util::get(body, "pasta"));
  if (!pasta.empty()) {
    if (auto recusa = server::recusa_pasta_extra(pasta)) throw HttpError(400, *recusa);
  }
  server::writing([&](db::Connection& c) {
    server::_set_setting(c, "backup_pasta", pasta);
    server::audit(c, "Backup automático configurado", "Pasta extra: " + (pasta.empty() ? "nenhuma" : pasta));
  });
  if (pasta.empty()) return h._json(ok_reply());
  // Made after the row is committed, so its copy already goes to the new folder.
  h._json(backup_reply(server::backup_automatico("config")));
}

void post_restore(Handler& h, const Query&) {
  server::restaurar(h._read(static_cast<std::size_t>(server::MAX_DB_UPLOAD)));
  h._json(ok_reply());
}

}  // namespace web
