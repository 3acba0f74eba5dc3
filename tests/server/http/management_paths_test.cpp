// The management block's replies on a generated store with every kind of record (vacations across
// months, terminations with and without notice, plans cancelled and moved between months, debts
// carried from closed months, the older year closed), against the same reports made the plain
// way: every month state read whole as its document, the employee sheet walking twelve whole
// months. The block reads what it needs by lighter paths and keeps closed months' facts; none of
// that may show in a reply.
#include <gtest/gtest.h>

#include <map>

#include "common/json_text.h"
#include "gestao/gestao.h"
#include "payroll/month_support.h"
#include "server/backups.h"
#include "server/closed_months.h"
#include "server/http/get_views.h"
#include "store/data_access.h"
#include "support/child_process.h"
#include "support/generated_store.h"

namespace {

Json with_items(Json list) { return Json{{"items", std::move(list)}}; }

class ManagementPaths : public testsupport::GeneratedStoreTest {
 protected:
  // The reports' months taken from the whole documents.
  struct Documents : gestao::Months {
    explicit Documents(ManagementPaths& of) : owner(of) {}
    std::shared_ptr<const gestao::MonthFacts> read(const std::string& m) override {
      return std::make_shared<const gestao::MonthFacts>(gestao::MonthFacts::from_state(owner.whole(m)));
    }
    ManagementPaths& owner;
  };

  ManagementPaths() { server::closed_months().forget(); }
  ~ManagementPaths() override { server::closed_months().forget(); }

  static std::string reply(const std::string& path, const web::Query& query) {
    return json_text::dumps(web::management_view(path, query));
  }

  // The reports as made from whole month documents read through the book (each month read once
  // until the test says the store changed).
  std::string plain(const std::string& path, const std::string& m, std::int64_t n = 12) {
    const Payroll pr = book();
    Documents documents(*this);
    if (path == "/api/gestao/painel") {
      const Json& state = whole(m);
      Json out = Json::object();
      out["origens"] = gestao::origens(pr, state);
      out["pendencias"] = gestao::pendencias(pr, state);
      out["comparativo"] = gestao::comparativo(pr, m, documents);
      return json_text::dumps(out);
    }
    if (path == "/api/gestao/evolucao") return json_text::dumps(gestao::evolucao(pr, m, n, documents));
    return server::database([&](db::Connection& c) {
      const Json& state = whole(m);
      if (path == "/api/gestao/lembretes")
        return json_text::dumps(with_items(gestao::lembretes(pr, c, state, server::ultimo_backup_data(), today)));
      if (path == "/api/gestao/calendario") return json_text::dumps(gestao::calendario(pr, c, state, today));
      return json_text::dumps(with_items(gestao::periodos(c, state["employees"], today)));
    });
  }

  // A whole month state, read once until the test says the store changed.
  const Json& whole(const std::string& m) {
    auto found = states_.find(m);
    if (found == states_.end()) found = states_.emplace(m, book().get_state(m)).first;
    return found->second;
  }
  void changed() { states_.clear(); }

  // The employee sheet of twelve whole month states: the person's figures in each month are
  // the summary's net and the person's credit totals.
  std::string plain_sheet(const std::string& m, std::int64_t eid) {
    const Payroll pr = book();
    Json historico = Json::array();
    Json state;
    for (int i = 0; i < 12; ++i) {
      const std::string month = payroll::next_month(m, i - 11);
      state = whole(month);
      const auto net = gestao::resumo(pr, state).pessoa(eid);
      if (!net) continue;
      std::int64_t credits = 0;
      for (const Json& t : state["entries"])
        if (t["employee_id"] == eid && payroll::is_credit(pr.kinds, t["rubric"])) credits += t["cents"].get<std::int64_t>();
      historico.push_back(Json{{"month", month}, {"credits", credits}, {"debits", credits - *net}, {"net", *net},
                               {"fechada", state["closed"] == true}});
    }
    Json sheet = Json::object();
    sheet["historico"] = historico;
    server::database([&](db::Connection& c) {
      sheet["periodos"] = nullptr;
      for (const Json& p : gestao::periodos(c, state["employees"], today))
        if (p["employee_id"] == eid) {
          sheet["periodos"] = p;
          break;
        }
      sheet["ferias"] = c.rows(
          "SELECT id, employee_id, inicio, fim, competencia, bruto_cents, desc_cents, obs, criado, ativo FROM ferias "
          "WHERE employee_id=? AND ativo=1 ORDER BY inicio DESC, id DESC",
          {eid});
      sheet["ausencias"] = c.rows(
          "SELECT id, employee_id, kind, start_date, end_date, note, created_at FROM absences WHERE employee_id=? "
          "ORDER BY start_date DESC, id DESC",
          {eid});
    });
    sheet["planos"] = Json::array();
    for (const Json& plan : pr.plans())
      if (plan["employee_id"] == eid) sheet["planos"].push_back(plan);
    return json_text::dumps(sheet);
  }

  // Every report of month `m` through the block, against the plain ones.
  void expect_reports_of(const std::string& m, const std::string& when) {
    for (const char* route : {"/api/gestao/lembretes", "/api/gestao/calendario", "/api/gestao/periodos",
                              "/api/gestao/painel"})
      EXPECT_EQ(reply(route, {{"month", {m}}}), plain(route, m)) << route << " " << m << " " << when;
    for (std::int64_t n : {3, 12, 24})
      EXPECT_EQ(reply("/api/gestao/evolucao", {{"month", {m}}, {"n", {std::to_string(n)}}}),
                plain("/api/gestao/evolucao", m, n))
          << "evolucao " << m << " n=" << n << " " << when;
  }

