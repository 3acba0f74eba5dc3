// The error-log routes over HTTP: a report from the interface, the sending switch, and sending
// the pending records to a support server of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "acesso/error_log.h"
#include "server/settings.h"
#include "server/state.h"
#include "support/http_app.h"
#include "support/loopback_http_server.h"

namespace {

using testsupport::HttpReply;
using testsupport::LoopbackHttpServer;

// Fixture for tests that need their own support address. Everything else, such as the data folder,
// the port and the request helpers, comes from the HTTP base class.
class ErrorLogRoutes : public testsupport::HttpAppTest {
 protected:
  // The base set-up runs first, then the proxy variables go in both spellings. They are removed
  // from the whole process and not put back, so later tests in the same run don't see them either.
  void SetUp() override {
    HttpAppTest::SetUp();
    // Requests to the test's own support server must never be handed to a proxy.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      unsetenv(name);
  }
  // The support address is set through a free function and would outlive the fixture object.
  // Resetting it here keeps one test's loopback address out of the next, which matters to the test
  // that sends without setting an address.
  void TearDown() override {
    server::definir_suporte_url("");
    HttpAppTest::TearDown();
  }
  // Builds a new log object over the test's data folder at each call, so no assertion depends on
  // what an earlier object held.
  acesso::Erros log() const { return acesso::Erros(data); }
  // The records are identical on purpose: repeats still count one by one, as the 70 that later
  // leave as 50 and 20 show.
  void write_records(int n) {
    for (int i = 0; i < n; ++i) log().registrar("servidor", "Falha", "", "/api/x");
  }
  // Reads the stored text from the database and not through a route, so it still works once the
  // app is locked and the routes answer 401.
  std::optional<std::string> switch_setting() {
    return connect().text_value("SELECT value FROM settings WHERE key='erros_envio_auto'");
  }
};

TEST_F(ErrorLogRoutes, TheInterfaceReportsWithoutASessionButNotWithoutTheLocalKey) {
  lock_with_password();
  HttpReply reply = post("/api/erros/tela", {{"mensagem", "CPF 123.456.789-09 recusado"}});
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.json(), Json::parse(R"({"ok": true})"));
  // The masking happens before the record is stored: the list read back holds [cpf], not the
  // number. A report with only a message gets the type "Erro" and empty text for place and stack.
  auto records = log().listar();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["origem"], "tela");
  EXPECT_EQ(records[0]["tipo"], "Erro");
  EXPECT_EQ(records[0]["mensagem"], "CPF [cpf] recusado");
  EXPECT_EQ(records[0]["onde"], "");
  EXPECT_EQ(records[0]["pilha"], "");

  // An empty key header counts as no key. The record count stays at 1, so the refusal comes before
  // anything is written.
  HttpReply keyless = post("/api/erros/tela", {{"mensagem", "x"}}, {{"X-Local-Key", ""}});
  EXPECT_EQ(keyless.status, 403);
  EXPECT_EQ(keyless.error(), "Autorização local ausente.");
  EXPECT_EQ(log().listar().size(), 1u);

  // What is sent is recorded as sent, null and numbers included (as their text).
  post("/api/erros/tela", {{"tipo", "TypeError"}, {"mensagem", nullptr}, {"onde", 12}, {"pilha", "at f (app.js:1)"}});
  // A limit of 1 returns the newest record, here the second of the two stored.
  Json last = log().listar(1)[0];
  EXPECT_EQ(last["tipo"], "TypeError");
  EXPECT_EQ(last["mensagem"], "");
  EXPECT_EQ(last["onde"], "12");
  EXPECT_EQ(last["pilha"], "at f (app.js:1)");
}

