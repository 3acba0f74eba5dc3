// The request pipeline against the real server: where requests may come from, the local key,
// the session, and the one failure mapping.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "acesso/error_log.h"
#include "common/console.h"
#include "common/errors.h"
#include "common/sqlite.h"
#include "server/state.h"
#include "support/http_app.h"

namespace {

using testsupport::write_file;

using testsupport::Headers;
using testsupport::HttpReply;
using testsupport::LoopbackClient;

// Shared base for the checks on a running server. The tests that need a special route derive from
// it and override `make_handler`, so their requests pass through the same pipeline before they
// reach the test's own code.
class Pipeline : public testsupport::HttpAppTest {
 protected:
  std::string p() const { return std::to_string(port()); }
};

TEST_F(Pipeline, AcceptsOnlyTheLoopbackHostWithTheServersPort) {
  struct Case {
    std::optional<std::string> host;
    int status;
  };
  // The comparison is exact: the upper-case name, a missing port and the neighbouring port are
  // each refused, though the first two could be read as the same machine. An empty Host and an
  // absent one (nullopt) are separate cases with the same result.
  const std::vector<Case> cases = {
      {"127.0.0.1:" + p(), 200},
      {"localhost:" + p(), 200},
      {"LOCALHOST:" + p(), 403},
      {"127.0.0.1", 403},
      {"127.0.0.1:" + std::to_string(port() + 1), 403},
      {"evil.example:" + p(), 403},
      {"", 403},
      {std::nullopt, 403},
  };
  for (const auto& c : cases) {
    // Each case opens its own connection because a refusal closes it; a shared one would be dead
    // after the first 403.
    LoopbackClient client(port());
    auto r = request("GET", "/api/bootstrap");
    r.host = c.host;
    auto reply = client.request(r);
    EXPECT_EQ(reply.status, c.status) << c.host.value_or("(none)");
    if (c.status == 403) {
      EXPECT_EQ(reply.error(), "Acesso permitido apenas no endereço local.");
      EXPECT_EQ(reply.header("Connection"), "close");
      EXPECT_TRUE(client.closed_by_server());
    }
  }
}

TEST_F(Pipeline, AcceptsNoOriginOrTheLoopbackOriginsOnly) {
  struct Case {
    std::optional<std::string> origin;
    int status;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 200},
      {"", 200},
      {"http://localhost:" + p(), 200},
      {"http://127.0.0.1:" + p(), 200},
      {"null", 403},
      {"http://localhost:" + p() + "/", 403},
      {"https://127.0.0.1:" + p(), 403},
      {"http://evil.example:" + p(), 403},
  };
  for (const auto& c : cases) {
    Headers h;
    if (c.origin) h.emplace_back("Origin", *c.origin);
    // The Host may name the other loopback form.
    h.emplace_back("Host", "localhost:" + p());
    auto reply = get("/api/bootstrap", h);
    EXPECT_EQ(reply.status, c.status) << c.origin.value_or("(none)");
    if (c.status == 403) {
      EXPECT_EQ(reply.error(), "Origem de requisição não permitida.");
    }
  }
}

/// Serves GET and PUT /api/marca, counting the requests that reached it.
class CountingHandler : public web::Handler {
 public:
  // Keeps a reference, not a copy, so the counter must outlive the handler; the fixture owns it.
  explicit CountingHandler(int& runs) : runs_(runs) {}
  void get_route(const std::string& path, const web::Query& query) override {
    if (path != "/api/marca") return web::Handler::get_route(path, query);
    // Counted before the reply goes out, because the test reads the counter as soon as it has the
    // reply.
    ++runs_;
    _json(Json{{"ok", true}});
  }
  void put_route(const std::string& path, const web::Query& query) override {
    if (path != "/api/marca") return web::Handler::put_route(path, query);
    ++runs_;
    _json(Json{{"ok", true}});
  }

 private:
  int& runs_;
};

class FetchSite : public Pipeline {
 protected:
  // However many handlers are made, they add to the fixture's one counter.
  std::unique_ptr<web::Handler> make_handler() override { return std::make_unique<CountingHandler>(runs); }
  int runs = 0;
};

