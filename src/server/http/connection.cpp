// One connection of the server layer: reads requests with Beast's parser, refuses what it must
// refuse itself (malformed requests, methods other than GET, POST, PUT and DELETE), hands the
// rest to the connection's handler and keeps the connection open between requests.

#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/version.hpp>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <exception>
#include <limits>
#include <string>

#include "common/clock.h"
#include "platform/local_time.h"
#include "server/http/server_state.h"
#include "server/http/timed_stream.h"

namespace web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Parser = http::request_parser<http::string_body>;

namespace {

/// The `Date` header: the current time in the HTTP date form, in GMT.
std::string http_date() {
  static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t t = std::chrono::system_clock::to_time_t(wallclock::now());
  const std::tm tm = platform::utc_time(t);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday], tm.tm_mday, months[tm.tm_mon],
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

bool is_served_method(http::verb v) {
  return v == http::verb::get || v == http::verb::post || v == http::verb::put || v == http::verb::delete_;
}

/// Read failures that only mean the client went away (or stayed silent) between requests.
bool is_hang_up(const beast::error_code& ec) {
  return ec == http::error::end_of_stream || ec == http::error::partial_message || ec == beast::error::timeout ||
         ec == asio::error::connection_reset || ec == asio::error::eof || ec == asio::error::broken_pipe;
}

/// The state of one connection, shared by its loop and the exchange of its current request.
struct Connection {
  Connection(Server::State& st, tcp::socket& s)
      : state(st), socket(s), fd(s.native_handle()), stream(s, st.options.idle_timeout) {
    beast::error_code ec;
    auto endpoint = s.remote_endpoint(ec);
    client = ec ? std::string("-") : endpoint.address().to_string();
  }

  std::string server_header() const {
    return std::string(handler->server_version()) + " Beast/" + std::to_string(BOOST_BEAST_VERSION);
  }

  /// The layer's own reply for a request it refuses (no handler headers); the connection closes.
  void refuse(int status, std::string_view message, std::string_view logged, bool with_body) {
    http::response<http::string_body> res{static_cast<http::status>(status), 11};
    res.set(http::field::server, server_header());
    res.set(http::field::date, http_date());
    res.set(http::field::connection, "close");
    if (with_body) {
      res.set(http::field::content_type, "text/html; charset=utf-8");
      res.body() = "<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>Erro " +
                   std::to_string(status) + "</title></head>\n<body><h1>Erro " + std::to_string(status) + "</h1><p>" +
                   std::string(message) + "</p></body></html>\n";
      res.prepare_payload();
    }
    handler->log_message(client, logged);
    beast::error_code ec;
    http::write(stream, res, ec);
  }

  Server::State& state;
  tcp::socket& socket;
  platform::Socket fd;
  TimedStream stream;
  beast::flat_buffer buffer;
  std::string client;
  std::unique_ptr<RequestHandler> handler;
};

/// The current request as the handler sees it.
class BeastExchange final : public Exchange {
 public:
  BeastExchange(Connection& c, Parser& p) : conn_(c), parser_(p), close_(!p.get().keep_alive()) {}

  std::string_view method() const override {
    auto m = parser_.get().method_string();
    return {m.data(), m.size()};
  }
  std::string_view target() const override {
    auto t = parser_.get().target();
    return {t.data(), t.size()};
  }
  std::string request_line() const override {
    const auto& req = parser_.get();
    return std::string(method()) + " " + std::string(target()) + " HTTP/" + std::to_string(req.version() / 10) + "." +
           std::to_string(req.version() % 10);
  }
  std::optional<std::string> header(std::string_view name) const override {
    const auto& req = parser_.get();
    auto it = req.find(beast::string_view(name.data(), name.size()));
    if (it == req.end()) return std::nullopt;
    return std::string(it->value());
  }
  std::string client_address() const override { return conn_.client; }
  unsigned short server_port() const override { return conn_.state.port; }
  bool will_close() const override { return close_; }
  void set_close() override { close_ = true; }