TEST_F(ErrorLogRoutes, OnlyJsonTrueSwitchesSendingOn) {
  // Each pair is a body and the text the setting must hold afterwards. The first four alternate
  // between true and false, so a request that left the setting untouched would be noticed.
  for (const auto& [body, stored] : std::vector<std::pair<Json, std::string>>{
           {{{"ligado", true}}, "true"},
           {{{"ligado", 1}}, "false"},
           {{{"ligado", true}, {"x", 0}}, "true"},
           {{{"ligado", "true"}}, "false"},
           {Json::object(), "false"},
           {{{"ligado", nullptr}}, "false"}}) {
    HttpReply reply = post("/api/erros/config", body);
    EXPECT_EQ(reply.status, 200) << body.dump();
    EXPECT_EQ(reply.json(), Json::parse(R"({"ok": true})"));
    EXPECT_EQ(switch_setting(), stored) << body.dump();
  }
  // Changing the switch leaves no audit row, even after six requests.
  EXPECT_TRUE(audit_actions().empty());
  lock_with_password();
  EXPECT_EQ(post("/api/erros/config", {{"ligado", true}}).status, 401);
  EXPECT_EQ(call("POST", "/api/erros/enviar").status, 401);
  // The loop ended on "false" and the refused request asked for true, so an unchanged value proves
  // that the 401 came before the write.
  EXPECT_EQ(switch_setting(), "false");
}

TEST_F(ErrorLogRoutes, SendsFiftyAtATimeWhateverTheSwitchSays) {
  LoopbackHttpServer support(200);
  server::definir_suporte_url(support.url());
  // With the switch off and nothing pending, a send succeeds with 0 and the support server isn't
  // contacted at all.
  post("/api/erros/config", {{"ligado", false}});
  EXPECT_EQ(call("POST", "/api/erros/enviar").json(), Json::parse(R"({"ok": true, "enviados": 0})"));
  EXPECT_TRUE(support.requests().empty());

  write_records(70);
  // One call sends at most 50 of the 70 records; the other 20 stay pending until the next call.
  EXPECT_EQ(call("POST", "/api/erros/enviar").json(), Json::parse(R"({"ok": true, "enviados": 50})"));
  EXPECT_EQ(log().pendentes().size(), 20u);
  // A body is read and thrown away.
  EXPECT_EQ(call("POST", "/api/erros/enviar", R"({"todos": true})").json(),
            Json::parse(R"({"ok": true, "enviados": 20})"));
  EXPECT_TRUE(log().pendentes().empty());
  // Two batches make two requests. The first send, which had nothing to deliver, adds none.
  EXPECT_EQ(support.requests().size(), 2u);
  EXPECT_EQ(support.requests()[0].target, "/kavu/erros");
}

TEST_F(ErrorLogRoutes, AnUnreachableSupportServerAnswers503AndKeepsTheRecords) {
  server::definir_suporte_url("http://127.0.0.1:" + std::to_string(testsupport::closed_loopback_port()));
  write_records(3);
  // A client of the test's own is used so that the connection can be examined after the reply: the
  // server must close it after this 503.
  testsupport::LoopbackClient client(port());
  HttpReply reply = client.request(request("POST", "/api/erros/enviar"));
  EXPECT_EQ(reply.status, 503);
  EXPECT_EQ(reply.error(),
            "Não foi possível falar com o suporte agora (FalhaEnvio). Os erros continuam guardados e serão enviados "
            "depois.");
  EXPECT_TRUE(client.closed_by_server());
  EXPECT_EQ(log().pendentes().size(), 3u);

  // A server that refuses the report is no better.
  LoopbackHttpServer refusing(500);
  // Here the connection works but the answer is 500. The records are still pending, so delivery
  // counts only when the support server accepts it.
  server::definir_suporte_url(refusing.url());
  EXPECT_EQ(call("POST", "/api/erros/enviar").status, 503);
  EXPECT_EQ(log().pendentes().size(), 3u);
}

TEST_F(ErrorLogRoutes, TheBuiltInAddressReachesNobodyAndKeepsTheRecords) {
  // No test server here: the send goes to the address the program ships with.
  write_records(3);
  // Comparing the whole list before and after catches a changed record as well as an added one,
  // which a count alone would miss.
  const auto before = log().listar();
  HttpReply reply = call("POST", "/api/erros/enviar");
  EXPECT_EQ(reply.status, 503);
  EXPECT_EQ(reply.error(),
            "Não foi possível falar com o suporte agora (FalhaEnvio). Os erros continuam guardados e serão enviados "
            "depois.");
  // Every record stays pending, and the failed send adds none of its own.
  EXPECT_EQ(log().listar(), before);
  EXPECT_EQ(log().pendentes().size(), 3u);
}

}  // namespace
