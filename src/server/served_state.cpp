#include "server/served_state.h"

#include <sqlite3.h>

#include "payroll/validation.h"
#include "platform/files.h"
#include "server/state.h"
#include "server/state_cache.h"
#include "store/data_access.h"

namespace server {

std::optional<std::filesystem::path> get_logo_path() {
  for (const char* name : {"logo.png", "logo.jpeg", "logo.webp"}) {
    auto p = DATA / name;
    // A link is not the logo, wherever it points: the download would refuse it. Asked of the
    // platform as well: on Windows MinGW's standard library does not tell a link from a file.
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(p, ec)) && !platform::is_link(p)) return p;
  }
  return std::nullopt;
}

Json get_state(const std::string& month) {
  Json state = payroll().get_state(month);
  state["has_logo"] = get_logo_path().has_value();
  return state;
}

void write_state(db::Connection& reads, const std::string& month, std::string& out) {
  out.clear();
  const std::string m = payroll::month(Json(month));  // refused before anything is looked at
  const bool has_logo = get_logo_path().has_value();
  // The month's own reads wait as long as a book's read scope does.
  sqlite3_busy_timeout(reads.raw().getHandle(), 20000);
  // The catalogue, the version and every read of the month in one read transaction: no commit
  // lands between them, so the document shows one version of the database and is kept under it.
  const db::ReadTransaction one_version(reads);
  const Payroll book(DB, rubricas(reads), MUTEX);
  StateCache& cache = state_cache();
  // The state is a function of the database, the month and the logo flag alone (it reads no
  // clock), so text computed at the same version of the database is the text of now.
  const auto version = cache.version(DB);
  if (version) {
    if (auto kept = cache.find(m, *version, has_logo)) {
      out.append(*kept);
      return;
    }
  }
  Json additions = Json::object();
  additions["has_logo"] = has_logo;
  book.write_state(reads, m, out, additions);
  // The version cannot have moved while the transaction holds its shared lock; compared again
  // all the same, since a copy laid over the file in place (a restore) takes no such lock.
  if (version && cache.version(DB) == version) cache.store(m, *version, has_logo, out);
}

}  // namespace server
