#pragma once
// The HTTP/1.1 server layer: listens on 127.0.0.1 at a port the system chooses and serves each
// accepted connection on a thread of its own, request after request (keep-alive), through one
// RequestHandler per connection.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "server/http/exchange.h"

namespace web {

/// Every limit of the server layer. The time limits are here so that tests can set them short.
struct ServerOptions {
  /// How long a connection may stay silent (between requests, or inside one) before it is closed.
  std::chrono::milliseconds idle_timeout{std::chrono::seconds(120)};
  /// From the first byte of a request, how long its head and body may take to arrive, as a
  /// whole; a client that sends slower is closed at it, however often it sends a byte.
  std::chrono::milliseconds request_deadline{std::chrono::seconds(60)};
  /// The serve loop wakes at least this often.
  std::chrono::milliseconds poll_interval{500};
  /// Largest request head (request line and header fields) in bytes.
  std::size_t header_limit = 65536;
  /// A declared body that the route left unread is read and dropped up to this size before the
  /// next request; a larger one closes the connection instead.
  std::size_t drain_limit = 1000000;
  /// Connections open at once (lowered when the open-file limit leaves less room). A connection
  /// past it closes the one that has waited longest between requests, or is refused with 503
  /// when every open connection is inside a request.
  std::size_t max_connections = 512;
};

using HandlerFactory = std::function<std::unique_ptr<RequestHandler>()>;

class Server {
 public:
  /// Binds 127.0.0.1 with port 0 and listens. Throws when the socket cannot be set up.
  explicit Server(HandlerFactory factory, ServerOptions options = {});
  /// Closes the listening socket, shuts the open connections down and waits (briefly) for their
  /// threads.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  /// The port the system chose.
  unsigned short port() const;

  /// Accepts connections until stop(); each is served on a detached thread of its own.
  void serve_forever();

  /// Ends serve_forever at once; callable from any thread and from a signal handler.
  void stop() noexcept;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace web
