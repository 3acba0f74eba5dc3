// The employee update and the logo removal.
#include <gtest/gtest.h>

#include "support/http_app.h"

namespace {

using testsupport::write_file;

// Drives the employee update and the logo removal through a running server, checking both the
// reply and what each request leaves in the database or the data folder. A test seeds rows or
// files, sends with call, then reads back over its own connection. Comparing dump() before and
// after shows whether a request wrote. One test goes below call to a raw client, so that it can
// hold the body back.
class PutDeleteRoutes : public testsupport::HttpAppTest {
 protected:
  std::int64_t audits(const std::string& action) {
    return connect().int_value("SELECT COUNT(*) FROM audits WHERE action=?", {action}).value_or(0);
  }
};

TEST_F(PutDeleteRoutes, UpdatesAnEmployeeNamedByTheDigitsOfThePath) {
  const std::vector<std::string> names = {"Ana", "Bia", "Caio", "Davi", "Eva", "Febe", "Gil"};
  // Ids run from 1 to 7 while reg runs from "101" to "107", so id 7 can't be confused with a reg.
  for (std::size_t i = 0; i < names.size(); ++i) insert_employee(std::to_string(101 + i), names[i]);
  // "007" must be read as 7 and the query string must stay out of the id. The body has no reg,
  // which keeps its "107".
  auto reply = call("PUT", "/api/employees/007?ignorado=1", R"({"full_name": "Maria da Silva", "sector": "Loja"})");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.json(), Json::parse(R"({"ok": true, "employee_id": 7})"));
  auto row = connect().row("SELECT full_name, sector, reg FROM employees WHERE id=7");
  EXPECT_EQ((*row)["full_name"], "Maria da Silva");
  EXPECT_EQ((*row)["sector"], "Loja");
  EXPECT_EQ((*row)["reg"], "107");

  const std::string before = dump();
  // An empty object is a valid update. Together with the PUT above it makes the two audit rows
  // counted next.
  EXPECT_EQ(call("PUT", "/api/employees/3", "{}").json()["employee_id"], 3);
  EXPECT_EQ(audits("Cadastro salvo"), 2);
  EXPECT_NE(dump(), before);  // updated_at and the audit row, nothing else changed by an empty body
}

TEST_F(PutDeleteRoutes, RefusesBadUpdatesWithoutWritingAnything) {
  insert_employee("10", "Ana");
  insert_employee("20", "Bia");
  const std::string before = dump();
  struct Case {
    std::string target, body;
    int status;
    std::string error;
  };
  // The first two rows fix the order of checks: with id 0 in both, "[]" gets the JSON message, so
  // the body is judged before the id. Twenty nines exceed 64 bits and must end as not found, never
  // wrap to a real id. Reg "20" is Bia's, so giving it to Ana is a conflict.
  const std::vector<Case> cases = {
      {"/api/employees/0", "{}", 400, "Funcionário inválido."},
      {"/api/employees/0", "[]", 400, "JSON inválido."},
      {"/api/employees/99", "{}", 400, "Funcionário não encontrado."},
      {"/api/employees/99999999999999999999", "{}", 400, "Funcionário não encontrado."},
      {"/api/employees/1", R"({"contract": "PJ"})", 400, "Contrato inválido."},
      {"/api/employees/1", R"({"reg": "20"})", 409,
       "Esse registro já pertence a outro funcionário, inclusive arquivado."},
  };
  for (const auto& c : cases) {
    auto reply = call("PUT", c.target, c.body);
    EXPECT_EQ(reply.status, c.status) << c.target << " " << c.body;
    EXPECT_EQ(reply.error(), c.error);
  }
  EXPECT_EQ(dump(), before);
}

TEST_F(PutDeleteRoutes, AnswersNotFoundBeforeReadingTheBody) {
  for (std::string target : {"/api/employees/12/", "/api/employees/", "/api/employees/-3", "/api/employees/abc",
                             "/api/employees", "/api/logo"}) {
    // One connection for each target, since every request leaves 50 promised bytes unsent and
    // nothing could follow it on the same connection.
    testsupport::LoopbackClient client(port());
    // The body is announced but never sent: the reply must not wait for it.
    client.send(client.format(request("PUT", target, "", {{"Content-Length", "50"}})));
    auto reply = client.receive();
    EXPECT_EQ(reply.status, 404) << target;
    EXPECT_EQ(reply.error(), "Rota não encontrada.");
  }
  for (std::string target : {"/api/logo/", "/api/employees/3"}) EXPECT_EQ(call("DELETE", target).status, 404);
}

TEST_F(PutDeleteRoutes, RemovesEveryLogoFileAndKeepsTheRest) {
  for (std::string name :
       {"logo.png", "logo.webp", "LOGO.jpeg", "logo.gif", "logo.PNG", "logo.txt", "logo_antiga.png"}) {
    write_file(data / name, "x");
  }
  // "LOGO.png" was never written, so it exists only where it is another spelling of "logo.png".
  // This has to be asked before the DELETE, which removes "logo.png" and would make the answer
  // true everywhere.
  const bool names_differ_by_case = !std::filesystem::exists(data / "LOGO.png");
  // A directory whose name starts like a logo file has to survive the removal.
  std::filesystem::create_directories(data / "logo.jpeg.d");
  auto reply = call("DELETE", "/api/logo");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.json(), Json::parse(R"({"ok": true})"));
  for (std::string gone : {"logo.png", "logo.webp", "LOGO.jpeg"}) EXPECT_FALSE(std::filesystem::exists(data / gone));
  for (std::string kept : {"logo.gif", "logo.txt", "logo_antiga.png", "logo.jpeg.d"}) {
    EXPECT_TRUE(std::filesystem::exists(data / kept)) << kept;
  }
  // Where names differ by case alone (Linux), another extension's case is another file, kept;
  // where they do not (Windows), "logo.PNG" was "logo.png" all along.
  if (names_differ_by_case) {
    EXPECT_TRUE(std::filesystem::exists(data / "logo.PNG"));
  }
  EXPECT_EQ(call("DELETE", "/api/logo").status, 200);  // nothing left: still answered, still audited
  auto rows = connect().rows("SELECT action, detail FROM audits WHERE action='Logo removida'");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["detail"], "Retirada a logo personalizada.");
}

}  // namespace
