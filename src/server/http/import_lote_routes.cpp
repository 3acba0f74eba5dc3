// The employee sheet import: a preview of the sheet's lines classified against the stored
// registrations, kept until a commit creates the new ones one by one. The batch never changes
// an employee who exists; each creation is a transaction of its own, and the lines refused one
// by one are answered rather than stopping the batch.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/errors.h"
#include "importers/lote.h"
#include "payroll/rows.h"
#include "server/http/import_routes.h"
#include "server/snapshot.h"
#include "server/state.h"
#include "store/data_access.h"

namespace web {

namespace {

const std::string EXPIRED = "Prévia expirou. Carregue a planilha novamente.";
constexpr std::size_t MAX_PLANILHA = 3145728;

/// The record that creates the employee of a sheet line: its values unchanged, active.
Json employee_input(const Json& line) {
  Json input = Json::object();
  for (const char* key : {"reg", "full_name", "short_name", "contract", "sector", "job_title", "daily_cents", "hired_on"})
    input[key] = json_util::get(line, key);
  input["active"] = true;
  return input;
}

// Guarded by a lock of its own: a test sets it on its thread, a connection's thread reads it.
std::mutex BETWEEN_LINES_GUARD;
std::function<void(std::int64_t)> BETWEEN_LINES;

std::function<void(std::int64_t)> between_lines_hook() {
  std::lock_guard<std::mutex> lock(BETWEEN_LINES_GUARD);
  return BETWEEN_LINES;
}

}  // namespace

void set_lote_between_lines_for_tests(std::function<void(std::int64_t done)> hook) {
  std::lock_guard<std::mutex> lock(BETWEEN_LINES_GUARD);
  BETWEEN_LINES = std::move(hook);
}

void post_lote_preview(Handler& h, const Query&) {
  const std::string raw = h._read(MAX_PLANILHA);
  // Every registration counts, archived and inactive employees' included.
  const std::vector<std::string> stored = server::database([](db::Connection& c) {
    std::vector<std::string> regs;
    for (const Json& row : c.rows("SELECT reg FROM employees")) regs.emplace_back(payroll::row_text(row, "reg"));
    return regs;
  });
  Json lines = lote::ler(raw, stored);

  std::int64_t novos = 0, existentes = 0, erros = 0;
  for (const Json& line : lines) {
    const std::string_view status = payroll::row_text(line, "status");
    novos += status == "novo" ? 1 : 0;
    existentes += status == "existe" ? 1 : 0;
    erros += status == "erro" ? 1 : 0;
  }
  Json reply = Json::object();
  reply["preview_id"] = server::LOTE_PREVIEWS.add(lines);
  reply["linhas"] = std::move(lines);
  reply["novos"] = novos;
  reply["existentes"] = existentes;
  reply["erros"] = erros;
  h._json(reply);
}

void post_lote_commit(Handler& h, const Query&) {
  const Json body = h._payload();
  std::shared_ptr<const Json> entry;
  std::uint64_t restores = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(server::MUTEX);
    entry = pending_preview(server::LOTE_PREVIEWS, body, EXPIRED);
    restores = server::RESTAURACOES;
  }
  std::vector<const Json*> news;
  for (const Json& line : *entry) {
    if (payroll::row_text(line, "status") == "novo") news.push_back(&line);
  }
  if (news.empty()) throw HttpError(400, "Nenhum funcionário novo para cadastrar.");

  server::snapshot("antes_lote_funcionarios");
  const std::function<void(std::int64_t)> between_lines = between_lines_hook();
  std::int64_t criados = 0;
  std::int64_t done = 0;
  Json falhas = Json::array();
  for (const Json* line : news) {
    if (done > 0 && between_lines) between_lines(done);
    ++done;
    // A new book per line, each save under the lock and in a transaction of its own, so other
    // requests may write between two lines.
    std::lock_guard<std::recursive_mutex> lock(server::MUTEX);
    // A restore between two lines took away the employees saved so far with the database they
    // were saved in; the rest must not land in the restored one, so the batch ends as expired.
    if (server::RESTAURACOES != restores) throw HttpError(410, EXPIRED);
    try {
      server::payroll().save_employee(employee_input(*line));
      ++criados;
    } catch (const ValidationError& refused) {
      Json failure = Json::object();
      failure["linha"] = json_util::get(*line, "linha");
      failure["motivo"] = refused.what();
      falhas.push_back(std::move(failure));
    }
  }
  server::LOTE_PREVIEWS.erase(json_util::get(body, "preview_id").get<std::string>());
  Json reply = Json::object();
  reply["ok"] = true;
  reply["criados"] = criados;
  reply["falhas"] = std::move(falhas);
  h._json(reply);
}

}  // namespace web
