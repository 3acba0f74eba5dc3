// The POST dispatch: every path of the operation table reaching its own operation, exact path
// matching, and the body rules that come before any operation runs.
#include <gtest/gtest.h>

#include "acesso/error_log.h"
#include "acesso/sessions.h"
#include "support/http_app.h"

namespace {

using testsupport::HttpReply;
using testsupport::LoopbackClient;

// Gives each test two employees with the default contract and one freelancer, so that the
// operations have someone to act on.
class WriteDispatch : public testsupport::HttpAppTest {
 protected:
  // The override replaces the base set-up, so it has to call it itself, and does so before the
  // first insert.
  void SetUp() override {
    HttpAppTest::SetUp();
    ana = insert_employee("1", "Ana Souza");
    bia = insert_employee("2", "Bia Lima");
    caio = insert_employee("3", "Caio Reis", "FREELANCER", 12000);
  }
  // The ids come from the inserts and go into the request bodies, so no test depends on which
  // numbers the employees get.
  std::int64_t ana = 0, bia = 0, caio = 0;
};

// The rows run in order and lean on each other, so moving or dropping one can break a later one.
// Plan 1 is created before it is ended, released and refused an advance; the absence of 1 to 5
// July is removed before a vacation is booked over the same days; the month is closed before the
// repeated close and the reopening. The freelancer's one day at 12000 gives the total of 12000.
TEST_F(WriteDispatch, EveryTablePathReachesItsOwnOperation) {
  // The reply is compared whole, so a field added to or missing from an operation's answer fails
  // its row.
  struct Case {
    std::string path;
    Json body;
    int status;
    Json reply;
    std::string audit;  // the action of the row the operation writes; "" for none
  };
  // One script over one world: each row either succeeds with its operation's own reply and
  // audit row, or is refused with a message only that operation gives.
  const std::vector<Case> cases = {
      {"/api/rubricas", {{"acao", "voar"}, {"id", "salary"}}, 400, {{"error", "Ação de rubrica inválida."}}, ""},
      {"/api/prepare-month", {{"month", "2024-06"}, {"extra", 1}}, 200, {{"ok", true}, {"changed", 0}}, ""},
      {"/api/freelance/days",
       {{"month", "2024-06"}, {"employee_id", caio}, {"days", {"2024-06-03"}}},
       200,
       {{"ok", true}, {"days", 1}, {"total_cents", 12000}},
       "Calendário freelancer salvo"},
      {"/api/plans",
       {{"employee_id", ana}, {"rubric", "grat"}, {"kind", "recurring"}, {"start_month", "2024-06"},
        {"amount_cents", 5000}},
       200,
       {{"ok", true}, {"plan_id", 1}, {"installments", Json::array()}},
       "Programação criada"},
      {"/api/plans/cancel", {{"plan_id", 1}, {"from_month", "2024-07"}}, 200, {{"ok", true}}, "Programação encerrada"},
      {"/api/plans/release", {{"plan_id", 1}, {"month", "2024-06"}}, 400,
       {{"error", "Não há parcela retida para liberar."}}, ""},
      {"/api/absences",
       {{"employee_id", ana}, {"start_date", "2024-07-01"}, {"end_date", "2024-07-05"}, {"kind", "inss"}},
       200,
       {{"ok", true}},
       "Afastamento registrado"},
      {"/api/absences/remove", {{"absence_id", 1}}, 200, {{"ok", true}}, "Afastamento corrigido"},
      {"/api/employees/archive", {{"employee_id", bia}, {"date", "2024-06-10"}}, 200, {{"ok", true}},
       "Cadastro arquivado"},
      {"/api/desligamentos",
       {{"employee_id", ana}, {"tipo", "pedido"}, {"data", "2024-06-20"}},
       200,
       {{"ok", true}, {"competencia_rescisao", "2024-06"}},
       "Desligamento registrado"},
      {"/api/rescisoes", {{"month", "2024-06"}, {"employee_id", ana}, {"verbas_cents", 1000}}, 200, {{"ok", true}},
       "Rescisão lançada"},
      {"/api/desligamentos/cancelar", {{"employee_id", ana}}, 200, {{"ok", true}}, "Desligamento cancelado"},
      {"/api/ferias",
       {{"employee_id", ana}, {"inicio", "2024-07-01"}, {"fim", "2024-07-10"}},
       200,
       {{"ok", true}, {"ferias_id", 1}, {"competencia", "2024-07"}},
       "Férias registradas"},
      // Plan 1 is a recurring value: only the advance operation refuses it with this sentence.
      {"/api/vales/operacao", {{"plan_id", 1}, {"month", "2024-06"}, {"tipo", "antecipar"}}, 400,
       {{"error", "Esta programação não é um vale parcelado."}}, ""},
      {"/api/ferias/valores", {{"ferias_id", 1}, {"bruto_cents", 1000}}, 200, {{"ok", true}},
       "Valores de férias lançados"},
      {"/api/ferias/cancelar", {{"ferias_id", 1}}, 200, {{"ok", true}}, "Férias canceladas"},
      {"/api/ferias/base", {{"base", "31"}}, 400, {{"error", "Base inválida: use 30 dias ou dias do mês."}}, ""},
      {"/api/ferias/base", {{"base", "mes"}}, 200, {{"ok", true}}, "Regra de férias alterada"},
      {"/api/ferias/anteriores", {{"employee_id", ana}, {"quitado_ate", "31/01/2024"}}, 200, {{"ok", true}},
       "Férias anteriores informadas"},
      {"/api/employees/unarchive", {{"employee_id", bia}}, 200, {{"ok", true}}, "Arquivamento desfeito"},
      {"/api/month/close", {{"month", "2024-06"}}, 200, {{"ok", true}}, "Folha fechada"},
      {"/api/month/close", {{"month", "2024-06"}}, 200, {{"ok", true}, {"already_closed", true}}, ""},
      {"/api/month/reopen", {{"month", "2024-06"}}, 200, {{"ok", true}}, "Folha reaberta"},
  };
  for (const auto& c : cases) {
    // The count is taken again for each row, because the audit rows of earlier operations stay in
    // the table.
    const std::size_t before = audit_actions().size();
    auto reply = post(c.path, c.body);
    EXPECT_EQ(reply.status, c.status) << c.path;
    EXPECT_EQ(reply.json(), c.reply) << c.path;
    auto actions = audit_actions();
    // A refused or repeated operation must add no audit row at all, as with the second close of
    // 2024-06, which answers already_closed.
    if (c.audit.empty()) {
      EXPECT_EQ(actions.size(), before) << c.path;
    } else {
      // Only growth is required, since the last row is the one compared. The assertion ends the
      // test here because the rows that follow would run on a world that lacks this step.
      ASSERT_GT(actions.size(), before) << c.path;
      EXPECT_EQ(actions.back(), c.audit) << c.path;
    }
  }
  // The reply said no more than ok, so the column itself is read: the date sent as 31/01/2024 is
  // stored as 2024-01-31.
  EXPECT_EQ(*connect().text_value("SELECT ferias_quitado_ate FROM employees WHERE id=?", {ana}), "2024-01-31");
}

// The month is sent under the key "competence", which these operations do not take as another name
// for "month". The value would be valid, so the refusal comes from the key.
TEST_F(WriteDispatch, TheMonthOperationsAreGivenTheMonthOnly) {
  for (std::string path : {"/api/prepare-month", "/api/month/close", "/api/month/reopen"}) {
    auto reply = post(path, {{"competence", "2024-06"}});
    EXPECT_EQ(reply.status, 400) << path;
    EXPECT_EQ(reply.error(), "Competência inválida. Use MM/AAAA, entre 1900 e 2199.") << path;
  }
}

TEST_F(WriteDispatch, TheQueryStringTakesNoPartInMatching) {
  // The query names another month than the body and carries a bare flag, yet the path still finds
  // its operation.
  auto reply = post("/api/prepare-month?month=1999-01&x", {{"month", "2024-06"}});
  EXPECT_EQ(reply.json(), Json::parse(R"({"ok": true, "changed": 0})"));
}

TEST_F(WriteDispatch, ARubricChangeAnswersTheWholeCatalogue) {
  auto reply = post("/api/rubricas", {{"acao", "ocultar"}, {"id", "aluguel"}});
  ASSERT_EQ(reply.status, 200);
  Json body = reply.json();
  EXPECT_EQ(body["ok"], true);
  // The size is asserted before entries are read by position. A hidden rubric keeps its place in
  // the list and is only flagged, and entry 0 shows that the flag did not spread to another.
  ASSERT_EQ(body["rubricas"].size(), 11u);
  EXPECT_EQ(body["rubricas"][8]["id"], "aluguel");
  EXPECT_EQ(body["rubricas"][8]["oculta"], true);
  EXPECT_EQ(body["rubricas"][0]["oculta"], false);
}

// No target is normalised on its way to the table: a trailing or doubled slash, other letter case,
// an escaped slash and dot segments each make a different path. "/api/state" is there because a
// path that answers GET is still no POST route.
TEST_F(WriteDispatch, PathsThatAreNotExactlyARouteAnswer404WithoutReadingTheBody) {
  const std::string before = dump();
  for (std::string target : {"/api/plans/", "/API/PLANS", "/api/plans%2Fcancel", "/api/Plans", "/api/state",
                             "/api/employees/1", "/api/logo/", "//api/plans", "/api/plans/../plans"}) {
    // Each target gets a connection of its own. The 50 announced bytes never arrive, so a second
    // request on the same connection could be taken for the missing body.
    LoopbackClient client(port());
    // The body is announced but never sent: the reply must not wait for it.
    client.send(client.format(request("POST", target, "", {{"Content-Length", "50"}})));
    auto reply = client.receive();
    EXPECT_EQ(reply.status, 404) << target;
    EXPECT_EQ(reply.error(), "Rota não encontrada.") << target;
  }
  EXPECT_EQ(dump(), before);
}

TEST_F(WriteDispatch, RefusesABadBodyBeforeAnyOperationRuns) {
  const std::string before = dump();
  struct Case {
    std::string path, body;
    testsupport::Headers headers;
    int status;
    std::string error;
  };
  // The figure is in whole units of 1024 bytes: 1000000 / 1024 = 976.56, shown as 976. An empty
  // body is refused with this same message.
  const std::string too_big = "Arquivo/requisição excede o limite (976 KB).";
  // The type is judged before the content, so valid JSON sent as text/plain gets 415. The
  // comparison is strict: capitals, or a space before the semicolon, are refused too. Past that
  // check, well-formed JSON that is not an object gets the same 400 as a text cut short.
  const std::vector<Case> cases = {
      {"/api/plans", R"({"employee_id": 1})", {{"Content-Type", "text/plain"}}, 415, "Envie um JSON válido."},
      {"/api/plans", R"({"employee_id": 1})", {{"Content-Type", "application/json ; charset=utf-8"}}, 415,
       "Envie um JSON válido."},
      {"/api/month/close", R"({"month": "2024-05"})", {{"Content-Type", "Application/JSON"}}, 415,
       "Envie um JSON válido."},
      {"/api/employees", R"({"reg": "5"})", {{"Content-Type", "text/plain"}}, 415, "Envie um JSON válido."},
      {"/api/plans", "[]", {}, 400, "JSON inválido."},
      {"/api/plans", "3", {}, 400, "JSON inválido."},
      {"/api/month/close", "null", {}, 400, "JSON inválido."},
      {"/api/entries/bulk", "{\"month\": ", {}, 400, "JSON inválido."},
      {"/api/settings", "\"texto\"", {}, 400, "JSON inválido."},
      {"/api/plans", "", {{"Content-Type", "application/json"}}, 413, too_big},
      {"/api/acesso/definir", "", {{"Content-Type", "application/json"}}, 413, too_big},
      {"/api/erros/tela", "", {{"Content-Type", "application/json"}}, 413, too_big},
  };
  for (const auto& c : cases) {
    auto reply = call("POST", c.path, c.body, c.headers);
    EXPECT_EQ(reply.status, c.status) << c.path << " " << c.body;
    EXPECT_EQ(reply.error(), c.error) << c.path << " " << c.body;
  }
  EXPECT_EQ(dump(), before);
  // Sessions are counted apart from the database dump, as one of the refused paths belongs to the
  // access routes.
  EXPECT_EQ(acesso::SESSOES.tamanho(), 0u);
}

TEST_F(WriteDispatch, ABodyNestedFarTooDeepIsInvalidJsonNotAFault) {
  // A hundred thousand levels would exhaust any recursive parser's stack; the body is the
  // sender's mistake, so nothing is logged for support.
  const std::size_t levels = 100000;
  // Both halves together make 200000 bytes, well under the size limit, so it is the parser that
  // has to refuse the text and not the length check.
  const std::string nested = std::string(levels, '[') + std::string(levels, ']');
  const std::string before = dump();
  for (const char* path : {"/api/acesso/entrar", "/api/plans", "/api/entries/bulk"}) {
    // The bare array could be refused just for not being an object. The second body is an object
    // with the nesting under a key, so there the depth alone is at fault.
    for (const std::string& body : {nested, "{\"senha\": " + nested + "}"}) {
      auto reply = call("POST", path, body);
      EXPECT_EQ(reply.status, 400) << path;
      EXPECT_EQ(reply.error(), "JSON inválido.") << path;
    }
  }
  EXPECT_EQ(dump(), before);
  // The reply alone would not show a fault that was caught and logged on the way, so the error log
  // must be empty as well.
  EXPECT_TRUE(acesso::Erros(data).listar(10).empty());
}

// The length rules differ from those of the JSON routes: a missing or zero length is accepted
// here, and neither the type nor the content of a body matters. A length that is no number or is
// negative gets 400, and one above the limit gets 413.
TEST_F(WriteDispatch, BodylessRoutesReadAndIgnoreABodyOrRefuseABadLength) {
  struct Case {
    std::string body;
    testsupport::Headers headers;
    int status;
  };
  const std::vector<Case> cases = {
      {"", {}, 200},                                    // no Content-Length at all
      {"", {{"Content-Length", "0"}}, 200},             //
      {R"({"ignorado": [1, 2]})", {}, 200},             // read and thrown away
      {"isto não é JSON", {{"Content-Type", "text/plain"}}, 200},
      {"", {{"Content-Length", "abc"}}, 400},           // refused before the route's work
      {"", {{"Content-Length", "-1"}}, 400},
      {"", {{"Content-Length", "1000001"}}, 413},
  };
  for (const auto& c : cases) {
    // A successful lock ends the session, so each case opens a new one; with a shared session the
    // later cases would have nothing left to lock.
    const std::string sid = acesso::_nova_sessao();
    const std::string cookie = "kavu_sessao=" + sid;
    auto headers = c.headers;
    headers.emplace_back("Cookie", cookie);
    // The request is written by hand so that a bad Content-Length goes out as given. For 1000001
    // no body follows, so the reply has to come from the header alone.
    LoopbackClient client(port());
    client.send(client.format(request("POST", "/api/acesso/bloquear", c.body, headers)));
    auto reply = client.receive();
    EXPECT_EQ(reply.status, c.status) << c.body << " " << (c.headers.empty() ? "" : c.headers[0].second);
    // The lock (the route's own work) happened exactly when the request was answered 200.
    EXPECT_EQ(acesso::SESSOES.contem(sid), c.status != 200);
  }
}

}  // namespace