  std::string read_body(std::size_t n) override {
    if (n == 0) return {};
    if (parser_.is_done()) throw std::logic_error("Corpo da requisição já lido.");
    if (expects_continue() && !continue_sent_) {
      continue_sent_ = true;
      static constexpr std::string_view go_on = "HTTP/1.1 100 Continue\r\n\r\n";
      beast::error_code ec;
      asio::write(conn_.stream, asio::buffer(go_on.data(), go_on.size()), ec);
      if (ec) fail_read();
    }
    beast::error_code ec;
    http::read(conn_.stream, conn_.buffer, parser_, ec);
    if (ec || parser_.get().body().size() != n) fail_read();
    return std::move(parser_.get().body());
  }

  void write_head(int status, const std::vector<std::pair<std::string, std::string>>& fields) override {
    http::response<http::empty_body> res{static_cast<http::status>(status), 11};
    res.set(http::field::server, conn_.server_header());
    res.set(http::field::date, http_date());
    for (const auto& [name, value] : fields) res.insert(beast::string_view(name.data(), name.size()), value);
    conn_.handler->log_message(conn_.client, "\"" + request_line() + "\" " + std::to_string(status) + " -");
    replied_ = true;
    http::response_serializer<http::empty_body> sr{res};
    beast::error_code ec;
    http::write_header(conn_.stream, sr, ec);
    if (ec) fail_write();
  }

  void write_body(std::string_view bytes) override {
    if (bytes.empty()) return;
    beast::error_code ec;
    asio::write(conn_.stream, asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec) fail_write();
  }

  bool replied() const override { return replied_; }

  /// The client asked to be told before it sends its body, and has not been told.
  bool continue_pending() const { return expects_continue() && !continue_sent_; }

 private:
  bool expects_continue() const {
    const auto& req = parser_.get();
    if (req.version() < 11) return false;
    auto it = req.find(http::field::expect);
    return it != req.end() && beast::iequals(it->value(), "100-continue");
  }
  [[noreturn]] void fail_read() {
    close_ = true;
    throw IncompleteBody("Transferência incompleta.");
  }
  [[noreturn]] void fail_write() {
    close_ = true;
    throw ClientGone("O cliente encerrou a conexão.");
  }

  Connection& conn_;
  Parser& parser_;
  bool close_;
  bool continue_sent_ = false;
  bool replied_ = false;
};

/// After the server decided to close: stop sending, then read and drop what the client still
/// sends for a moment, so that closing with unread data (which resets the connection) does not
/// destroy the reply before the client has read it.
void linger_close(Connection& c) {
  beast::error_code ec;
  c.socket.shutdown(tcp::socket::shutdown_send, ec);
  if (ec) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::size_t dropped = 0;
  char sink[16384];
  while (dropped < (std::size_t{8} << 20)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !c.stream.ready(platform::Ready::read, ec, left)) return;
    std::size_t n = c.socket.read_some(asio::buffer(sink), ec);
    if (ec || n == 0) return;
    dropped += n;
  }
}

/// Reads and drops the body that the route left unread; false when the connection must close
/// instead (too large, or a client still waiting for `100 Continue`).
bool drain(Connection& c, Parser& parser, const BeastExchange& x) {
  if (parser.is_done()) return true;
  if (x.continue_pending()) return false;
  auto declared = parser.content_length();
  if (declared && *declared > c.state.options.drain_limit) return false;
  // Through a small buffer overwritten by every read: a body that nobody reads is never held,
  // however many stalled requests declare one.
  http::request_parser<http::buffer_body> sink(std::move(parser));
  sink.body_limit(c.state.options.drain_limit);
  char scratch[4096];
  while (!sink.is_done()) {
    sink.get().body().data = scratch;
    sink.get().body().size = sizeof scratch;
    beast::error_code ec;
    http::read(c.stream, c.buffer, sink, ec);
    if (ec == http::error::need_buffer) continue;
    if (ec) return false;
  }
  return true;
}

