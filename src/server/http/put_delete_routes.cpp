// The one PUT route (an employee's registration data) and the one DELETE route (the logo).
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "common/errors.h"
#include "server/backup_files.h"
#include "server/http/handler.h"
#include "server/http/route_paths.h"
#include "server/logo.h"
#include "server/state.h"
#include "store/data_access.h"

namespace web {

namespace {

constexpr std::string_view EMPLOYEES = "/api/employees/";
constexpr std::string_view LOGO = "/api/logo";

// Empty text fails, so the bare prefix without an id is answered as an unknown route.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

/// The identifier the digits write; one too large for 64 bits names no employee.
std::int64_t employee_id(std::string_view digits) {
  std::int64_t id = 0;
  for (char ch : digits) {
    // Tested before multiplying, so the sum cannot overflow: after 922337203685477580 a final 7
    // still fits, but an 8 is refused.
    if (id > (std::numeric_limits<std::int64_t>::max() - (ch - '0')) / 10) {
      throw ValidationError("Funcionário não encontrado.");
    }
    id = id * 10 + (ch - '0');
  }
  return id;
}

}  // namespace

std::vector<std::string> put_paths() { return {std::string(EMPLOYEES) + "{id}"}; }

std::vector<std::string_view> delete_paths() { return {LOGO}; }

void Handler::put_route(const std::string& path, const Query&) {
  // The min keeps substr from throwing on a path shorter than the prefix. The rest means something
  // only once the prefix test below has passed.
  std::string_view rest = std::string_view(path).substr(std::min(path.size(), EMPLOYEES.size()));
  if (!path.starts_with(EMPLOYEES) || !all_digits(rest)) throw HttpError(404, "Rota não encontrada.");
  Payroll pr = server::payroll();
  Json body = _payload();
  // The id comes from the path and is passed beside the body; post_employees passes none, which
  // makes a new employee.
  _json(pr.save_employee(body, Json(employee_id(rest))));
}

void Handler::delete_route(const std::string& path, const Query&) {
  // The whole path is compared, so a trailing slash gives 404.
  if (path != LOGO) throw HttpError(404, "Rota não encontrada.");
  server::remove_logo();
  Json ok = Json::object();
  ok["ok"] = true;
  _json(ok);
}

}  // namespace web
