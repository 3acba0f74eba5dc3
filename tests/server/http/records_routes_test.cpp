// The working month, new employees and bulk manual values over HTTP.
#include <gtest/gtest.h>

#include "support/http_app.h"

namespace {

using testsupport::HttpReply;

// Posts to the month, employee and bulk value routes and checks the reply against the database.
// Accepted requests are confirmed by SQL over a separate connection. Refused ones are run as a
// table between two dump() calls, so one comparison at the end proves that none of them wrote, not
// even an audit row. The helpers dereference their results, so the queries given to them must
// return a value.
class RecordsRoutes : public testsupport::HttpAppTest {
 protected:
  // The base is set up first, then the wait for a reply is set to 60 seconds. The batch of 5000
  // items is the largest request held to it.
  void SetUp() override {
    HttpAppTest::SetUp();
    reply_wait = std::chrono::seconds(60);
  }
  // Reads the stored setting directly, so a test sees what was saved and not what a reply claims.
  // The settings row must exist.
  std::string current_month() {
    return *connect().text_value("SELECT value FROM settings WHERE key='current_month'");
  }
  // Takes any query that yields one integer, not just a COUNT. The bulk test also reads an amount
  // of cents with it.
  std::int64_t count(const std::string& sql) { return *connect().int_value(sql); }
};

TEST_F(RecordsRoutes, AMonthIsStoredOnlyWhenValid) {
  // Fixes the starting month, since the check after the refusals relies on it being 2024-05.
  ASSERT_EQ(current_month(), "2024-05");
  const std::string invalid = "Competência inválida. Use MM/AAAA, entre 1900 e 2199.";
  // In turn: absent, month 13, the year just below 1900, month before year, a leading space, a
  // number instead of text, and null. All must give the same 400.
  for (const Json& body : {Json::object(), Json{{"month", "2024-13"}}, Json{{"month", "1899-12"}},
                           Json{{"month", "12/2024"}}, Json{{"month", " 2024-06"}}, Json{{"month", 202406}},
                           Json{{"month", nullptr}}}) {
    HttpReply reply = post("/api/month", body);
    EXPECT_EQ(reply.status, 400) << body.dump();
    EXPECT_EQ(reply.error(), invalid) << body.dump();
  }
  EXPECT_EQ(current_month(), "2024-05");
  // The upper limit is inclusive: December 2199 is the last month accepted.
  EXPECT_EQ(post("/api/month", {{"month", "2199-12"}}).json(), Json::parse(R"({"ok": true, "month": "2199-12"})"));
  EXPECT_EQ(current_month(), "2199-12");
}

TEST_F(RecordsRoutes, AClosedMonthIsSelectedWithoutTouchingItsItems) {
  const std::int64_t ana = insert_employee("1", "Ana Souza");
  // A recurring plan from 2024-04 gives that month an item before it is closed. ASSERT is used
  // because the rest proves nothing if the plan or the closing fails.
  ASSERT_EQ(post("/api/plans", {{"employee_id", ana}, {"rubric", "grat"}, {"kind", "recurring"},
                                {"start_month", "2024-04"}, {"amount_cents", 1000}})
                .status,
            200);
  ASSERT_EQ(post("/api/month/close", {{"month", "2024-04"}}).status, 200);
  // Archived after the closing: a preparation that ran now would hold the item.
  connect().run("UPDATE employees SET terminated_on='2024-03-31' WHERE id=?", {ana});
  const std::string before = dump();
  EXPECT_EQ(post("/api/month", {{"month", "2024-04"}}).json(), Json::parse(R"({"ok": true, "month": "2024-04"})"));
  EXPECT_EQ(current_month(), "2024-04");
  // Selecting the month rightly changes this one setting. It is put back to its value at the time
  // of the first dump, so that any difference left would come from items, audits or other rows.
  connect().run("UPDATE settings SET value='2024-05' WHERE key='current_month'");
  EXPECT_EQ(dump(), before);
}

TEST_F(RecordsRoutes, ANewEmployeeTakesTheDefaultsAndNeverUpdatesAnother) {
  // Only reg and the two names are sent. Everything else in the row read below is a default, such
  // as contract "CLT" and a daily rate of 0.
  Json first = post("/api/employees", {{"reg", "5"}, {"full_name", "Ana Souza"}, {"short_name", "Ana"}}).json();
  EXPECT_EQ(first, Json::parse(R"({"ok": true, "employee_id": 1})"));
  Json row = *connect().row(
      "SELECT reg,contract,daily_cents,sector,job_title,hired_on,active,terminated_on FROM employees WHERE id=1");
  EXPECT_EQ(row, Json::parse(R"({"reg": "5", "contract": "CLT", "daily_cents": 0, "sector": "", "job_title": "",
                                 "hired_on": "", "active": 1, "terminated_on": ""})"));
  // An id in the body names nobody: this is a second employee.
  Json second = post("/api/employees", {{"id", 1}, {"reg", "6"}, {"full_name", "Bia Lima"}, {"short_name", "Bia"}})
                    .json();
  EXPECT_EQ(second, Json::parse(R"({"ok": true, "employee_id": 2})"));
  EXPECT_EQ(*connect().text_value("SELECT full_name FROM employees WHERE id=1"), "Ana Souza");
}

TEST_F(RecordsRoutes, RefusesABadEmployeeWithTheBooksMessage) {
  insert_employee("7", "Ana Souza");
  const std::string before = dump();
  struct Case {
    Json body;
    int status;
    std::string error;
  };
  const Json base = {{"full_name", "Caio Reis"}, {"short_name", "Caio"}};
  // Merges extra into a copy of base: new members are added and an existing one, such as
  // full_name, is replaced. base itself stays the same from case to case.
  auto with = [&](Json extra) {
    Json b = base;
    for (auto it = extra.begin(); it != extra.end(); ++it) b[it.key()] = it.value();
    return b;
  };
  // A reg is compared by its number, so "0007" collides with "7". It must arrive as text, though:
  // the JSON number 8 is refused. Contracts are matched with their case, and a freelancer needs a
  // daily rate. Conflicts with stored data answer 409, bad values 400.
  const std::vector<Case> cases = {
      {with({{"reg", "7"}}), 409, "Esse registro já pertence a outro funcionário, inclusive arquivado."},
      {with({{"reg", "0007"}}), 409, "Esse registro já pertence a outro funcionário, inclusive arquivado."},
      {with({{"reg", "8"}, {"contract", "FREELANCER"}}), 400, "Informe a diária desse freelancer."},
      {with({{"reg", "8"}, {"contract", "clt"}}), 400, "Contrato inválido."},
      {with({{"reg", 8}}), 400, "Registro: use somente números."},
      {with({{"reg", "8"}, {"full_name", "Caio 2"}}), 400, "Nome completo: use letras, acentos e espaços; sem números."},
  };
  for (const auto& c : cases) {
    HttpReply reply = post("/api/employees", c.body);
    EXPECT_EQ(reply.status, c.status) << c.body.dump();
    EXPECT_EQ(reply.error(), c.error) << c.body.dump();
  }
  EXPECT_EQ(dump(), before);
}

TEST_F(RecordsRoutes, BulkValuesAreAllOrNothing) {
  const std::int64_t ana = insert_employee("1", "Ana Souza");
  const std::int64_t bia = insert_employee("2", "Bia Lima");
  const std::int64_t caio = insert_employee("3", "Caio Reis", "FREELANCER", 10000);
  auto bulk = [&](const std::string& rubric, const Json& items) {
    return post("/api/entries/bulk", {{"month", "2024-05"}, {"rubric", rubric}, {"items", items}});
  };
  auto item = [](std::int64_t id, std::int64_t cents) { return Json{{"employee_id", id}, {"cents", cents}}; };

  // An empty list succeeds with 0 updated and must leave no audit row.
  EXPECT_EQ(bulk("salary", Json::array()).json(), Json::parse(R"({"ok": true, "updated": 0})"));
  EXPECT_TRUE(audit_actions().empty());

  const std::string before = dump();
  struct Case {
    std::string rubric;
    Json items;
    int status;
    std::string error;
  };
  // The first two batches open with a valid item, so the dump comparison shows that it was not
  // kept when the second one failed. One-item lists use Json::array because a single value in
  // braces may be taken as the value itself. The last case passes an object where a list is due.
  const std::vector<Case> cases = {
      {"salary", {item(ana, 100), item(ana, 200)}, 400, "Funcionário duplicado no lote."},
      {"salary", {item(ana, 100), item(caio, 200)}, 409, "Use o calendário para lançar diárias de freelancer."},
      {"ferias", Json::array({item(ana, 100)}), 400, "Rubrica não aceita lançamento manual."},
      {"salary", Json::array({item(ana, -1)}), 400,
       "Valor inválido: informe reais com até duas casas decimais, sem letras."},
      {"salary", Json{{"employee_id", ana}}, 400, "Lista inválida."},
  };
  for (const auto& c : cases) {
    HttpReply reply = bulk(c.rubric, c.items);
    EXPECT_EQ(reply.status, c.status) << c.items.dump();
    EXPECT_EQ(reply.error(), c.error) << c.items.dump();
  }
  EXPECT_EQ(dump(), before);

  // The largest batch: every employee of a staff of 5000, one of them with a value.
  connect().exec(
      "WITH RECURSIVE n(i) AS (SELECT 4 UNION ALL SELECT i+1 FROM n WHERE i<5000) "
      "INSERT INTO employees(id,reg,full_name,short_name,active,created_at,updated_at,contract,daily_cents) "
      "SELECT i, i, 'Pessoa', 'Pessoa', 1, '', '', 'CLT', 0 FROM n");
  // Ids 1 to 3 were inserted above and the query adds 4 to 5000, so every id in the batch exists.
  // Only Bia gets a value, 5000 cents, and the others get 0.
  Json five_thousand = Json::array();
  for (std::int64_t id = 1; id <= 5000; ++id) five_thousand.push_back(item(id, id == bia ? 5000 : 0));
  EXPECT_EQ(bulk("grat", five_thousand).json(), Json::parse(R"({"ok": true, "updated": 5000})"));
  // Zeros create no rows: 5000 items are reported as updated, yet a single entry is stored.
  EXPECT_EQ(count("SELECT COUNT(*) FROM entries"), 1);
  // This 5000 is Bia's amount in cents, not the number of items.
  EXPECT_EQ(count("SELECT cents FROM entries WHERE rubric='grat'"), 5000);

  // 0 removes the value; the count still includes it.
  EXPECT_EQ(bulk("grat", Json::array({item(bia, 0)})).json(), Json::parse(R"({"ok": true, "updated": 1})"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM entries"), 0);
}

}  // namespace
