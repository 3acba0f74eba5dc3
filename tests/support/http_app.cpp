/*
 * Serves the application's handler on a thread of the test process and builds the requests sent to
 * it. SetUp sets the paths, lets AccessTest prepare, notes the newest audit id and only then
 * starts the server; TearDown goes the opposite way. call sends what request builds over a fresh
 * connection, and audit_actions reads the rows after the noted id.
 */
#include "support/http_app.h"

#include <boost/beast/core/string.hpp>

#include "acesso/sessions.h"
#include "common/json_text.h"
#include "server/paths.h"
#include "server/state.h"

namespace testsupport {

void HttpAppTest::SetUp() {
  root = dir.path() / "app";
  data = dir.path() / "data";
  std::filesystem::create_directories(root / "assets");
  server::set_paths(root, data);
  AccessTest::SetUp();
  audits_at_start_ = connect().int_value("SELECT MAX(id) FROM audits").value_or(0);
  // The lambda calls the virtual make_handler each time, so a subclass's override is used. It
  // holds this, so the server must not outlive the fixture.
  server_ = std::make_unique<ServerThread>([this]() -> std::unique_ptr<web::RequestHandler> { return make_handler(); });
}

void HttpAppTest::TearDown() {
  // Destroying the server joins its thread, so it no longer serves while the base class takes its
  // state down.
  server_.reset();
  AccessTest::TearDown();
}

HttpRequest HttpAppTest::request(const std::string& method, const std::string& target, const std::string& body,
                                 const Headers& headers) const {
  HttpRequest r;
  r.method = method;
  r.target = target;
  r.body = body;
  auto named = [&](std::string_view name) {
    for (const auto& h : headers) {
      if (boost::beast::iequals(h.first, boost::beast::string_view(name.data(), name.size()))) return true;
    }
    return false;
  };
  // A default is added only when the caller did not name that header, so a test can send a wrong
  // key without sending two.
  if (method != "GET" && !named("X-Local-Key")) r.headers.emplace_back("X-Local-Key", server::TOKEN);
  if (!body.empty() && !named("Content-Type")) r.headers.emplace_back("Content-Type", "application/json");
  for (const auto& h : headers) {
    // Host goes into its own field because LoopbackClient::format writes that line itself; left
    // among the headers it would be sent twice.
    if (boost::beast::iequals(h.first, "Host")) {
      r.host = h.second;
    } else {
      r.headers.push_back(h);
    }
  }
  return r;
}

HttpReply HttpAppTest::call(const std::string& method, const std::string& target, const std::string& body,
                            const Headers& headers) {
  LoopbackClient client(port(), reply_wait);
  return client.request(request(method, target, body, headers));
}

HttpReply HttpAppTest::post(const std::string& target, const Json& body, const Headers& headers) {
  return call("POST", target, json_text::dumps(body), headers);
}

std::vector<std::string> HttpAppTest::audit_actions() {
  std::vector<std::string> out;
  for (const Json& row : connect().rows("SELECT action FROM audits WHERE id>? ORDER BY id", {audits_at_start_}))
    out.push_back(row["action"]);
  return out;
}

std::string HttpAppTest::lock_with_password() {
  store_record(FAST_RECORD);
  return std::string(acesso::COOKIE) + "=" + acesso::_nova_sessao();
}

}  // namespace testsupport