  const calendar::Date today{2024, 5, 31};  // the fixed clock's

 private:
  std::map<std::string, Json> states_;
};

TEST_F(ManagementPaths, ReportsOfEveryMonthAreThoseOfTheWholeStates) {
  // Before the store, its first closed and last closed month, the open months after them, the
  // last month with values and the one after it; each month asked twice, the second time with
  // the closed months' facts kept from the first.
  for (int k : {-1, 0, 11, 12, 17, 22, 23, 24}) {
    expect_reports_of(month(k), "asked first");
    expect_reports_of(month(k), "asked again");
  }
  EXPECT_GT(server::closed_months().size(), 0u);
}

// Each person's sheet is read from that person's records alone; the figures must be those the
// whole months give for the person, in open months and closed ones alike.
TEST_F(ManagementPaths, EachEmployeesSheetIsWhatTheWholeMonthsGiveForThatEmployee) {
  // Histories of open months, of closed and open ones, and (for a third of the people) of closed
  // months only.
  for (int k : {23, 17, 11}) {
    const std::string m = month(k);
    for (std::int64_t eid = 0; eid <= options().employees + 1; ++eid) {
      if (k == 11 && eid % 3 != 0) continue;
      EXPECT_EQ(reply("/api/funcionario/ficha", {{"month", {m}}, {"employee_id", {std::to_string(eid)}}}),
                plain_sheet(m, eid))
          << "employee " << eid << " at " << m;
    }
  }
}

// Kept facts of a closed month are served only while its snapshot is what they were taken from,
// whatever changed it: this connection or another, another process, a reopening, a closing, a
// restore of another file put in place by renaming or by copying over the same file.
TEST_F(ManagementPaths, ClosedMonthsAreNeverServedStale) {
  const std::string newest_closed = month(11), older = month(10), latest = month(23);
  auto edit_snapshot = [](db::Connection& c, const std::string& m, std::int64_t cents) {
    Json doc = Json::parse(*c.text_value("SELECT snapshot FROM month_closures WHERE competence=?", {m}));
    doc["entries"][0]["cents"] = cents;
    doc["employees"][1]["sector"] = "Trocado " + std::to_string(cents);
    c.run("UPDATE month_closures SET snapshot=? WHERE competence=?", {json_text::dumps(doc), m});
  };
  // The reports that read closed months: the evolution over them all, the panel of the newest
  // (with the one before it), the vacation periods of its employees, and a sheet over them.
  auto check = [&](const std::string& what) {
    changed();
    EXPECT_EQ(reply("/api/gestao/evolucao", {{"month", {latest}}, {"n", {"24"}}}),
              plain("/api/gestao/evolucao", latest, 24))
        << what;
    for (const char* route : {"/api/gestao/painel", "/api/gestao/periodos"})
      EXPECT_EQ(reply(route, {{"month", {newest_closed}}}), plain(route, newest_closed)) << route << " " << what;
    for (const char* eid : {"2", "10"})
      EXPECT_EQ(reply("/api/funcionario/ficha", {{"month", {newest_closed}}, {"employee_id", {eid}}}),
                plain_sheet(newest_closed, std::stoll(eid)))
          << eid << " " << what;
  };
  check("first");
  const std::string before = reply("/api/gestao/evolucao", {{"month", {latest}}, {"n", {"24"}}});

  {
    auto c = connect();
    edit_snapshot(c, older, 111);
  }
  check("snapshot changed on another connection");
  EXPECT_NE(reply("/api/gestao/evolucao", {{"month", {latest}}, {"n", {"24"}}}), before);

  const std::filesystem::path file = db_file;
  ASSERT_TRUE(testsupport::run_in_child([&] {
    db::Connection c(file, std::chrono::seconds(5));
    Json doc = Json::parse(*c.text_value("SELECT snapshot FROM month_closures WHERE competence=?", {month(3)}));
    doc["entries"] = Json::array();
    return c.run("UPDATE month_closures SET snapshot=? WHERE competence=?", {json_text::dumps(doc), month(3)}) == 1;
  }));
  check("snapshot changed by another process");

  ASSERT_TRUE(book().reopen(newest_closed).at("ok").get<bool>());
  check("reopened");
  connect().run("INSERT OR REPLACE INTO entries(employee_id,competence,rubric,cents,source,updated_at) "
                "VALUES(2,?,'grat',4321,'manual','x')",
                {newest_closed});
  check("changed while open");
  ASSERT_TRUE(book().close(newest_closed).at("ok").get<bool>());
  check("closed again");

  // Another copy of the store, changed, put in place of the database.
  const std::filesystem::path copy = db_file.parent_path() / "copia.sqlite3";
  auto changed_copy = [&](std::int64_t cents) {
    {
      auto c = connect();
      db::backup_copy(c, copy);
    }
    db::Connection other(copy, std::chrono::seconds(5));
    edit_snapshot(other, newest_closed, cents);
    other.run("DELETE FROM month_closures WHERE competence=?", {month(9)});
  };
  changed_copy(222);
  std::filesystem::rename(copy, db_file);
  check("restored by renaming");
  changed_copy(333);
  std::filesystem::copy_file(copy, db_file, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(copy);
  check("restored over the same file");
}

}  // namespace
