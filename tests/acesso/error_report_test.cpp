/*
 * Checks that logged error records are posted to a support address and marked as sent only when
 * the server accepts them. The fixture's log writes to a temporary directory, and a loopback
 * server plays the receiving side, so a test can compare the request that arrived with what
 * listar() and pendentes() report afterwards. enviar() returns how many records it marked, and
 * throws FalhaEnvio when the send fails. Two fixture-free tests at the end cover how the report
 * address is built.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>

#include "acesso/error_log.h"
#include "acesso/error_report.h"
#include "common/text.h"
#include "support/database.h"
#include "support/temp_dir.h"
#include "support/loopback_http_server.h"

namespace {

using testsupport::LoopbackHttpServer;

std::vector<std::string> ids_of(const std::vector<Json>& records) {
  std::vector<std::string> out;
  for (const Json& r : records) out.push_back(r["id"]);
  return out;
}

class ErrorReport : public testsupport::DatabaseTest {
 protected:
  void SetUp() override {
    // Requests to the test's own server must never be handed to a proxy.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      unsetenv(name);
  }
  // Writes `n` records, oldest first; returns their ids newest first.
  std::vector<std::string> write_records(int n, const std::string& message = "falhou") {
    std::vector<std::string> ids;
    // Each id goes in at the front, so the vector has the same newest-first order as pendentes()
    // and can be compared with it directly.
    for (int i = 0; i < n; ++i) ids.insert(ids.begin(), log.registrar("tela", "Erro", message + " " + std::to_string(i)));
    return ids;
  }
  acesso::Erros log{dir.path() / "data"};
};

TEST_F(ErrorReport, NothingPendingMakesNoRequest) {
  LoopbackHttpServer server(200);
  EXPECT_EQ(log.enviar(server.url()), 0);
  write_records(2);
  // The log now holds records but none is pending, which is a different case from the empty log
  // above. Both must end without a connection.
  log.marcar_enviados(ids_of(log.pendentes()));
  EXPECT_EQ(log.enviar(server.url()), 0);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ErrorReport, TheFiftyNewestOfSixtyGoInOnePostAndOnlyThoseAreMarked) {
  auto ids = write_records(60);
  // Read before the send, because sending changes enviado on these records and they would then no
  // longer equal what was posted.
  auto as_read = log.listar(60);
  std::string file = testsupport::read_file(log.arq);
  LoopbackHttpServer server(200);
  // The extra slashes must not reach the request target. Of 60 pending records one call takes 50,
  // and the other 10 wait for the next call.
  EXPECT_EQ(log.enviar(server.url() + "///", "12.345.678/0001-95", "instalacao-1"), 50);

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& req = requests[0];
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.target, "/kavu/erros");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  EXPECT_EQ(req.header("User-Agent"), "KAVU/3.0.0");
  EXPECT_FALSE(req.has_header("Expect"));
  Json body = Json::parse(req.body);
  std::vector<std::string> keys;
  // The keys are compared in body order. A container that sorted its keys would put cnpj first and
  // fail here.
  for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"produto", "versao", "cnpj", "instalacao", "erros"}));
  EXPECT_EQ(body["produto"], "kavu");
  EXPECT_EQ(body["versao"], "3.0.0");
  EXPECT_EQ(body["cnpj"], "12.345.678/0001-95");  // the company's own number is not redacted
  EXPECT_EQ(body["instalacao"], "instalacao-1");
  std::vector<Json> sent(body["erros"].begin(), body["erros"].end());
  EXPECT_EQ(ids_of(sent), std::vector<std::string>(ids.begin(), ids.begin() + 50));
  EXPECT_EQ(sent, std::vector<Json>(as_read.begin(), as_read.begin() + 50));
  // The search starts before the final newline, so it finds the one that ends the previous record.
  // For "a\nb\n" (size 4) it starts at 2, finds 1, and substr(2) gives "b\n"; pop_back then leaves
  // "b".
  std::string newest_line = file.substr(file.rfind('\n', file.size() - 2) + 1);
  newest_line.pop_back();
  EXPECT_NE(req.body.find(newest_line), std::string::npos);  // each record whole, keys in stored order

  EXPECT_EQ(ids_of(log.pendentes()), std::vector<std::string>(ids.begin() + 50, ids.end()));
  for (const Json& r : log.listar(50)) EXPECT_EQ(r["enviado"], true);

  EXPECT_EQ(log.enviar(server.url()), 10);
  EXPECT_TRUE(log.pendentes().empty());
}

TEST_F(ErrorReport, TheBodyIsPureAsciiAndTheLogKeepsItsLetters) {
  log.registrar("tela", "Erro", "Não foi possível ler a folha 𝄞");
  LoopbackHttpServer server(200);
  EXPECT_EQ(log.enviar(server.url()), 1);
  const std::string body = server.requests().at(0).body;
  EXPECT_TRUE(unicode::is_ascii(body)) << body;
  // The raw string keeps the backslashes, so this looks for the escapes themselves. The clef lies
  // above U+FFFF and needs a surrogate pair: 0x1D11E - 0x10000 = 0xD11E, which splits into d834
  // and dd1e.
  EXPECT_NE(body.find(R"(N\u00e3o foi poss\u00edvel ler a folha \ud834\udd1e)"), std::string::npos) << body;
  EXPECT_EQ(Json::parse(body)["erros"][0]["mensagem"], "Não foi possível ler a folha 𝄞");
  EXPECT_EQ(log.listar()[0]["mensagem"], "Não foi possível ler a folha 𝄞");
}

TEST_F(ErrorReport, ARecordWrittenDuringTheSendStaysPending) {
  auto ids = write_records(3);
  std::string late;
  // The callback runs while enviar() is waiting for its answer, and writes through a second Erros
  // on the same directory. Marking must therefore go by the ids that were posted; marking whatever
  // is pending afterwards would lose this record.
  LoopbackHttpServer server(200, {}, [&](const LoopbackHttpServer::Request&) {
    late = acesso::Erros(dir.path() / "data").registrar("tela", "Erro", "durante o envio");
  });
  EXPECT_EQ(log.enviar(server.url()), 3);
  EXPECT_EQ(ids_of(log.pendentes()), std::vector<std::string>{late});
}

TEST_F(ErrorReport, OnlyA200MarksRecordsAsSent) {
  auto ids = write_records(2);
  {
    // A 204 is neither an error nor an acceptance: the call returns 0 without throwing, and the
    // records stay pending.
    LoopbackHttpServer no_content(204);
    EXPECT_EQ(log.enviar(no_content.url()), 0);
    EXPECT_EQ(no_content.requests().size(), 1u);
  }
  for (int status : {500, 404, 302}) {
    SCOPED_TRACE(status);
    LoopbackHttpServer server(status, {"Location: /kavu/aceito"});
    EXPECT_THROW(log.enviar(server.url()), acesso::FalhaEnvio);
    EXPECT_EQ(server.requests().size(), 1u);  // a redirect is not followed
  }
  // With nobody listening on the port, a failed connection must surface as the same exception as a
  // bad status.
  EXPECT_THROW(log.enviar(fmt::format("http://127.0.0.1:{}", testsupport::closed_loopback_port())), acesso::FalhaEnvio);
  EXPECT_EQ(ids_of(log.pendentes()), ids);
}

TEST_F(ErrorReport, OnlyHttpAndHttpsAddressesAreUsed) {
  write_records(1);
  LoopbackHttpServer server(200);
  std::string port = std::to_string(server.port());
  // The ftp and gopher addresses carry the live server's port, so the check on requests() has a
  // real listener behind it.
  for (const std::string& url : {"ftp://127.0.0.1:" + port, std::string("file:///etc"), "gopher://127.0.0.1:" + port, std::string("")})
    EXPECT_THROW(log.enviar(url), acesso::FalhaEnvio) << url;
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(log.pendentes().size(), 1u);
}

TEST(ErrorReportAddress, TrailingSlashesAreRemovedBeforeThePath) {
  for (const char* base : {"https://suporte.exemplo", "https://suporte.exemplo/", "https://suporte.exemplo///"})
    EXPECT_EQ(acesso::_endereco_relatorio(base), "https://suporte.exemplo/kavu/erros");
}

TEST(ErrorReportAddress, TheBuiltInHostCanNeverResolve) {
  // A report carries the company's CNPJ: the shipped address must not name a host that anybody
  // could come to own.
  const std::string address = acesso::_endereco_relatorio(acesso::SUPORTE_URL);
  // Position 0 makes rfind a prefix test. It is an ASSERT because the next line skips exactly
  // these 8 characters.
  ASSERT_EQ(address.rfind("https://", 0), 0u);
  const std::string host = address.substr(8, address.find('/', 8) - 8);
  // The .invalid top-level domain is reserved by RFC 2606, so nobody can register a name under it.
  EXPECT_TRUE(host.ends_with(".invalid")) << host;
}

}  // namespace
