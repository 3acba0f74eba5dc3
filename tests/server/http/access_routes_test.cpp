// The access password routes over HTTP: setting, logging in, the lock-out, recovery, removal
// and locking again, with their cookies and audit rows.
#include <gtest/gtest.h>

#include "acesso/sessions.h"
#include "common/regex.h"
#include "support/at_once.h"
#include "support/failing_audit.h"
#include "support/http_app.h"

namespace {

using testsupport::FAST_PASSWORD;
using testsupport::FAST_RECORD;
using testsupport::HttpReply;
using testsupport::KNOWN_RECORD;
using testsupport::LoopbackClient;

const std::string BLOCKED = "Sistema bloqueado. Digite a senha para continuar.";
// Max-Age=0 makes the browser drop the cookie at once. The name and path have to match those of
// the session cookie, or the browser would treat it as a different one.
const std::string CLEARING = "kavu_sessao=; HttpOnly; SameSite=Strict; Path=/; Max-Age=0";

// The server runs inside the test process, so the tests send requests over HTTP and also look
// straight into the live session table, acesso::SESSOES.
class AccessRoutes : public testsupport::HttpAppTest {
 protected:
  void SetUp() override {
    HttpAppTest::SetUp();
    reply_wait = std::chrono::seconds(60);
  }
  /// The session id a Set-Cookie value gives, after checking the value's whole form.
  static std::string session_of(const HttpReply& reply) {
    auto cookie = reply.header("Set-Cookie");
    if (!cookie) {
      // A fatal ASSERT can't be used in a function that returns a value, so the failure is
      // recorded and the test goes on with an empty id.
      ADD_FAILURE() << "no Set-Cookie";
      return "";
    }
    const std::string prefix = "kavu_sessao=", suffix = "; HttpOnly; SameSite=Strict; Path=/";
    EXPECT_TRUE(cookie->starts_with(prefix) && cookie->ends_with(suffix)) << *cookie;
    std::string sid = cookie->substr(prefix.size(), cookie->size() - prefix.size() - suffix.size());
    EXPECT_EQ(sid.size(), 43u);
    // A well-formed value isn't enough: the id must name a session the server holds at this
    // moment.
    EXPECT_TRUE(acesso::SESSOES.contem(sid));
    return sid;
  }
  static std::string cookie(const std::string& sid) { return "kavu_sessao=" + sid; }
  /// Whether the Cookie value gets through the lock of the API.
  bool unlocks(const std::string& cookie_value) {
    // Tells a good cookie from a bad one only while a password is stored, since without one the
    // API isn't locked.
    return get("/api/state?month=2024-05", {{"Cookie", cookie_value}}).status == 200;
  }
  std::int64_t audits(const std::string& action) {
    // COUNT(*) gives a row even when nothing matches, so there is a value to dereference.
    return *connect().int_value("SELECT COUNT(*) FROM audits WHERE action=?", {action});
  }
};

TEST_F(AccessRoutes, SettingAPasswordGivesTheCodeOnceAndOneSession) {
  // A session from before the password existed. Setting the password must end it, or that browser
  // would stay inside the lock.
  const std::string other = acesso::_nova_sessao();
  HttpReply reply = post("/api/acesso/definir", {{"senha", "segredo1"}, {"senha_atual", "ignorada"}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  Json body = reply.json();
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(body["ok"], true);
  const std::string code = body["codigo_recuperacao"];
  EXPECT_TRUE(regex::Pattern("[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}").matches(code)) << code;
  const std::string mine = session_of(reply);
  EXPECT_FALSE(acesso::SESSOES.contem(other));
  // Only the session handed out with the reply is left.
  EXPECT_EQ(acesso::SESSOES.tamanho(), 1u);
  EXPECT_EQ(audits("Senha de acesso definida"), 1);
  EXPECT_EQ(*connect().text_value("SELECT detail FROM audits ORDER BY id DESC"),
            "Abertura do sistema protegida por senha");

  // The API is now locked for everyone but this browser.
  EXPECT_TRUE(unlocks(cookie(mine)));
  EXPECT_FALSE(unlocks(cookie(other)));
  EXPECT_EQ(get("/api/state?month=2024-05").error(), BLOCKED);

  // A change needs the current password, checked before the new password's rules.
  HttpReply wrong = post("/api/acesso/definir", {{"senha", "x"}, {"senha_atual", "errada"}}, {{"Cookie", cookie(mine)}});
  // "x" is also too short, which alone would give 400, so the 401 shows which check comes first.
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.error(), "Senha atual incorreta.");
  EXPECT_FALSE(wrong.header("Set-Cookie"));
  HttpReply changed =
      post("/api/acesso/definir", {{"senha", "segredo2"}, {"senha_atual", "segredo1"}}, {{"Cookie", cookie(mine)}});
  ASSERT_EQ(changed.status, 200);
  EXPECT_NE(changed.json()["codigo_recuperacao"], code);
  // A change ends even the session that asked for it; that browser continues with the new cookie
  // in the reply.
  EXPECT_FALSE(unlocks(cookie(mine)));
  EXPECT_TRUE(unlocks(cookie(session_of(changed))));
  // The first code went with the first password.
  EXPECT_EQ(post("/api/acesso/recuperar", {{"codigo", code}}).error(), "Código de recuperação incorreto.");
}

TEST_F(AccessRoutes, RefusesANewPasswordThatBreaksTheRules) {
  const std::string size = "A senha precisa ter de 6 a 128 caracteres.";
  const std::string blank = "A senha não pode começar nem terminar com espaço.";
  // 5 and 129 characters fall just outside the range of 6 to 128. The number 123456 is refused
  // although it has six digits, because only text counts as a password. The two blank cases have
  // seven characters, so only the space or tab at the edge can be what fails.
  for (const auto& [senha, error] : std::vector<std::pair<Json, std::string>>{
           {Json(), size}, {"12345", size}, {std::string(129, 'a'), size}, {123456, size},
           {" abcdef", blank}, {"abcdef\t", blank}}) {
    // The null case sends an empty object, that is, a request without the field at all.
    HttpReply reply = post("/api/acesso/definir", senha.is_null() ? Json::object() : Json{{"senha", senha}});
    EXPECT_EQ(reply.status, 400) << senha.dump();
    EXPECT_EQ(reply.error(), error) << senha.dump();
    EXPECT_FALSE(reply.header("Set-Cookie"));
  }
  // Refused attempts leave neither a password record nor an audit row.
  EXPECT_FALSE(stored_record());
  EXPECT_TRUE(audit_actions().empty());
  EXPECT_EQ(post("/api/acesso/definir", {{"senha", "ãbcdeé"}}).status, 200);  // six characters, eight bytes
}

TEST_F(AccessRoutes, FiveWrongPasswordsLockEveryAttemptForAMinute) {
  const std::string cookie_value = lock_with_password();
  for (int i = 0; i < 5; ++i) {
    // The third attempt has no password field and the fourth sends a number. Both answer like a
    // wrong password and count towards the five; were they not counted, the next login would
    // succeed.
    HttpReply wrong = post("/api/acesso/entrar", i == 2 ? Json::object() : Json{{"senha", i == 3 ? Json(7) : Json("errada")}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.error(), "Senha incorreta.") << i;
    EXPECT_FALSE(wrong.header("Set-Cookie"));
  }
  // Even the right password is refused during the wait, so the reply doesn't reveal whether it was
  // correct.
  HttpReply locked = post("/api/acesso/entrar", {{"senha", FAST_PASSWORD}});
  EXPECT_EQ(locked.status, 401);
  EXPECT_EQ(locked.error(), "Muitas tentativas erradas. Aguarde 60 segundos.");
  // Login and recovery share one lock-out: five wrong passwords also block a valid recovery code.
  EXPECT_EQ(post("/api/acesso/recuperar", {{"codigo", testsupport::KNOWN_CODE}}).error(),
            "Muitas tentativas erradas. Aguarde 60 segundos.");
  // 60 - 59 leaves 1 second in the message, and one second later the login is accepted. The
  // attempts refused during the wait therefore don't extend it.
  clock.advance(std::chrono::seconds(59));
  EXPECT_EQ(post("/api/acesso/entrar", {{"senha", FAST_PASSWORD}}).error(),
            "Muitas tentativas erradas. Aguarde 1 segundos.");
  clock.advance(std::chrono::seconds(1));
  HttpReply in = post("/api/acesso/entrar", {{"senha", FAST_PASSWORD}});
  ASSERT_EQ(in.status, 200);
  EXPECT_EQ(in.json(), Json::parse(R"({"ok": true})"));
  EXPECT_TRUE(unlocks(cookie(session_of(in))));
  EXPECT_TRUE(unlocks(cookie_value));  // a login ends no other session
  // Neither the wrong attempts nor the login itself writes an audit row.
  EXPECT_TRUE(audit_actions().empty());
}

TEST_F(AccessRoutes, TheRecoveryCodeRemovesThePasswordInAnySpelling) {
  store_record(KNOWN_RECORD);
  const std::string other = acesso::_nova_sessao();
  // The code is accepted in lower case and without the hyphens it is shown with.
  HttpReply reply = post("/api/acesso/recuperar", {{"codigo", "abcd0123456789ef"}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.json(), Json::parse(R"({"ok": true})"));
  // Recovery hands out a fresh session and ends the earlier ones, although no password is left for
  // the lock to check.
  const std::string mine = session_of(reply);
  EXPECT_FALSE(stored_record());
  EXPECT_FALSE(acesso::SESSOES.contem(other));
  EXPECT_EQ(acesso::SESSOES.tamanho(), 1u);
  EXPECT_EQ(audit_actions(), std::vector<std::string>{"Senha removida"});
  EXPECT_EQ(*connect().text_value("SELECT detail FROM audits ORDER BY id DESC"), "Código de recuperação usado");
  // The code went with the record, so a second use is answered with 400 for having no password,
  // not with 401 for a wrong code.
  HttpReply again = post("/api/acesso/recuperar", {{"codigo", "abcd0123456789ef"}});
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.error(), "Não há senha definida.");
}

TEST_F(AccessRoutes, RemovingThePasswordKeepsEverySession) {
  const std::string cookie_value = lock_with_password();
  HttpReply wrong = post("/api/acesso/remover", {{"senha_atual", "errada"}}, {{"Cookie", cookie_value}});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.error(), "Senha atual incorreta.");
  // A wrong current password leaves the stored record exactly as it was.
  EXPECT_EQ(stored_record(), FAST_RECORD);

  HttpReply reply = post("/api/acesso/remover", {{"senha_atual", FAST_PASSWORD}}, {{"Cookie", cookie_value}});
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.json(), Json::parse(R"({"ok": true})"));
  EXPECT_FALSE(reply.header("Set-Cookie"));
  EXPECT_FALSE(stored_record());
  // Unlike setting a password or recovering, removal keeps the existing session and sends no new
  // cookie.
  EXPECT_EQ(acesso::SESSOES.tamanho(), 1u);
  // With no password it still answers and audits.
  EXPECT_EQ(post("/api/acesso/remover", Json::object()).status, 200);
  // One row for the real removal and one for the call with no password stored; the refused attempt
  // added none.
  EXPECT_EQ(audits("Senha de acesso removida"), 2);
}

TEST_F(AccessRoutes, LockingSendsTheClearingCookieWithOneReplyOnly) {
  const std::string cookie_value = lock_with_password();
  // Both requests go through one client, so a cookie header left over from the first reply would
  // show up on the second.
  LoopbackClient client(port());
  HttpReply reply = client.request(request("POST", "/api/acesso/bloquear", "", {{"Cookie", cookie_value}}));
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.json(), Json::parse(R"({"ok": true})"));
  EXPECT_EQ(reply.header("Set-Cookie"), CLEARING);
  // The session is gone on the server too, so the old cookie stops working even if a browser keeps
  // sending it.
  EXPECT_EQ(acesso::SESSOES.tamanho(), 0u);
  // This route answers without a cookie while the lock is on, which makes it usable for the
  // follow-up request.
  HttpReply next = client.request(request("GET", "/api/bootstrap"));
  EXPECT_EQ(next.status, 200);
  EXPECT_FALSE(next.header("Set-Cookie"));
  EXPECT_FALSE(unlocks(cookie_value));
  EXPECT_EQ(call("POST", "/api/acesso/bloquear").error(), BLOCKED);  // locked: no session, no route

