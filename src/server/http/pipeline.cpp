// The request pipeline: where a request comes from, its local key and session, its dispatch, and
// the one place where failures become replies.
#include <SQLiteCpp/Exception.h>

#include <exception>

#include "acesso/sessions.h"
#include "acesso/status.h"
#include "common/console.h"
#include "common/errors.h"
#include "common/exception_text.h"
#include "common/sqlite.h"
#include "platform/crypto.h"
#include "server/http/handler.h"
#include "server/http/target.h"
#include "server/settings.h"
#include "server/state.h"
#include "store/data_access.h"

namespace web {

namespace {

/// Comparison whose time does not depend on where the texts differ.
bool same_secret(std::string_view given, std::string_view secret) {
  return platform::equal_secret(given, secret);
}

Json error_body(std::string_view message) {
  Json body = Json::object();
  body["error"] = std::string(message);
  return body;
}

}  // namespace

Handler::Handler() = default;
Handler::~Handler() = default;

db::Connection& Handler::reads() {
  if (!reads_) reads_ = std::make_unique<db::Connection>(server::read_connection());
  return *reads_;
}

void Handler::handle(Exchange& x) {
  x_ = &x;
  struct Forget {
    Handler& h;
    ~Forget() {
      h.x_ = nullptr;
      h.reads_.reset();
    }
  } forget{*this};
  const auto method = x.method();
  if (method == "GET") {
    do_GET();
  } else if (method == "POST") {
    do_POST();
  } else if (method == "PUT") {
    do_PUT();
  } else if (method == "DELETE") {
    do_DELETE();
  }
}

void Handler::do_GET() { _handle("GET"); }
void Handler::do_POST() { _handle("POST"); }
void Handler::do_PUT() { _handle("PUT"); }
void Handler::do_DELETE() { _handle("DELETE"); }

void Handler::_host_guard() {
  const std::string port = std::to_string(exchange().server_port());
  const std::string host = exchange().header("Host").value_or("");
  if (host != "127.0.0.1:" + port && host != "localhost:" + port) {
    throw HttpError(403, "Acesso permitido apenas no endereço local.");
  }
  const std::string origin = exchange().header("Origin").value_or("");
  if (!origin.empty() && origin != "http://127.0.0.1:" + port && origin != "http://localhost:" + port) {
    throw HttpError(403, "Origem de requisição não permitida.");
  }
  // Browsers send no Origin with the plain requests of a page (images, links, scripts), and to
  // them every port of 127.0.0.1 is the same site: this header is how a page served on another
  // local port is told apart. Only the interface itself and the user's own typing pass.
  const auto site = exchange().header("Sec-Fetch-Site");
  if (site && *site != "same-origin" && *site != "none") throw HttpError(403, "Origem de requisição não permitida.");
}

void Handler::_handle(std::string_view method) {
  const Target target = split_target(exchange().target());
  try {
    _host_guard();
    const Query query = parse_query(target.query);
    if (method != "GET") {
      auto key = exchange().header("X-Local-Key");
      if (!key || !same_secret(*key, server::TOKEN)) throw HttpError(403, "Autorização local ausente.");
    }
    if (target.path.starts_with("/api/") && !server::LIVRES_SEM_SENHA.contains(target.path)) {
      bool password_set = acesso::exige_senha(reads());
      if (password_set && !acesso::sessao_valida(exchange().header("Cookie"))) {
        throw HttpError(401, "Sistema bloqueado. Digite a senha para continuar.");
      }
    }
    // Only the read routes go on reading; a writer opens its own connection, and the file
    // descriptors of a connection stay within its share.
    if (method != "GET") reads_.reset();
    if (method == "GET") {
      get_route(target.path, query);
    } else if (method == "POST") {
      post_route(target.path, query);
    } else if (method == "PUT") {
      put_route(target.path, query);
    } else if (method == "DELETE") {
      delete_route(target.path, query);
    }
  } catch (...) {
    answer_failure(target.path);
  }
}

void Handler::answer_failure(const std::string& path) {
  if (exchange().replied()) {
    // No second reply can follow the first: the connection is dropped instead.
    exchange().set_close();
    throw;
  }
  try {
    throw;
  } catch (const HttpError& e) {
    exchange().set_close();
    _json(error_body(e.message()), e.status());
  } catch (const ReadingRefused& e) {
    exchange().set_close();
    _json(error_body(e.what()), 503);
  } catch (const StaleValues& e) {
    // The page's checked save: what it would have replaced, as stored now, beside the message.
    Json body = error_body(e.what());
    body["atuais"] = e.current();
    _json(body, 409);
  } catch (const Conflict& e) {
    _json(error_body(e.what()), 409);
  } catch (const ValidationError& e) {
    _json(error_body(e.what()), 400);
  } catch (const SQLite::Exception& e) {
    if (!db::is_constraint_error(e)) return answer_unexpected(path, std::current_exception());
    answer_refused_by_store(path, std::current_exception());
  } catch (const ClientGone&) {
    // Nobody is left to read a reply.
  } catch (const AccessDenied& e) {
    _json(error_body(e.what()), 401);
  } catch (...) {
    answer_unexpected(path, std::current_exception());
  }
}

void Handler::answer_refused_by_store(const std::string& path, const std::exception_ptr& error) {
  // Every limit a person can reach is checked before the database sees the value; one that
  // still gets this far is worth a look by support, and its text is the engine's, in English.
  std::string codigo = "-";
  try {
    codigo = server::erros().registrar_excecao(path, error);
  } catch (...) {
    // The refusal still goes out, without a code.
  }
  _json(error_body("O banco de dados recusou um valor fora dos limites que ele aceita; nada foi gravado (código " +
                   codigo + ")."),
        400);
}

void Handler::answer_unexpected(const std::string& path, const std::exception_ptr& error) {
  console::line(console::Stream::err, "ERRO " + exception_text::representation(error) + "\n");
  std::string codigo = "-";
  try {
    codigo = server::erros().registrar_excecao(path, error);
  } catch (...) {
    // The reply still goes out, without a code.
  }
  _json(error_body("Erro interno (código " + codigo + "). Ele foi registrado para o suporte."), 500);
}

}  // namespace web
