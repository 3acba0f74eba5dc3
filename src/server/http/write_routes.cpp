// The write API's entry point: every POST path, tested in one fixed order against a table of
// exact paths. The request path is compared as received (never decoded or folded), so
// "/api/plans/" or "/API/PLANS" is no route at all.
#include <array>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "server/http/import_routes.h"
#include "server/http/route_paths.h"
#include "server/http/write_routes.h"
#include "server/rubric_editing.h"
#include "server/settings.h"
#include "store/data_access.h"

namespace web {

namespace {

using BookOperation = Json (Payroll::*)(const Json&) const;
using ShellOperation = Json (*)(const Json&);

// The body is read before the book is built: a refused body touches no database.

/// An operation of the payroll book given the whole request object.
template <BookOperation op>
void book_operation(Handler& h, const Query&) {
  Json body = h._payload();
  Payroll book = server::payroll();
  h._json((book.*op)(body));
}

/// An operation of the payroll book given the request's `month` only (null when absent, which
/// the operation refuses as an invalid month).
template <BookOperation op>
void month_operation(Handler& h, const Query&) {
  Json body = h._payload();
  Payroll book = server::payroll();
  h._json((book.*op)(json_util::get(body, "month")));
}

/// An operation of the application shell given the whole request object.
template <ShellOperation op>
void shell_operation(Handler& h, const Query&) {
  h._json(op(h._payload()));
}

struct PostEntry {
  std::string_view path;
  PostRoute run;
};

// In the order the paths are tested. The places of the routes that are not served yet are
// marked where they go; each is one more row.
constexpr std::array POST_ROUTES = {
    PostEntry{"/api/rubricas", shell_operation<&server::salvar_rubrica>},
    // Operations whose whole work is one call with the request object.
    PostEntry{"/api/prepare-month", month_operation<&Payroll::prepare>},
    PostEntry{"/api/freelance/days", book_operation<&Payroll::save_days>},
    PostEntry{"/api/plans", book_operation<&Payroll::create_plan>},
    PostEntry{"/api/plans/cancel", book_operation<&Payroll::cancel_plan>},
    PostEntry{"/api/plans/release", book_operation<&Payroll::release_item>},
    PostEntry{"/api/absences", book_operation<&Payroll::add_absence>},
    PostEntry{"/api/absences/remove", book_operation<&Payroll::remove_absence>},
    PostEntry{"/api/employees/archive", book_operation<&Payroll::archive>},
    PostEntry{"/api/desligamentos", book_operation<&Payroll::desligar>},
    PostEntry{"/api/desligamentos/cancelar", book_operation<&Payroll::cancelar_desligamento>},
    PostEntry{"/api/rescisoes", book_operation<&Payroll::salvar_rescisao>},
    PostEntry{"/api/ferias", book_operation<&Payroll::registrar_ferias>},
    PostEntry{"/api/vales/operacao", book_operation<&Payroll::operar_vale>},
    PostEntry{"/api/ferias/valores", book_operation<&Payroll::salvar_ferias>},
    PostEntry{"/api/ferias/cancelar", book_operation<&Payroll::cancelar_ferias>},
    PostEntry{"/api/ferias/base", shell_operation<&server::salvar_base_ferias>},
    PostEntry{"/api/ferias/anteriores", book_operation<&Payroll::ferias_anteriores>},
    PostEntry{"/api/employees/unarchive", book_operation<&Payroll::unarchive>},
    PostEntry{"/api/month/close", month_operation<&Payroll::close>},
    PostEntry{"/api/month/reopen", month_operation<&Payroll::reopen>},
    // Routes with handling of their own.
    PostEntry{"/api/month", post_month},
    PostEntry{"/api/employees", post_employees},
    PostEntry{"/api/entries/bulk", post_entries_bulk},
    PostEntry{"/api/settings", post_settings},
    PostEntry{"/api/logo", post_logo},
    PostEntry{"/api/pdf/preview", post_pdf_preview},
    PostEntry{"/api/acesso/entrar", post_acesso_entrar},
    PostEntry{"/api/acesso/recuperar", post_acesso_recuperar},
    PostEntry{"/api/backup/agora", post_backup_agora},
    PostEntry{"/api/backup/config", post_backup_config},
    PostEntry{"/api/acesso/definir", post_acesso_definir},
    PostEntry{"/api/acesso/remover", post_acesso_remover},
    PostEntry{"/api/acesso/bloquear", post_acesso_bloquear},
    PostEntry{"/api/erros/tela", post_erros_tela},
    PostEntry{"/api/erros/config", post_erros_config},
    PostEntry{"/api/erros/enviar", post_erros_enviar},
    PostEntry{"/api/funcionarios/lote/preview", post_lote_preview},
    PostEntry{"/api/funcionarios/lote/commit", post_lote_commit},
    PostEntry{"/api/compras/preview", post_compras_preview},
    PostEntry{"/api/compras/commit", post_compras_commit},
    PostEntry{"/api/pdf/commit", post_pdf_commit},
    PostEntry{"/api/restore", post_restore},
    // The page's own routes, beyond those above.
    PostEntry{"/api/entries/checked", post_entries_checked},
    PostEntry{"/api/plans/release/undo", post_plans_release_undo},
};

}  // namespace

Json ok_reply() {
  Json ok = Json::object();
  ok["ok"] = true;
  return ok;
}

Json sent_or(const Json& body, std::string_view key, const Json& fallback) {
  return json_util::has(body, key) ? json_util::get(body, key) : fallback;
}

std::vector<std::string_view> post_paths() {
  std::vector<std::string_view> paths;
  for (const PostEntry& route : POST_ROUTES) paths.push_back(route.path);
  return paths;
}

void Handler::post_route(const std::string& path, const Query& query) {
  for (const PostEntry& route : POST_ROUTES) {
    if (route.path == path) return route.run(*this, query);
  }
  // The body of an unknown path is never read.
  throw HttpError(404, "Rota não encontrada.");
}

}  // namespace web
