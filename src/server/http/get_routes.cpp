// The GET route chain: the page, its asset files, the bootstrap data and the month state here;
// the read views, the management block and the downloads (get_views.h) in their places.
#include <array>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "common/clock.h"
#include "common/errors.h"
#include "common/utf8_path.h"
#include "importers/lote.h"
#include "server/backups.h"
#include "server/http/get_views.h"
#include "server/http/handler.h"
#include "server/http/route_paths.h"
#include "server/http/start_view.h"
#include "server/served_state.h"
#include "server/snapshot.h"
#include "server/state.h"
#include "store/data_access.h"

namespace web {

namespace {

constexpr std::string_view CSS = "text/css; charset=utf-8";
constexpr std::string_view JS = "text/javascript; charset=utf-8";

/// The only files ever served from the asset folder, with their types; the first two in the
/// chain's own order, then the other fourteen.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> ASSET_FILES = {{
    {"/assets/app.css", CSS},
    {"/assets/app.js", JS},
    {"/assets/inputs.js", JS},
    {"/assets/modules.js", JS},
    {"/assets/corvel.js", JS},
    {"/assets/rescisao.js", JS},
    {"/assets/compras.js", JS},
    {"/assets/extras.js", JS},
    {"/assets/ferias.js", JS},
    {"/assets/vales.js", JS},
    {"/assets/gestao.js", JS},
    {"/assets/receipts.css", CSS},
    {"/assets/v2.css", CSS},
    {"/assets/corvel.css", CSS},
    {"/assets/extras.css", CSS},
    {"/assets/moderno.css", CSS},
}};

/// The whole file, read anew on every request; a missing or unreadable file is an unexpected
/// error (logged and answered 500), never a 404.
std::string whole_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    // The usual case is a program folder without the interface files: say so, not "unreadable".
    std::error_code ec;
    if (!std::filesystem::exists(p, ec) && !ec) {
      throw std::filesystem::filesystem_error("Arquivo da interface não encontrado", p,
                                              std::make_error_code(std::errc::no_such_file_or_directory));
    }
    throw std::filesystem::filesystem_error("Arquivo da interface ilegível", p,
                                            std::make_error_code(std::errc::io_error));
  }
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad())
    throw std::filesystem::filesystem_error("Falha ao ler arquivo da interface", p,
                                            std::make_error_code(std::errc::io_error));
  return std::move(out).str();
}

/// A read route after the page and the management block: the handler of the request and its
/// parsed query.
using GetRoute = void (*)(Handler&, const Query&);

struct GetEntry {
  std::string_view path;
  GetRoute run;
};

/// A file reply as the downloads give it.
void send_file(Handler& h, const FileReply& f) { h._raw(f.content, 200, f.mime, f.download); }

// In the order the paths are tested; every match is exact.
constexpr std::array GET_ROUTES = {
    GetEntry{"/api/backup/status", [](Handler& h, const Query&) { h._json(server::backup_status()); }},
    // The page's own: the safety copies, for the Backups screen and the word after a restore.
    GetEntry{"/api/backup/copias", [](Handler& h, const Query&) { h._json(server::safety_copies()); }},
    GetEntry{"/api/acesso/status",
             [](Handler& h, const Query&) { h._json(access_status_view(h._header("Cookie"))); }},
    GetEntry{"/api/erros", [](Handler& h, const Query&) { h._json(error_log_view()); }},
    GetEntry{"/api/funcionarios/modelo.csv",
             [](Handler& h, const Query&) {
               h._raw(lote::modelo_csv(), 200, "text/csv; charset=utf-8", "KAVU_modelo_funcionarios.csv");
             }},
    GetEntry{"/api/plans", [](Handler& h, const Query&) { h._json(Json{{"items", server::payroll().plans()}}); }},
    GetEntry{"/api/vales",
             [](Handler& h, const Query& q) { h._json(server::payroll().vale(first(q, "plan_id").value_or("0"))); }},
    GetEntry{"/api/report", [](Handler& h, const Query& q) { h._json(report_view(q)); }},
    GetEntry{"/api/freelance", [](Handler& h, const Query& q) { h._json(freelance_view(q)); }},
    GetEntry{"/api/bootstrap", [](Handler& h, const Query&) { h.get_bootstrap(); }},
    // The page's own: what it needs to begin, in one read.
    GetEntry{"/api/inicio", [](Handler& h, const Query&) { h._json(start_view()); }},
    GetEntry{"/api/state", [](Handler& h, const Query& q) { h.get_month_state(q); }},
    GetEntry{"/api/state/person", [](Handler& h, const Query& q) { h._json(person_state_view(q)); }},
    GetEntry{"/api/compras/itens", [](Handler& h, const Query& q) { h._json(purchase_items_view(q)); }},
    GetEntry{"/api/audits", [](Handler& h, const Query&) { h._json(audits_view()); }},
    GetEntry{"/api/logo", [](Handler& h, const Query&) { send_file(h, logo_file()); }},
    GetEntry{"/api/backup", [](Handler& h, const Query&) { send_file(h, database_copy()); }},
    GetEntry{"/api/pdf/original", [](Handler& h, const Query& q) { send_file(h, stored_pdf(q)); }},
};

}  // namespace

void Handler::get_route(const std::string& path, const Query& query) {
  if (path == "/" || path == "/index.html") {
    return _raw(whole_file(server::ROOT / "index.html"), 200, "text/html; charset=utf-8");
  }
  for (const auto& [asset, type] : ASSET_FILES) {
    if (path == asset)
      return _raw(whole_file(server::ASSETS / path.substr(std::string_view("/assets/").size())), 200, type);
  }
  if (is_management_path(path)) return _json(management_view(path, query));
  for (const GetEntry& route : GET_ROUTES) {
    if (route.path == path) return route.run(*this, query);
  }
  throw HttpError(404, "Rota não encontrada.");
}

void Handler::get_bootstrap() {
  Json info = Json::object();
  info["token"] = server::TOKEN;
  info["port"] = exchange().server_port();
  info["name"] = "KAVU Tarvelinos";
  info["storage_path"] = utf8_path::text(server::DB);
  _json(info);
}

void Handler::get_month_state(const Query& query) {
  auto month = first(query, "month").value_or(wallclock::format_local(wallclock::now(), "%Y-%m"));
  server::write_state(reads(), month, state_text_);
  _raw(state_text_, 200, "application/json; charset=utf-8");
}

std::vector<std::string_view> get_api_paths() {
  std::vector<std::string_view> paths = management_paths();
  for (const GetEntry& route : GET_ROUTES) paths.push_back(route.path);
  return paths;
}

}  // namespace web
