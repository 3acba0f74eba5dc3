#include "server/logo.h"

#include <SQLiteCpp/Exception.h>
#include <cctype>
#include <filesystem>
#include <fmt/format.h>
#include <mutex>

#include "common/files.h"
#include "common/json_text.h"
#include "common/utf8_path.h"
#include "platform/files.h"
#include "server/backup_files.h"
#include "server/state.h"
#include "store/data_access.h"

namespace server {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view PREFIX = "logo.";

/// The setting that holds the change in progress: {"audit_id", "temporario", "destino"}, the
/// temporary file's name and the logo's name empty for a removal.
constexpr std::string_view PENDING = "logo_em_andamento";

bool has_logo_prefix(const std::string& name) {
  if (name.size() < PREFIX.size()) return false;
  for (std::size_t i = 0; i < PREFIX.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != PREFIX[i]) return false;
  }
  return true;
}

/// Every logo file but `kept` (none kept when it is empty).
void remove_other_logos(const fs::path& kept) {
  auto stale = files_named(DATA, [&](const std::string& name) {
    if (!is_logo_file(name)) return false;
    if (kept.empty()) return true;
    // On a file system that ignores letter case an older LOGO.PNG may be the new file itself.
    std::error_code ec;
    return !fs::equivalent(DATA / name, kept, ec) && !ec;
  });
  remove_files(stale);
}

/// Commits the audit row with the note of the change; the note's audit id.
void begin_change(std::string_view action, const std::string& detail, const std::string& temporary,
                  const std::string& target) {
  writing([&](db::Connection& c) {
    audit(c, action, detail);
    Json note = Json::object();
    note["audit_id"] = c.last_insert_id();
    note["temporario"] = temporary;
    note["destino"] = target;
    _set_setting(c, PENDING, json_text::dumps(note));
  });
}

/// Clears the note once the files are as the audit row says. A failure (a full disk) leaves
/// the note, whose finishing at the next start changes nothing more.
void end_change() noexcept {
  try {
    writing([](db::Connection& c) { c.run("DELETE FROM settings WHERE key=?", {PENDING}); });
  } catch (...) {
  }
}

/// Takes back the audit row of a change whose file never got into place, with its note.
void take_back(const Json& note) {
  writing([&](db::Connection& c) {
    if (const auto id = json_util::as_int64(json_util::get(note, "audit_id")))
      c.run("DELETE FROM audits WHERE id=?", {*id});
    c.run("DELETE FROM settings WHERE key=?", {PENDING});
  });
}

/// Whether a live writer (this or another instance) still holds the temporary file.
bool held(const fs::path& temporary) {
  platform::Lock lock;
  platform::Handle probe = platform::open_held(temporary, lock);
  return lock == platform::Lock::busy;
}

}  // namespace

bool is_logo_file(const std::string& name) {
  if (!has_logo_prefix(name)) return false;
  auto ext = fs::path(name).extension();
  return ext == ".png" || ext == ".jpeg" || ext == ".webp";
}

void store_logo(std::string_view bytes, std::string_view type) {
  std::lock_guard<std::recursive_mutex> lock(MUTEX);
  const fs::path target = DATA / (std::string(PREFIX) + std::string(type));
  bool begun = false;
  try {
    write_file_atomically(target, bytes, [&](const fs::path& temporary) {
      begin_change("Logo atualizada", fmt::format("Imagem {}, {} bytes", type, bytes.size()),
                   utf8_path::text(temporary.filename()), utf8_path::text(target.filename()));
      begun = true;
    });
  } catch (...) {
    // The file never got into place: its audit row goes with the note.
    if (begun) take_back(database([](db::Connection& c) { return _setting_json(c, PENDING, Json::object()); }));
    throw;
  }
  // Leftovers of an interrupted upload go too; a temporary file that a writer still holds stays.
  files::remove_stale_temporaries(DATA);
  remove_other_logos(target);
  end_change();
}

void remove_logo() {
  std::lock_guard<std::recursive_mutex> lock(MUTEX);
  begin_change("Logo removida", "Retirada a logo personalizada.", "", "");
  remove_other_logos({});
  end_change();
}

void finish_logo_change() {
  std::error_code ec;
  if (!fs::is_regular_file(DB, ec)) return;
  Json note;
  try {
    note = database([](db::Connection& c) { return _setting_json(c, PENDING, Json()); });
  } catch (const SQLite::Exception&) {
    return;  // a database without settings yet has no change in progress
  }
  if (!note.is_object()) return;
  const auto text = [&](std::string_view key) {
    const Json& v = json_util::get(note, key);
    return v.is_string() ? v.get<std::string>() : std::string();
  };
  const std::string temporary = text("temporario"), target = text("destino");
  // Names written by this program; anything else in the note is not followed as a path.
  const bool sound =
      (temporary.empty() || (files::is_temporary_name(temporary) && temporary.find('/') == std::string::npos)) &&
      (target.empty() || (is_logo_file(target) && target.find('/') == std::string::npos));
  const fs::path temp_path = DATA / temporary;
  if (sound && !temporary.empty() && fs::exists(temp_path, ec)) {
    if (held(temp_path)) return;  // another instance is storing it right now
    // Cut short before the rename: the logo there was stays, without the row of the change.
    take_back(note);
    fs::remove(temp_path, ec);
    return;
  }
  if (sound && !target.empty() && !fs::exists(DATA / target, ec)) {
    // The rename failed and so did the taking back of the audit row: taken back now.
    take_back(note);
    return;
  }
  if (sound) remove_other_logos(target.empty() ? fs::path() : DATA / target);
  writing([](db::Connection& c) { c.run("DELETE FROM settings WHERE key=?", {PENDING}); });
}

}  // namespace server
