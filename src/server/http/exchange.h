#pragma once
// What the HTTP server layer hands the request handler: the current request as it arrived, its
// body on demand, and the way to write the one reply. Free of Beast so that the handler and the
// routes never see the transport.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

/// Writing to (or reading from) a client that has already closed its side; never answered.
class ClientGone : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The body ended (or stopped arriving) before its declared length.
class IncompleteBody : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// One request on one connection, as the server layer parsed it.
class Exchange {
 public:
  virtual ~Exchange() = default;

  /// The method exactly as sent ("GET", "POST", ...).
  virtual std::string_view method() const = 0;
  /// The request target exactly as sent on the request line, never percent-decoded.
  virtual std::string_view target() const = 0;
  /// The request line as the console shows it: method, target and protocol.
  virtual std::string request_line() const = 0;
  /// The first field of that name, looked up without regard to case; nullopt when absent.
  virtual std::optional<std::string> header(std::string_view name) const = 0;
  /// The client's IP address as text.
  virtual std::string client_address() const = 0;
  /// The port on which the server listens.
  virtual unsigned short server_port() const = 0;

  /// Whether the connection is closed after this request's reply.
  virtual bool will_close() const = 0;
  /// Closes the connection once the reply is out.
  virtual void set_close() = 0;

  /// Exactly `n` bytes of body (answering an `Expect: 100-continue` first). Throws
  /// IncompleteBody when fewer arrive before the client closes or the idle time-out passes.
  virtual std::string read_body(std::size_t n) = 0;

  /// Writes the status line, `Server`, `Date`, then `fields` in order and the blank line, in
  /// one write, and reports the reply on the console. Throws ClientGone when the client is gone.
  virtual void write_head(int status, const std::vector<std::pair<std::string, std::string>>& fields) = 0;
  /// Writes body bytes after the head. Throws ClientGone when the client is gone.
  virtual void write_body(std::string_view bytes) = 0;
  /// Whether the head of this request's reply has been written.
  virtual bool replied() const = 0;
};

/// The request handler base: one object per accepted connection, called for each of its
/// requests in turn with a method among GET, POST, PUT and DELETE.
class RequestHandler {
 public:
  virtual ~RequestHandler() = default;
  /// The first word of the `Server` header ("name/version"); the layer appends its own.
  virtual std::string_view server_version() const = 0;
  /// Answers one request; at most one reply through the exchange.
  virtual void handle(Exchange& x) = 0;
  /// One console line about a request from `client_address` (also for the replies that the
  /// server layer writes itself).
  virtual void log_message(std::string_view client_address, std::string_view message) = 0;
};

}  // namespace web
