// The API's written description against the dispatch: every route served is written down, and
// nothing is written down that is not served.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "server/http/route_paths.h"
#include "support/temp_dir.h"

namespace {

using Route = std::pair<std::string, std::string>;  // method, path

/// The first two cells of every table row whose first cell is a method: a row such as
/// "| POST | `/api/month` | ..." gives ("POST", "/api/month"). Counts rows, so a route written
/// twice shows.
std::map<Route, int> documented_routes(const std::string& text) {
  std::map<Route, int> routes;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("| ")) continue;
    const auto cell = [&](std::size_t from, std::size_t& next) {
      const auto bar = line.find(" | ", from);
      next = bar == std::string::npos ? line.size() : bar + 3;
      return line.substr(from, (bar == std::string::npos ? line.size() : bar) - from);
    };
    std::size_t next = 0;
    const std::string method = cell(2, next);
    if (method != "GET" && method != "POST" && method != "PUT" && method != "DELETE") continue;
    std::string path = cell(next, next);
    if (path.size() >= 2 && path.front() == '`' && path.back() == '`') path = path.substr(1, path.size() - 2);
    ++routes[{method, path}];
  }
  return routes;
}

std::set<Route> served_routes() {
  std::set<Route> routes;
  for (auto p : web::get_api_paths()) routes.emplace("GET", std::string(p));
  for (auto p : web::post_paths()) routes.emplace("POST", std::string(p));
  for (const auto& p : web::put_paths()) routes.emplace("PUT", p);
  for (auto p : web::delete_paths()) routes.emplace("DELETE", std::string(p));
  return routes;
}

TEST(ApiDoc, WritesDownEveryServedRouteOnceAndNoOther) {
  const std::map<Route, int> documented = documented_routes(testsupport::read_file(KAVU_API_DOC));
  const std::set<Route> served = served_routes();

  for (const Route& r : served) {
    const auto row = documented.find(r);
    if (row == documented.end()) {
      ADD_FAILURE() << "served but not written down: " << r.first << " " << r.second;
    } else {
      EXPECT_EQ(row->second, 1) << "written down twice: " << r.first << " " << r.second;
    }
  }
  for (const auto& [r, count] : documented) {
    EXPECT_TRUE(served.contains(r)) << "written down but not served: " << r.first << " " << r.second;
  }
  // The page and its asset files are no part of the API.
  for (const Route& r : served) EXPECT_TRUE(r.second.starts_with("/api/")) << r.second;
}

TEST(ApiDoc, ReadsTheRowsOfItsTables) {
  // The reader itself: a row counts only with a method in its first cell and a path in its second.
  const auto rows = documented_routes(
      "| method | path | body |\n|---|---|---|\n| GET | `/api/state` | `month` |\n"
      "| POST | `/api/month` | `{\"month\"}` |\n| PATCH | `/api/x` | |\ntext | GET | `/api/y` |\n"
      "| GET | `/api/state` | again |\n");
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.at({"GET", "/api/state"}), 2);
  EXPECT_EQ(rows.at({"POST", "/api/month"}), 1);
}

}  // namespace
