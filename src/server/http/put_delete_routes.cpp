// The one PUT route (an employee's registration data) and the one DELETE route (the logo).
#include <filesystem>
#include <mutex>

#include "common/errors.h"
#include "payroll/data_access.h"
#include "server/backup_files.h"
#include "server/http/handler.h"
#include "server/logo.h"
#include "server/state.h"

namespace web {

namespace {

constexpr std::string_view EMPLOYEES = "/api/employees/";

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

/// The identifier the digits write; one too large for 64 bits names no employee.
std::int64_t employee_id(std::string_view digits) {
  std::int64_t id = 0;
  for (char ch : digits) {
    if (id > (std::numeric_limits<std::int64_t>::max() - (ch - '0')) / 10) {
      throw ValidationError("Funcionário não encontrado.");
    }
    id = id * 10 + (ch - '0');
  }
  return id;
}

}  // namespace

void Handler::put_route(const std::string& path, const Query&) {
  std::string_view rest = std::string_view(path).substr(std::min(path.size(), EMPLOYEES.size()));
  if (!path.starts_with(EMPLOYEES) || !all_digits(rest)) throw HttpError(404, "Rota não encontrada.");
  Payroll pr = server::payroll();
  Json body = _payload();
  _json(pr.save_employee(body, Json(employee_id(rest))));
}

void Handler::delete_route(const std::string& path, const Query&) {
  if (path != "/api/logo") throw HttpError(404, "Rota não encontrada.");
  {
    std::lock_guard lock(server::MUTEX);
    server::remove_files(server::files_named(server::DATA, server::is_logo_file));
    server::database([](db::Connection& c) { server::audit(c, "Logo removida", "Retirada a logo personalizada."); });
  }
  Json ok = Json::object();
  ok["ok"] = true;
  _json(ok);
}

}  // namespace web