  // Open again: a lock without any cookie still answers with the clearing cookie.
  connect().run("DELETE FROM settings WHERE key='acesso_senha'");
  // Sent with no cookie and no session: locking again is harmless and gives the same reply.
  HttpReply open = call("POST", "/api/acesso/bloquear");
  EXPECT_EQ(open.status, 200);
  EXPECT_EQ(open.header("Set-Cookie"), CLEARING);
}

TEST_F(AccessRoutes, WhileLockedOnlyTheOpenRoutesAreServed) {
  lock_with_password();
  const std::vector<std::string> locked = {
      "/api/rubricas", "/api/prepare-month", "/api/freelance/days", "/api/plans", "/api/plans/cancel",
      "/api/plans/release", "/api/absences", "/api/absences/remove", "/api/employees/archive",
      "/api/desligamentos", "/api/desligamentos/cancelar", "/api/rescisoes", "/api/ferias", "/api/ferias/valores",
      "/api/ferias/cancelar", "/api/ferias/base", "/api/ferias/anteriores", "/api/employees/unarchive",
      "/api/month/close", "/api/month/reopen", "/api/month", "/api/employees", "/api/entries/bulk", "/api/settings",
      "/api/logo", "/api/acesso/definir", "/api/acesso/remover", "/api/acesso/bloquear", "/api/erros/config",
      "/api/erros/enviar"};
  // Taken after the password is stored, so the comparison below covers only what the refused
  // requests might have written.
  const std::string before = dump();
  for (const std::string& path : locked) {
    // The empty object goes out without a cookie. The lock has to answer before the route looks at
    // the body, so the reply is the same for each path.
    HttpReply reply = call("POST", path, "{}");
    EXPECT_EQ(reply.status, 401) << path;
    EXPECT_EQ(reply.error(), BLOCKED) << path;
  }
  EXPECT_EQ(dump(), before);
  // These replies come from the routes themselves and not from the lock. Login and recovery must
  // stay reachable, or a locked system could not be opened again.
  EXPECT_EQ(post("/api/acesso/entrar", {{"senha", "errada"}}).error(), "Senha incorreta.");
  EXPECT_EQ(post("/api/acesso/recuperar", {{"codigo", "0"}}).error(), "Código de recuperação incorreto.");
  EXPECT_EQ(post("/api/erros/tela", {{"mensagem", "x"}}).status, 200);
}

