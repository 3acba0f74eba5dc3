#pragma once
// A loopback HTTP/1.1 client for tests: raw bytes out (so that tests can send what a browser
// never would: pipelined requests, short bodies, bad headers), replies parsed back in order.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/json.h"
#include "server/http/listener.h"

namespace testsupport {

struct HttpReply {
  int status = 0;
  std::string reason;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;

  /// The first field of that name, without regard to case.
  std::optional<std::string> header(std::string_view name) const;
  /// Every field name in order (to check the header set and its order).
  std::vector<std::string> header_names() const;
  /// The body as JSON (fails the test when it is not).
  Json json() const;
  /// The `error` text of a failure reply.
  std::string error() const;
};

/// One request to build: the Host header is "127.0.0.1:PORT" unless `host` says otherwise
/// (nullopt sends none); `Content-Length` is added for a body unless a header already gives one.
struct HttpRequest {
  std::string method = "GET";
  std::string target = "/";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::optional<std::optional<std::string>> host;  // unset: the default; set to nullopt: no Host
};

class LoopbackClient {
 public:
  /// Connects to 127.0.0.1:`port`; every wait of the client is bounded by `timeout`.
  explicit LoopbackClient(unsigned short port, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  ~LoopbackClient();
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;

  unsigned short port() const { return port_; }

  /// The request's bytes as `send_request` writes them.
  std::string format(const HttpRequest& r) const;
  void send(std::string_view raw);
  void send_request(const HttpRequest& r) { send(format(r)); }
  /// Reads the next reply (a `100 Continue` counts as one); `head` for a reply to HEAD.
  HttpReply receive(bool head = false);
  /// Sends one request and reads its reply.
  HttpReply request(const HttpRequest& r);
  /// Whether the server has closed the connection (reads until end of stream, or gives up
  /// after `wait`; bytes that still arrive are dropped).
  bool closed_by_server(std::chrono::milliseconds wait = std::chrono::seconds(5));
  /// Whether anything (or the end of the stream) arrives within `wait`.
  bool readable_within(std::chrono::milliseconds wait);
  /// Ends the client's sending side (the server sees the end of the stream).
  void close_send();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  unsigned short port_;
};

/// A server layer serving on a thread of its own for the life of the object.
class ServerThread {
 public:
  explicit ServerThread(web::HandlerFactory factory, web::ServerOptions options = {});
  ~ServerThread();
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;
  unsigned short port() const { return server_.port(); }
  web::Server& server() { return server_; }

 private:
  web::Server server_;
  std::thread thread_;
};

/// One GET (or other body-less request) on a connection of its own.
HttpReply http_get(unsigned short port, const std::string& target,
                   std::vector<std::pair<std::string, std::string>> headers = {});

}  // namespace testsupport
