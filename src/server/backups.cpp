#include "server/backups.h"

#include <algorithm>

#include "common/errors.h"
#include "common/files.h"
#include "common/regex.h"
#include "payroll/data_access.h"
#include "server/backup_files.h"
#include "server/state.h"

namespace server {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t RECENTES = 5;
constexpr std::int64_t MICROS_PER_DAY = 86400LL * 1000000;

bool is_backup_name(const std::string& name) { return named_like(name, "kavu_auto_", ".sqlite3"); }

// Backup files of `folder`, highest name (the newest) first.
std::vector<fs::path> backups_by_name(const fs::path& folder) {
  auto files = files_named(folder, is_backup_name);
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() > b.filename().string(); });
  return files;
}

// Keeps `written` and the highest-named others up to BACKUP_AUTO_MANTER files in all.
void prune(const fs::path& folder, const fs::path& written) {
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
  files::remove_stale_temporaries(destination);
  fs::path copy = destination / backup.filename();
  copy_file_atomically(backup, copy);
  prune(destination, copy);
  return destination;
}

// A local wall-clock time as microseconds on a day count, with no zone: the rule compares
// wall-clock readings, as the stored value has no offset.
std::int64_t wall_micros(const calendar::Date& d, int hour, int minute, int second, long micros) {
  return calendar::days_from_civil(d) * MICROS_PER_DAY + ((hour * 60LL + minute) * 60 + second) * 1000000LL + micros;
}

struct StoredTime {
  calendar::Date date;
  std::int64_t micros = 0;
};

// Reads YYYY-MM-DD, optionally followed by T (or a blank) and HH:MM, HH:MM:SS or HH:MM:SS.f
// (up to six fraction digits); no offset.
StoredTime read_stored_time(const std::string& value) {
  static const regex::Pattern form(
      "([0-9]{4}-[0-9]{2}-[0-9]{2})(?:[T ]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:\\.([0-9]{1,6}))?)?)?");
  auto fail = [&]() -> StoredTime { throw ValidationError("Data do último backup inválida: " + value); };
  auto m = form.full_match(value);
  if (!m) return fail();
  auto date = calendar::parse((*m)[1]);
  if (!date) return fail();
  auto number = [&](std::size_t group) { return m->has(group) ? std::stoi(std::string((*m)[group])) : 0; };
  int hour = number(2), minute = number(3), second = number(4);
  if (hour > 23 || minute > 59 || second > 59) return fail();
  long micros = 0;
  if (m->has(5)) {
    std::string fraction((*m)[5]);
    fraction.resize(6, '0');
    micros = std::stol(fraction);
  }
  return {*date, wall_micros(*date, hour, minute, second, micros)};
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
    try {
      pasta_extra = copy_to_extra_folder(extra, target).string();
    } catch (const fs::filesystem_error& e) {
      erro = "Pasta extra indisponível (" + failure_kind(e.code()) + "). O backup local foi feito.";
    }
  }
  database([&](db::Connection& c) {
    _set_setting(c, "backup_ultimo", wallclock::iso_local(wallclock::now()));
    _set_setting(c, "backup_erro", erro);
  });
  return Json{{"arquivo", name}, {"pasta_extra", pasta_extra}, {"erro", erro}};
}

bool backup_devido(const std::optional<std::string>& ultimo, wallclock::TimePoint agora) {
  if (!ultimo || ultimo->empty()) return true;
  std::int64_t last = read_stored_time(*ultimo).micros;
  wallclock::Local l = wallclock::local(agora);
  std::int64_t now = wall_micros({l.tm.tm_year + 1900, l.tm.tm_mon + 1, l.tm.tm_mday}, l.tm.tm_hour, l.tm.tm_min,
                                 l.tm.tm_sec, l.microseconds);
  std::int64_t elapsed = now - last;
  return elapsed < 0 || elapsed >= MICROS_PER_DAY;
}

void _backup_se_preciso() {
  if (backup_devido(stored_last_backup(), wallclock::now())) backup_automatico();
}

std::optional<calendar::Date> ultimo_backup_data() {
  auto stored = stored_last_backup();
  if (!stored || stored->empty()) return std::nullopt;
  return read_stored_time(*stored).date;
}

Json backup_status() {
  fs::path folder = backup_auto_dir();
  std::vector<fs::path> files = backups_by_name(folder);
  auto [ultimo, pasta, erro] = database([](db::Connection& c) {
    return std::tuple{_setting(c, "backup_ultimo"), _setting(c, "backup_pasta").value_or(""),
                      _setting(c, "backup_erro").value_or("")};
  });
  Json recentes = Json::array();
  for (std::size_t i = 0; i < files.size() && i < RECENTES; ++i) recentes.push_back(files[i].filename().string());
  return Json{{"ultimo", ultimo ? Json(*ultimo) : Json(nullptr)},
              {"pasta_extra", pasta},
              {"erro", erro},
              {"quantidade", files.size()},
              {"recentes", recentes},
              {"pasta_local", folder.string()}};
}

}  // namespace server