// The counter proves more than the status does: a refused request must not have run its route at
// all, not merely have been answered 403. An absent header is served but an empty one is refused,
// and the value is matched with its case, so "Same-Origin" fails.
TEST_F(FetchSite, RefusesRequestsThatBrowsersSayOtherPagesStarted) {
  struct Case {
    std::optional<std::string> site;  // nullopt: header absent (scripts, older browsers)
    bool served;
  };
  const std::vector<Case> cases = {
      {"same-origin", true},  // the interface's own requests
      {"none", true},         // the user typed the address or opened a bookmark
      {std::nullopt, true},
      {"same-site", false},   // a page on another port of 127.0.0.1
      {"cross-site", false},
      {"", false},
      {"Same-Origin", false},
  };
  // GET needs its own pass because the local key does not protect it. PUT shows that a request
  // carrying the key is still refused when the browser names another site; `request` supplies that
  // key by itself.
  for (const std::string method : {"GET", "PUT"}) {
    for (const auto& c : cases) {
      const std::string label = method + " " + c.site.value_or("(none)");
      Headers h;
      if (c.site) h.emplace_back("Sec-Fetch-Site", *c.site);
      // The counter runs on through both methods and all the cases, so each case checks only its
      // own difference: 1 when served, 0 when refused.
      const int before = runs;
      LoopbackClient client(port());
      auto reply = client.request(request(method, "/api/marca", "", h));
      EXPECT_EQ(runs - before, c.served ? 1 : 0) << label;
      if (c.served) {
        EXPECT_EQ(reply.status, 200) << label;
      } else {
        EXPECT_EQ(reply.status, 403) << label;
        EXPECT_EQ(reply.error(), "Origem de requisição não permitida.") << label;
        EXPECT_TRUE(client.closed_by_server()) << label;
      }
    }
  }
}

TEST_F(Pipeline, DemandsTheLocalKeyOnEveryRequestButGet) {
  struct Case {
    std::string method, target;
    std::optional<std::string> key;  // nullopt: header absent
    int status;
    std::string error;
  };
  // The right key on POST / gives 404, which shows that the request got past the key check to the
  // routing; the other cases stop at 403. The key without its first character is refused too, so a
  // partial match is not enough. The login route is open without a session, yet it still demands
  // the key.
  const std::vector<Case> cases = {
      {"POST", "/api/acesso/entrar", std::nullopt, 403, "Autorização local ausente."},
      {"POST", "/", std::nullopt, 403, "Autorização local ausente."},
      {"POST", "/", "errada", 403, "Autorização local ausente."},
      {"POST", "/", server::TOKEN.substr(1), 403, "Autorização local ausente."},
      {"POST", "/", server::TOKEN, 404, "Rota não encontrada."},
      {"PUT", "/api/employees/1", std::nullopt, 403, "Autorização local ausente."},
      {"DELETE", "/api/logo", "x", 403, "Autorização local ausente."},
  };
  for (const auto& c : cases) {
    LoopbackClient client(port());
    auto r = request(c.method, c.target);
    // Drops the key that `request` adds by default; otherwise the nullopt cases would be sent with
    // a valid one.
    r.headers.clear();
    if (c.key) r.headers.emplace_back("X-Local-Key", *c.key);
    auto reply = client.request(r);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(reply.error(), c.error);
  }
  EXPECT_EQ(get("/api/bootstrap").status, 200);
}

TEST_F(Pipeline, LocksTheApiButTheOpenRoutesWhenAPasswordIsSet) {
  write_file(root / "assets" / "app.js", "js");
  const std::string cookie = lock_with_password();
  const std::string blocked = "Sistema bloqueado. Digite a senha para continuar.";
  EXPECT_EQ(get("/api/bootstrap").status, 200);
  EXPECT_EQ(get("/api/acesso/status").status, 200);  // open
  EXPECT_EQ(get("/assets/app.js").status, 200);
  // Without the slash after it, "/api" is outside the lock and gets the ordinary 404.
  EXPECT_EQ(get("/api").status, 404);
  // The encoded slash does not turn the second target into the open status route. An unknown route
  // answers 401 as well, not 404: the session is checked before the route is looked up.
  for (std::string target : {"/api/state", "/api/acesso%2Fstatus", "/api/qualquer"}) {
    auto reply = get(target);
    EXPECT_EQ(reply.status, 401) << target;
    EXPECT_EQ(reply.error(), blocked);
  }
  // A wrong key is refused before the session is looked at.
  EXPECT_EQ(call("PUT", "/api/employees/1", "{}", {{"X-Local-Key", "x"}}).status, 403);
  EXPECT_EQ(call("POST", "/api/acesso/entrar", "{}").error(), "Senha incorreta.");  // open: its route answers
  EXPECT_EQ(call("POST", "/api/outra", "{}").status, 401);
  // With a live session the request reaches its route.
  EXPECT_EQ(get("/api/qualquer", {{"Cookie", cookie}}).status, 404);
  // A cookie of the right name is not enough; its value must belong to a live session.
  EXPECT_EQ(get("/api/qualquer", {{"Cookie", "kavu_sessao=naoexistemesmoassimtalvez"}}).status, 401);
}

