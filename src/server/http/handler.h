#pragma once
// The request handler of the local HTTP server: one object per connection. It runs every request
// through the pipeline (host and origin guard, local key, session, dispatch, the one failure
// mapping), reads request bodies and writes every reply in one form.
#include <cstddef>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "server/http/exchange.h"

namespace db {
class Connection;
}

namespace web {

/// Query parameters: each key with its values in order of appearance (empty values dropped).
using Query = std::map<std::string, std::vector<std::string>>;

/// The first value of `key`, or nullopt when the key is absent.
std::optional<std::string> first(const Query& query, const std::string& key);

/// Largest JSON body and the default limit of Handler::_read.
inline constexpr std::size_t MAX_JSON = 1000000;

class Handler : public RequestHandler {
 public:
  /// First word of the `Server` header of every reply.
  static constexpr std::string_view SERVER_VERSION = "KavuMorva/1.0";
  /// Replies are HTTP/1.1; connections stay open between requests.
  static constexpr std::string_view PROTOCOL_VERSION = "HTTP/1.1";

  /// `Set-Cookie` values for the next reply on this connection; a route assigns the whole list.
  std::vector<std::string> _cookies;

  Handler();
  ~Handler() override;

  // ---- server layer entry points -------------------------------------------------------------

  std::string_view server_version() const override { return SERVER_VERSION; }
  void handle(Exchange& x) override;
  /// "[" + local time with offset + "] " + client address + " " + message, on standard output.
  void log_message(std::string_view client_address, std::string_view message) override;

  void do_GET();
  void do_POST();
  void do_PUT();
  void do_DELETE();

  // ---- pipeline ------------------------------------------------------------------------------

  /// Guard, split, local key, session, dispatch; every failure answered in one place.
  void _handle(std::string_view method);
  /// Host must be 127.0.0.1:PORT or localhost:PORT, Origin (when not empty) the same with
  /// "http://", and Sec-Fetch-Site (when present) "same-origin" or "none"; HttpError 403 otherwise.
  void _host_guard();

  // ---- bodies and replies --------------------------------------------------------------------

  /// The declared body, 1 to `maxsize` bytes: 400 "Tamanho de requisição inválido.", 413 over
  /// the limit (checked before any byte is read), 400 "Transferência incompleta.".
  std::string _read(std::size_t maxsize = MAX_JSON);
  /// The body as a JSON object: 415 unless the type is application/json, 400 "JSON inválido.".
  Json _payload();
  /// For routes that take no body: reads and drops the declared body unless Content-Length is
  /// absent, blank or zero (the failures of _read; 400 for a length that is not a number).
  void _discard_body();
  /// A request header as received; nullopt when absent.
  std::optional<std::string> _header(std::string_view name) const { return exchange().header(name); }
  /// Writes `obj` as JSON (the one writer, non-ASCII kept) with `status`.
  void _json(const Json& obj, int status = 200);
  /// Writes a reply with the full header set, then `content` unchanged.
  void _raw(std::string_view content, int status = 200, std::string_view mime = "application/octet-stream",
            std::string_view download = {});
  /// The status line and the header set, in their fixed order; empties `_cookies`.
  void _headers(int status, std::size_t length, std::string_view mime = "application/json; charset=utf-8",
                std::string_view download = {});

  // ---- routes (each writes exactly one reply or throws before writing) -----------------------

  virtual void get_route(const std::string& path, const Query& query);
  virtual void post_route(const std::string& path, const Query& query);
  virtual void put_route(const std::string& path, const Query& query);
  virtual void delete_route(const std::string& path, const Query& query);

  /// "/api/bootstrap": the local key, the port, the name and the database's path.
  void get_bootstrap();
  /// "/api/state": the month state of `month` (else the current local month), as served.
  void get_month_state(const Query& query);

 protected:
  /// The request being answered.
  Exchange& exchange() const { return *x_; }
  /// The one read connection of the request being answered, opened on first use and closed
  /// when the request ends: the session check and the route's reads share it.
  db::Connection& reads();

 private:
  /// The failure mapping, for the exception being handled.
  void answer_failure(const std::string& path);
  /// Logged with a code on standard error and in the error log, answered 500.
  void answer_unexpected(const std::string& path, const std::exception_ptr& error);
  /// A value the database's own constraints refused: the engine's (English) text goes to the
  /// error log, the person is answered 400 in Portuguese with the record's code.
  void answer_refused_by_store(const std::string& path, const std::exception_ptr& error);

  Exchange* x_ = nullptr;
  std::unique_ptr<db::Connection> reads_;
  /// The served month state's text: one buffer for the connection's life, reused by each reply.
  std::string state_text_;
};

/// A download name made safe for `Content-Disposition`: every character that is not printable
/// ASCII, and every double quote and backslash, becomes "_".
std::string safe_download_name(std::string_view name);

}  // namespace web