// A change that fails after the access module's call (here at its audit row) is rolled back
// whole: the password stays, and so does every session.
TEST_F(AccessRoutes, OfTwoChangesAtOnceWithTheSameCurrentPasswordOneIsTakenAndItsCodeWorks) {
  store_record(FAST_RECORD);
  // Each request has a live session of its own, so both can pass the lock and compete over the
  // same current password.
  const std::string sessions[2] = {acesso::_nova_sessao(), acesso::_nova_sessao()};
  const std::string news[2] = {"primeira-nova", "segunda-nova"};
  HttpReply replies[2];
  // Each thread writes only its own element of replies, so the array needs no lock.
  testsupport::at_once(2, [&](int b) {
    replies[b] = post("/api/acesso/definir", {{"senha", news[b]}, {"senha_atual", FAST_PASSWORD}},
                      {{"Cookie", cookie(sessions[b])}});
  });
  // The sum counts the successes and must be exactly 1. It is an ASSERT because the index of the
  // winner, used from here on, means nothing otherwise.
  ASSERT_EQ((replies[0].status == 200) + (replies[1].status == 200), 1) << replies[0].body << " " << replies[1].body;
  const int winner = replies[0].status == 200 ? 0 : 1;
  const HttpReply& refused = replies[1 - winner];
  EXPECT_EQ(refused.status, 401);
  // Refused by the record the winner wrote, or already logged out by it.
  EXPECT_TRUE(refused.error() == "Senha atual incorreta." || refused.error() == BLOCKED) << refused.error();
  EXPECT_FALSE(refused.header("Set-Cookie"));
  // The refused change leaves no audit row.
  EXPECT_EQ(audits("Senha de acesso definida"), 1);

  // The stored password is the winner's, and the code the winner was shown is the one that works.
  EXPECT_EQ(post("/api/acesso/entrar", {{"senha", news[1 - winner]}}).status, 401);
  // Login is tried before recovery, because recovery removes the password that it checks.
  EXPECT_EQ(post("/api/acesso/entrar", {{"senha", news[winner]}}).status, 200);
  HttpReply recovered = post("/api/acesso/recuperar", {{"codigo", replies[winner].json()["codigo_recuperacao"]}});
  EXPECT_EQ(recovered.status, 200) << recovered.body;
  EXPECT_FALSE(stored_record());
}