/// Serves GET /api/falha by running the test's `failure`.
class FailingHandler : public web::Handler {
 public:
  // The handler holds its own copy of the function, taken when it is made. A test must therefore
  // set `failure` before it opens the connection that will use it.
  explicit FailingHandler(std::function<void(web::Handler&)> f) : failure_(std::move(f)) {}
  void get_route(const std::string& path, const web::Query& query) override {
    // The function receives the handler so that it can send a reply before it throws. Other paths
    // go to the real routes, which lets a test ask for /api/bootstrap on the same connection
    // afterwards.
    if (path == "/api/falha") return failure_(*this);
    web::Handler::get_route(path, query);
  }

 private:
  std::function<void(web::Handler&)> failure_;
};

class FailureMapping : public Pipeline {
 protected:
  std::unique_ptr<web::Handler> make_handler() override { return std::make_unique<FailingHandler>(failure); }
  std::function<void(web::Handler&)> failure;
};

[[noreturn]] void constraint_failure() {
  db::Connection c(":memory:", std::chrono::seconds(1));
  // The second insert of 1 breaks the UNIQUE column, so `exec` throws. The throw after it keeps
  // the [[noreturn]] promise if `exec` ever returned, and would then show up as a 500 instead of
  // the expected 400.
  c.exec("CREATE TABLE t(x UNIQUE); INSERT INTO t VALUES (1); INSERT INTO t VALUES (1);");
  throw std::logic_error("unreachable");
}

TEST_F(FailureMapping, AnswersEachKindOfFailureWithItsStatus) {
  struct Case {
    std::string name;
    std::function<void(web::Handler&)> raise;
    int status;
    std::string error;
    // Whether the server ends the connection after the reply. Only the first two kinds do; a
    // conflict, a validation error or a denied access leaves it usable.
    bool closes;
  };
  const std::vector<Case> cases = {
      {"http", [](web::Handler&) { throw HttpError(404, "Rota não encontrada."); }, 404, "Rota não encontrada.", true},
      {"reading refused", [](web::Handler&) { throw ReadingRefused("Aguarde."); }, 503, "Aguarde.", true},
      {"conflict", [](web::Handler&) { throw Conflict("Já existe."); }, 409, "Já existe.", false},
      {"validation", [](web::Handler&) { throw ValidationError("Valor inválido."); }, 400, "Valor inválido.", false},
      {"access", [](web::Handler&) { throw AccessDenied("Senha incorreta."); }, 401, "Senha incorreta.", false},
  };
  for (const auto& c : cases) {
    failure = c.raise;
    LoopbackClient client(port());
    auto reply = client.request(request("GET", "/api/falha"));
    EXPECT_EQ(reply.status, c.status) << c.name;
    EXPECT_EQ(reply.error(), c.error) << c.name;
    // Only the presence of the header is compared: a connection that stays open carries none.
    EXPECT_EQ(reply.header("Connection").has_value(), c.closes) << c.name;
    if (c.closes) {
      EXPECT_TRUE(client.closed_by_server()) << c.name;
    } else {
      EXPECT_EQ(client.request(request("GET", "/api/bootstrap")).status, 200) << c.name;
    }
  }
  // These five are expected refusals, so none may leave a record in the error log.
  EXPECT_TRUE(acesso::Erros(data).listar(10).empty());
}

