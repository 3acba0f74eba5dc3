#pragma once
// A small HTTP server of the test's own on 127.0.0.1 (port chosen by the system): it records
// every request and answers each with a fixed status, so that outgoing requests can be checked
// without leaving the machine.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

class LoopbackHttpServer {
 public:
  struct Request {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    /// The value of the first header of that name (case-insensitive), or "" when absent.
    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const;
  };

  /// Answers every request with `status` and the extra header lines in `extra_headers`
  /// ("Name: value"); `on_request` runs before the reply is written.
  explicit LoopbackHttpServer(int status, std::vector<std::string> extra_headers = {},
                              std::function<void(const Request&)> on_request = {});
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  /// "http://127.0.0.1:<port>".
  std::string url() const;
  int port() const { return port_; }
  std::vector<Request> requests() const;

 private:
  void serve();
  void handle(int fd);

  int status_;
  std::vector<std::string> extra_headers_;
  std::function<void(const Request&)> on_request_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  std::thread thread_;
};

/// A loopback port on which nothing listens (taken from the system, then released).
int closed_loopback_port();

}  // namespace testsupport