/// A request whose body length cannot be known: a transfer coding other than a final "chunked"
/// (which Beast would take as no body at all, serving the bytes behind as another request).
bool unknown_transfer_coding(const Parser& parser) {
  const auto& req = parser.get();
  return req.find(http::field::transfer_encoding) != req.end() && !parser.chunked();
}

/// Waits, for at most the idle time-out, until the next request begins to arrive; false when
/// it does not, or when the connection was closed meanwhile to make room for another.
bool next_request_begins(Connection& c) {
  c.stream.set_read_deadline(std::nullopt);
  if (c.buffer.size() > 0) return true;  // pipelined: already here
  c.state.mark_idle(c.fd);
  beast::error_code ec;
  if (!c.stream.ready(platform::Ready::read, ec, c.state.options.idle_timeout)) return false;
  return c.state.mark_busy(c.fd);
}

enum class Next { Serve, Close, Linger };

Next serve_one(Connection& c) {
  if (!next_request_begins(c)) return Next::Close;
  // From its first byte, the request's head and body share one deadline: the idle time-out
  // alone would restart with every byte that a slow client drips.
  c.stream.set_read_deadline(std::chrono::steady_clock::now() + c.state.options.request_deadline);
  Parser parser;
  parser.header_limit(static_cast<std::uint32_t>(c.state.options.header_limit));
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());  // the routes check their own limits
  beast::error_code ec;
  http::read_header(c.stream, c.buffer, parser, ec);
  if (ec) {
    if (is_hang_up(ec) || c.state.stopping.load()) return Next::Close;
    if (ec == http::error::header_limit) {
      c.refuse(431, "Cabeçalho da requisição grande demais.", "code 431, message Cabeçalho grande demais", true);
    } else if (ec == http::error::bad_content_length) {
      c.refuse(400, "Tamanho de requisição inválido.", "code 400, message Tamanho de requisição inválido", true);
    } else {
      c.refuse(400, "Requisição malformada.", "code 400, message Requisição malformada (" + ec.message() + ")", true);
    }
    return Next::Linger;
  }
  if (unknown_transfer_coding(parser)) {
    c.refuse(400, "Codificação de transferência não suportada.",
             "code 400, message Codificação de transferência não suportada", true);
    return Next::Linger;
  }
  const auto& req = parser.get();
  BeastExchange x(c, parser);
  if (req.version() >= 20) {
    c.refuse(505, "Versão do HTTP não suportada.", "\"" + x.request_line() + "\" 505 -", true);
    return Next::Linger;
  }
  if (!is_served_method(req.method())) {
    c.refuse(501, "Método não suportado.", "\"" + x.request_line() + "\" 501 -", req.method() != http::verb::head);
    return Next::Linger;
  }
  try {
    c.handler->handle(x);
  } catch (const ClientGone&) {
    return Next::Close;
  } catch (...) {
    // The pipeline answers every failure; one that escapes it (a failed error reply) drops the connection.
    return Next::Close;
  }
  if (!x.replied()) return Next::Close;
  if (x.will_close()) return Next::Linger;
  if (!drain(c, parser, x)) return Next::Linger;
  return Next::Serve;
}

}  // namespace

void serve_connection(const std::shared_ptr<Server::State>& state, tcp::socket& socket) {
  try {
    // Head and body go out in two writes; without this the body would wait for the client's
    // delayed acknowledgement of the head.
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    Connection c(*state, socket);
    c.handler = state->factory();
    Next next = Next::Serve;
    while (next == Next::Serve) next = serve_one(c);
    if (next == Next::Linger) linger_close(c);
  } catch (...) {
    // Nothing may escape a connection thread; the caller closes the socket.
  }
}

}  // namespace web
