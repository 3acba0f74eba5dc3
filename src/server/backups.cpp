/*
 * Makes the database backups, decides when one is due and reports on them. backup_automatico
 * copies the live database into the local folder, prunes it, tries the extra folder and then
 * records the time and any error of that attempt in the settings. The due check, the last date and
 * the status read those settings back, so a backup that throws before the recording leaves the
 * earlier time in force and is still due at the next check.
 */
#include "server/backups.h"

#include <algorithm>

#include "common/clock.h"
#include "common/errors.h"
#include "common/files.h"
#include "common/utf8_path.h"
#include "server/backup_files.h"
#include "server/state.h"
#include "store/data_access.h"

namespace server {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t RECENTES = 5;

bool is_backup_name(const std::string& name) { return named_like(name, "kavu_auto_", ".sqlite3"); }

// Backup files of `folder`, highest name (the newest) first.
std::vector<fs::path> backups_by_name(const fs::path& folder) {
  auto files = files_named(folder, is_backup_name);
  // The stamp has a fixed width with the year first, so comparing names compares times:
  // 20240131_235959 sorts below 20240201_000000. The file's modification time plays no part.
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) {
              return utf8_path::text(a.filename()) > utf8_path::text(b.filename());
            });
  return files;
}

// Keeps `written` and the highest-named others up to BACKUP_AUTO_MANTER files in all.
void prune(const fs::path& folder, const fs::path& written) {
  // After the clock is set back, the new file may sort below older ones; passing it separately
  // keeps it from being pruned.
  keep_newest(backups_by_name(folder), written, BACKUP_AUTO_MANTER);
}

// A short, stable name for the kind of file-system failure shown to the user.
std::string failure_kind(const std::error_code& ec) {
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) return "acesso negado";
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::no_such_device ||
      ec == std::errc::no_such_device_or_address)
    return "pasta não encontrada";
  if (ec == std::errc::not_a_directory || ec == std::errc::file_exists || ec == std::errc::is_a_directory)
    return "caminho ocupado por outro item";
  if (ec == std::errc::no_space_on_device) return "disco cheio";
  if (ec == std::errc::read_only_file_system) return "somente leitura";
  if (ec == std::errc::device_or_resource_busy || ec == std::errc::text_file_busy) return "arquivo em uso";
  if (ec == std::errc::io_error) return "erro de leitura ou gravação";
  return "erro do sistema de arquivos";
}

// Copies the new backup into <extra>/KAVU_backups and prunes it there; returns that folder.
fs::path copy_to_extra_folder(const fs::path& extra, const fs::path& backup) {
  fs::path destination = extra / "KAVU_backups";
  files::create_private_directories(destination);
  // The cleaning at start does not visit the extra folder, so leftovers of interrupted copies are
  // removed here.
  files::remove_stale_temporaries(destination);
  fs::path copy = destination / backup.filename();
  copy_file_atomically(backup, copy);
  // Pruning comes after the copy, so a failed copy costs no older backup in this folder.
  prune(destination, copy);
  return destination;
}

// The recorded time of the last backup: local wall-clock time, so a text with an offset is refused.
std::optional<wallclock::StoredTime> stored_time(std::string_view value) {
  auto t = wallclock::read_iso(value);
  // An offset would be ignored by the wall-clock comparison in backup_devido and give a wrong age.
  if (!t || t->utc_offset_seconds) return std::nullopt;
  return t;
}

wallclock::StoredTime read_stored_time(const std::string& value) {
  auto t = stored_time(value);
  if (!t) throw ValidationError("Data do último backup inválida: " + value);
  return *t;
}

std::optional<std::string> stored_last_backup() {
  return database([](db::Connection& c) { return _setting(c, "backup_ultimo"); });
}

}  // namespace

fs::path backup_auto_dir() { return BACKUP_DIR / "automaticos"; }

Json backup_automatico([[maybe_unused]] std::string_view motivo) {
  fs::path folder = backup_auto_dir();
  files::create_private_directories(folder);
  std::string name = "kavu_auto_" + file_stamp(wallclock::now()) + ".sqlite3";
  fs::path target = folder / name;
  copy_live_database(target);
  prune(folder, target);

  std::string pasta_extra;
  std::string erro;
  std::string extra = database([](db::Connection& c) { return _setting(c, "backup_pasta").value_or(""); });
  if (!extra.empty()) {
    // Only file-system errors become a message, since the local backup is already complete; any
    // other exception leaves the function before the time is recorded.
    try {
      pasta_extra = utf8_path::text(copy_to_extra_folder(utf8_path::from(extra), target));
    } catch (const fs::filesystem_error& e) {
      erro = "Pasta extra indisponível (" + failure_kind(e.code()) + "). O backup local foi feito.";
    }
  }
  writing([&](db::Connection& c) {
    // The time is recorded even when the extra copy failed, so the next backup is counted from the
    // local one. Writing an empty error clears the message of an earlier failure.
    _set_setting(c, "backup_ultimo", wallclock::iso_local(wallclock::now()));
    _set_setting(c, "backup_erro", erro);
  });
  return Json{{"arquivo", name}, {"pasta_extra", pasta_extra}, {"erro", erro}};
}

bool backup_devido(const std::optional<std::string>& ultimo, wallclock::TimePoint agora) {
  if (!ultimo || ultimo->empty()) return true;
  // Wall-clock readings are compared, as the stored value has no offset.
  std::int64_t elapsed = wallclock::local_wall(agora) - read_stored_time(*ultimo).wall;
  // With a backup recorded on the 1st at 10:00:00, the 2nd at 09:59:59 is not yet due and 10:00:00
  // is. A record one hour ahead of the clock gives a negative difference and is due at once,
  // instead of holding backups off until the clock catches up.
  return elapsed < 0 || elapsed >= wallclock::MICROS_PER_DAY;
}

// Uses the same reading as read_stored_time, so a value accepted here cannot make backup_devido
// throw for its format.
bool backup_ultimo_legivel(std::string_view ultimo) { return ultimo.empty() || stored_time(ultimo).has_value(); }

void _backup_se_preciso() {
  // An unreadable recorded time throws here and no backup is made.
  if (backup_devido(stored_last_backup(), wallclock::now())) backup_automatico();
}

std::optional<calendar::Date> ultimo_backup_data() {
  auto stored = stored_last_backup();
  if (!stored || stored->empty()) return std::nullopt;
  return read_stored_time(*stored).date;
}

Json backup_status() {
  fs::path folder = backup_auto_dir();
  // Before the first backup the folder may not exist; the list is then empty and the count 0.
  std::vector<fs::path> files = backups_by_name(folder);
  auto [ultimo, pasta, erro] = database([](db::Connection& c) {
    return std::tuple{_setting(c, "backup_ultimo"), _setting(c, "backup_pasta").value_or(""),
                      _setting(c, "backup_erro").value_or("")};
  });
  Json recentes = Json::array();
  for (std::size_t i = 0; i < files.size() && i < RECENTES; ++i) recentes.push_back(files[i].filename().string());
  // A time that was never recorded is reported as null, while an absent extra folder or error is
  // reported as empty text.
  return Json{{"ultimo", ultimo ? Json(*ultimo) : Json(nullptr)},
              {"pasta_extra", pasta},
              {"erro", erro},
              {"quantidade", files.size()},
              {"recentes", recentes},
              {"pasta_local", utf8_path::text(folder)}};
}

}  // namespace server
