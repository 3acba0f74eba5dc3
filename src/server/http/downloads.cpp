// File downloads: the company logo, a copy of the live database and a stored payroll PDF.
#include <algorithm>
#include <array>
#include <stdexcept>

#include "common/clock.h"
#include "common/errors.h"
#include "payroll/rows.h"
#include "payroll/validation.h"
#include "server/backup_files.h"
#include "server/file_access.h"
#include "server/http/get_views.h"
#include "server/served_state.h"
#include "server/state.h"
#include "store/data_access.h"

namespace web {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> LOGO_TYPES = {{
    {".png", "image/png"},
    {".jpeg", "image/jpeg"},
    {".webp", "image/webp"},
}};

/// A name the PDF import could have written: ASCII letters, digits, ".", "_" and "-", not
/// beginning with a dot, ending in ".pdf". Separators, drive letters and stream names (":")
/// have no place in it.
bool plain_pdf_name(std::string_view name) {
  constexpr std::string_view EXT = ".pdf";
  if (name.size() <= EXT.size() || !name.ends_with(EXT) || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '.' ||
           ch == '_' || ch == '-';
  });
}

/// What follows the last slash or backslash of a stored name.
std::string_view last_component(std::string_view stored) {
  auto cut = stored.find_last_of("/\\");
  return cut == std::string_view::npos ? stored : stored.substr(cut + 1);
}

}  // namespace

FileReply logo_file() {
  auto path = server::get_logo_path();
  std::optional<std::string> content;
  if (path) content = server::read_regular_file(*path);
  // Removed or replaced by a link between the look and the read: as if it had never been there.
  if (!content) throw HttpError(404, "Logo ainda não cadastrada.");
  std::string mime;
  for (const auto& [ext, type] : LOGO_TYPES) {
    if (path->extension() == ext) mime = type;
  }
  return {std::move(*content), mime, ""};
}

FileReply database_copy() {
  std::optional<std::string> content;
  {
    server::TempFolder folder;
    const auto target = folder.path() / "backup.sqlite3";
    server::copy_live_database(target);
    content = server::read_regular_file(target);
  }
  if (!content) throw std::runtime_error("database copy vanished before it was read");
  return {std::move(*content), "application/octet-stream",
          "KAVU_BACKUP_" + wallclock::format_local(wallclock::now(), "%Y-%m-%d") + ".sqlite3"};
}

FileReply stored_pdf(const Query& query) {
  auto id = whole_number(first(query, "id").value_or("0"));
  if (!id) throw HttpError(400, "Identificador inválido.");
  auto row = server::database(
      [&](db::Connection& c) { return c.row("SELECT stored_pdf, competence FROM imports WHERE id=?", {*id}); });
  if (!row) throw HttpError(404, "PDF original não encontrado.");

  // Only a plain name directly in the PDF folder, never through a link: whatever a restored
  // database holds, no other file can be reached.
  const std::string_view name = last_component(payroll::row_text(*row, "stored_pdf"));
  std::optional<std::string> content;
  if (plain_pdf_name(name)) content = server::read_regular_file(server::PDF_DIR / name);
  if (!content) throw HttpError(404, "PDF original não encontrado no disco.");

  // The download name comes only from a valid month, so no header can carry what a stored text holds.
  const std::string_view month = payroll::row_text(*row, "competence");
  std::string download = payroll::is_month(month) ? "folha_" + std::string(month) + ".pdf" : "folha.pdf";
  return {std::move(*content), "application/pdf", std::move(download)};
}

}  // namespace web
