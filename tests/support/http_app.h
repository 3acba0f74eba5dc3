#pragma once
// The real request handler served on 127.0.0.1 in the test process, over a ready database in a
// temporary data folder, with an application folder of its own for the page and its assets.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/http/handler.h"
#include "support/access.h"
#include "support/loopback_http.h"

namespace testsupport {

using Headers = std::vector<std::pair<std::string, std::string>>;

class HttpAppTest : public AccessTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// The handler for each connection; a test may serve a subclass with routes of its own.
  virtual std::unique_ptr<web::Handler> make_handler() { return std::make_unique<web::Handler>(); }

  unsigned short port() const { return server_->port(); }
  /// A request as the interface sends it: Host, and for other methods than GET the local key
  /// and, with a body, the JSON content type (each replaced when `headers` names it).
  HttpRequest request(const std::string& method, const std::string& target, const std::string& body = "",
                      const Headers& headers = {}) const;
  /// One request on a connection of its own.
  HttpReply call(const std::string& method, const std::string& target, const std::string& body = "",
                 const Headers& headers = {});
  HttpReply get(const std::string& target, const Headers& headers = {}) { return call("GET", target, "", headers); }
  /// A POST of `body` as JSON text, on a connection of its own.
  HttpReply post(const std::string& target, const Json& body, const Headers& headers = {});

  /// The actions of the audit rows written since the schema was made ready, oldest first.
  std::vector<std::string> audit_actions();

  /// Stores an access password and returns a Cookie header value with a live session.
  std::string lock_with_password();

  /// How long call() and post() wait for a reply; suites whose requests hash passwords or carry
  /// thousands of items raise it, so that a loaded machine does not fail them.
  std::chrono::milliseconds reply_wait{std::chrono::seconds(10)};

  std::filesystem::path root;  // application folder: index.html and assets/
  std::filesystem::path data;  // data folder

 private:
  std::unique_ptr<ServerThread> server_;
  std::int64_t audits_at_start_ = 0;
};

}  // namespace testsupport