TEST_F(AccessRoutes, AFailedChangeLogsNobodyOut) {
  const std::string cookie_value = lock_with_password();
  // Stays in force until the end of the test, so it makes both the password change and the
  // recovery below fail at their audit row.
  testsupport::FailingAudit failing(db_file);
  HttpReply change =
      post("/api/acesso/definir", {{"senha", "segredo2"}, {"senha_atual", FAST_PASSWORD}}, {{"Cookie", cookie_value}});
  EXPECT_NE(change.status, 200);
  EXPECT_FALSE(change.header("Set-Cookie"));
  EXPECT_EQ(stored_record(), FAST_RECORD);
  // The old cookie still works, so sessions are not ended by a change that was rolled back.
  EXPECT_TRUE(unlocks(cookie_value));

  // Swaps in a record whose recovery code is known. Writing it directly leaves the session from
  // above alive.
  store_record(KNOWN_RECORD);
  HttpReply recovery = post("/api/acesso/recuperar", {{"codigo", testsupport::KNOWN_CODE}});
  EXPECT_NE(recovery.status, 200);
  EXPECT_FALSE(recovery.header("Set-Cookie"));
  EXPECT_EQ(stored_record(), KNOWN_RECORD);
  EXPECT_TRUE(unlocks(cookie_value));
  // Still the one session from the start: the failed recovery neither ended it nor left a new one
  // behind.
  EXPECT_EQ(acesso::SESSOES.tamanho(), 1u);
}

}  // namespace