TEST_F(FailureMapping, AConstraintTheDatabaseEnforcesIsRefusedInPortugueseAndItsTextLogged) {
  failure = [](web::Handler&) { constraint_failure(); };
  LoopbackClient client(port());
  auto reply = client.request(request("GET", "/api/falha"));
  EXPECT_EQ(reply.status, 400);
  auto records = acesso::Erros(data).listar(10);
  // Stops the test here if there is no record, since the lines below index the first one and the
  // expected message is built from its id.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["onde"], "/api/falha");
  // The database's own English text belongs in the record's `pilha`; the user sees the Portuguese
  // sentence and the code that leads to the record.
  EXPECT_NE(records[0]["pilha"].get<std::string>().find("UNIQUE constraint failed: t.x"), std::string::npos)
      << records[0].dump();
  EXPECT_EQ(reply.error(), "O banco de dados recusou um valor fora dos limites que ele aceita; nada foi gravado "
                           "(código " + records[0]["id"].get<std::string>() + ").");
  // A refusal, not a failure of the server: the connection goes on.
  EXPECT_FALSE(reply.header("Connection").has_value());
  EXPECT_EQ(client.request(request("GET", "/api/bootstrap")).status, 200);
}

TEST_F(FailureMapping, LogsAnythingElseAndAnswers500WithTheRecordsCode) {
  const std::vector<std::function<void(web::Handler&)>> unexpected = {
      [](web::Handler&) { throw std::runtime_error("quebrou"); },
      // A file-system permission error is no access refusal.
      [](web::Handler&) {
        throw std::filesystem::filesystem_error("sem permissão", std::make_error_code(std::errc::permission_denied));
      },
      [](web::Handler&) { throw 42; },
  };
  for (const auto& raise : unexpected) {
    failure = raise;
    // Flushed before the capture so that earlier output does not land in it, and again after the
    // request so that the error line is there when it is read.
    console::process().flush();
    testing::internal::CaptureStderr();
    // The query string is sent to show that it is left out of the record, whose `onde` is the bare
    // path.
    auto reply = get("/api/falha?x=1");
    console::process().flush();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(err.rfind("ERRO ", 0), 0u) << err;
    // Asks for one record and expects the id the reply has just quoted, so the list must give the
    // newest first from the second round on.
    auto records = acesso::Erros(data).listar(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["origem"], "servidor");
    EXPECT_EQ(records[0]["onde"], "/api/falha");
    EXPECT_EQ(reply.error(),
              "Erro interno (código " + records[0]["id"].get<std::string>() + "). Ele foi registrado para o suporte.");
  }
  EXPECT_EQ(acesso::Erros(data).listar(10).size(), 3u);
}

TEST_F(FailureMapping, StillAnswers500WhenTheErrorLogCannotBeWritten) {
  // A plain file where the log folder belongs makes the write fail. The reply must still be a 500,
  // with "-" in place of the record's code.
  write_file(data / "logs", "um arquivo onde deveria haver uma pasta");
  failure = [](web::Handler&) { throw std::runtime_error("quebrou"); };
  console::process().flush();
  testing::internal::CaptureStderr();
  auto reply = get("/api/falha");
  console::process().flush();
  // Ends the capture; the text is dropped because this test is only about the reply.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.error(), "Erro interno (código -). Ele foi registrado para o suporte.");
}

TEST_F(FailureMapping, WritesNothingForAClientThatHasGone) {
  failure = [](web::Handler&) { throw web::ClientGone("foi embora"); };
  console::process().flush();
  testing::internal::CaptureStderr();
  LoopbackClient client(port());
  // Sends without waiting for a reply, because none may come. Waiting for the server to close also
  // makes sure the failure has been handled before the console and the log are checked.
  client.send_request(request("GET", "/api/falha"));
  EXPECT_TRUE(client.closed_by_server());
  console::process().flush();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(acesso::Erros(data).listar(10).empty());
}

TEST_F(FailureMapping, AFailureAfterTheReplyClosesTheConnectionWithoutASecondReply) {
  failure = [](web::Handler& h) {
    // The reply is complete before the throw, so the failure can no longer become a 500. A second
    // reply on the same connection could be taken for the answer to the client's next request,
    // hence the close.
    h._json(Json{{"ok", true}});
    throw std::runtime_error("depois da resposta");
  };
  LoopbackClient client(port());
  auto reply = client.request(request("GET", "/api/falha"));
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(client.closed_by_server());
}

}  // namespace
