// The page's own routes: one person's part of a month, and a column of values saved only over the
// values the page showed, refused whole with the values stored now when any of them changed.
#include <gtest/gtest.h>

#include "support/at_once.h"
#include "support/http_app.h"

namespace {

using testsupport::HttpReply;

constexpr const char* MONTH = "2024-05";
constexpr const char* STALE = "Valor alterado em outra janela ou programa depois que esta página o mostrou; nada foi gravado.";

class PageRoutes : public testsupport::HttpAppTest {
 protected:
  void SetUp() override {
    HttpAppTest::SetUp();
    ana = insert_employee("1", "Ana Souza");
    bia = insert_employee("2", "Bia Lima");
    caio = insert_employee("3", "Caio Reis", "FREELANCER", 10000);
  }

  /// The stored entry of `eid` under `rubric` as the state lists it ({cents, source, updated_at}),
  /// or null.
  Json entry(std::int64_t eid, const std::string& rubric = "salary") {
    auto row = connect().row("SELECT cents,source,updated_at FROM entries WHERE employee_id=? AND competence=? AND rubric=?",
                             {eid, MONTH, rubric});
    return row ? *row : Json(nullptr);
  }
  // The items as a list (a braced list of one would be that one item).
  HttpReply checked(const std::string& rubric, const std::vector<Json>& items) {
    return post("/api/entries/checked", {{"month", MONTH}, {"rubric", rubric}, {"items", Json(items)}});
  }
  static Json line(std::int64_t eid, std::int64_t cents, const Json& expected) {
    return {{"employee_id", eid}, {"cents", cents}, {"expected", expected}};
  }

  std::int64_t ana = 0, bia = 0, caio = 0;
};

TEST_F(PageRoutes, ACheckedSaveWritesOverWhatThePageShowed) {
  // Nothing stored, nothing expected: written, and the stamp it wrote comes back.
  HttpReply first = checked("salary", {line(ana, 150000, nullptr), line(bia, 90000, nullptr)});
  ASSERT_EQ(first.status, 200) << first.body;
  const Json reply = first.json();
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["updated"], 2);
  const Json stored = entry(ana);
  EXPECT_EQ(stored["cents"], 150000);
  EXPECT_EQ(stored["source"], "manual");
  EXPECT_EQ(stored["updated_at"], reply["updated_at"]);
  EXPECT_EQ(std::vector<std::string>({"ok", "updated", "updated_at"}),
            [&] {
              std::vector<std::string> keys;
              for (auto it = reply.begin(); it != reply.end(); ++it) keys.push_back(it.key());
              return keys;
            }());

  // Over the entry as read (its members in any order), and 0 removes it.
  Json seen = {{"updated_at", stored["updated_at"]}, {"cents", 150000}, {"source", "manual"}};
  ASSERT_EQ(checked("salary", {line(ana, 0, seen)}).status, 200);
  EXPECT_TRUE(entry(ana).is_null());

  // Undoing a change gives an imported value back with its origin.
  connect().run("INSERT INTO entries(employee_id,competence,rubric,cents,source,updated_at) VALUES(?,?,?,?,?,?)",
                {ana, MONTH, "salary", 275081, "pdf", "2024-05-02T10:00:00-03:00"});
  ASSERT_EQ(checked("salary", {line(ana, 2120, entry(ana))}).status, 200);
  Json undo = line(ana, 275081, entry(ana));
  undo["source"] = "pdf";
  ASSERT_EQ(checked("salary", {undo}).status, 200);
  EXPECT_EQ(entry(ana)["cents"], 275081);
  EXPECT_EQ(entry(ana)["source"], "pdf");
  EXPECT_EQ(audit_actions(), std::vector<std::string>(4, "Lançamentos manuais"));
}

TEST_F(PageRoutes, AValueChangedElsewhereRefusesTheWholeColumnWithTheValuesStoredNow) {
  ASSERT_EQ(post("/api/entries/bulk", {{"month", MONTH}, {"rubric", "salary"},
                                       {"items", {{{"employee_id", ana}, {"cents", 10101}}}}})
                .status,
            200);
  const Json shown = entry(ana);
  // Another window saved over it since the page read it.
  connect().run("UPDATE entries SET cents=111111, updated_at='2099-01-01T00:00:00-03:00' WHERE employee_id=?", {ana});
  const Json now = entry(ana);
  const std::string before = dump();
  struct Case {
    const char* why;
    std::vector<Json> items;
    Json atuais;
  };
  const std::vector<Case> cases = {
      {"the amount changed", {line(bia, 5000, nullptr), line(ana, 222222, shown)},
       {{{"employee_id", ana}, {"atual", now}}}},
      {"the page saw no value where one is stored", {line(ana, 222222, nullptr)}, {{{"employee_id", ana}, {"atual", now}}}},
      {"the page saw a value that is gone", {line(bia, 0, now)}, {{{"employee_id", bia}, {"atual", nullptr}}}},
      {"same amount and origin, written again later", {line(ana, 222222, Json{{"cents", 111111}, {"source", "manual"},
                                                                              {"updated_at", shown["updated_at"]}})},
       {{{"employee_id", ana}, {"atual", now}}}},
      // Every stale line is told, not only the first; the freelancer's refusal comes after.
      {"two lines", {line(caio, 100, nullptr), line(ana, 1, shown), line(bia, 1, now)},
       {{{"employee_id", ana}, {"atual", now}}, {{"employee_id", bia}, {"atual", nullptr}}}},
  };
  for (const Case& c : cases) {
    HttpReply reply = checked("salary", c.items);
    EXPECT_EQ(reply.status, 409) << c.why;
    EXPECT_EQ(reply.json(), Json({{"error", STALE}, {"atuais", c.atuais}})) << c.why;
  }
  EXPECT_EQ(dump(), before);

  // The connection stays usable after the refusal, as after any conflict; a line that is still
  // as read goes through on it.
  testsupport::LoopbackClient conn(port());
  const std::string body = Json({{"month", MONTH}, {"rubric", "salary"}, {"items", {line(ana, 222222, shown)}}}).dump();
  EXPECT_EQ(conn.request(request("POST", "/api/entries/checked", body)).status, 409);
  const std::string fixed = Json({{"month", MONTH}, {"rubric", "salary"}, {"items", {line(ana, 222222, now)}}}).dump();
  EXPECT_EQ(conn.request(request("POST", "/api/entries/checked", fixed)).status, 200);
  EXPECT_EQ(entry(ana)["cents"], 222222);
}

TEST_F(PageRoutes, OfTwoCheckedSavesOfOneCellAtOnceExactlyOneIsTaken) {
  // Two windows that showed the same value save over it at the same moment: the comparison and
  // the write are one step under the write lock, so the second sees the first's value.
  for (int round = 0; round < 12; ++round) {
    const Json shown = entry(ana);
    const std::int64_t base = 1000 * (round + 1);
    HttpReply replies[2];
    testsupport::at_once(2, [&](int w) { replies[w] = checked("salary", {line(ana, base + w, shown)}); });
    const int taken = (replies[0].status == 200) + (replies[1].status == 200);
    ASSERT_EQ(taken, 1) << replies[0].status << " " << replies[1].status << " " << replies[1].body;
    const int winner = replies[0].status == 200 ? 0 : 1;
    EXPECT_EQ(replies[1 - winner].status, 409);
    EXPECT_EQ(replies[1 - winner].json()["atuais"][0]["atual"], entry(ana));
    EXPECT_EQ(entry(ana)["cents"], base + winner);
  }
}

TEST_F(PageRoutes, ACheckedSaveKeepsEveryRuleOfTheBulkSave) {
  const std::string before = dump();
  struct Case {
    const char* rubric;
    std::vector<Json> items;
    int status;
    std::string error;
  };
  const std::vector<Case> cases = {
      // What the page sends beyond the bulk save's lines.
      {"salary", {{{"employee_id", ana}, {"cents", 100}}}, 400, "Lançamento inválido."},
      {"salary", {line(ana, 100, Json{{"cents", 100}})}, 400, "Lançamento inválido."},
      {"salary", {line(ana, 100, Json{{"cents", "100"}, {"source", "manual"}, {"updated_at", ""}})}, 400,
       "Lançamento inválido."},
      {"salary", {line(ana, 100, 0)}, 400, "Lançamento inválido."},
      {"salary", {Json{{"employee_id", ana}, {"cents", 100}, {"expected", nullptr}, {"source", "scheduled"}}}, 400,
       "Lançamento inválido."},
      {"salary", {Json{{"employee_id", ana}, {"cents", 100}, {"expected", nullptr}, {"source", nullptr}}}, 400,
       "Lançamento inválido."},
      // The bulk save's own refusals, in its words.
      {"salary", {line(ana, 100, nullptr), line(ana, 200, nullptr)}, 400, "Funcionário duplicado no lote."},
      {"salary", {line(ana, 100, nullptr), line(caio, 200, nullptr)}, 409,
       "Use o calendário para lançar diárias de freelancer."},
      {"ferias", {line(ana, 100, nullptr)}, 400, "Rubrica não aceita lançamento manual."},
      {"salary", {line(ana, -3000, nullptr)}, 400,
       "Valor inválido: informe reais com até duas casas decimais, sem letras."},
      {"salary", {line(9, 100, nullptr)}, 400, "Funcionário não encontrado."},
  };
  for (const Case& c : cases) {
    HttpReply reply = checked(c.rubric, c.items);
    EXPECT_EQ(reply.status, c.status) << Json(c.items).dump();
    EXPECT_EQ(reply.json(), Json({{"error", c.error}})) << Json(c.items).dump();
  }
  ASSERT_EQ(post("/api/month/close", {{"month", MONTH}}).status, 200);
  HttpReply closed = checked("salary", {line(ana, 100, Json{{"cents", 1}, {"source", "pdf"}, {"updated_at", ""}})});
  EXPECT_EQ(closed.status, 409);
  EXPECT_EQ(closed.json(), Json({{"error", "Competência fechada. Reabra a folha antes de alterar valores."}}));
  ASSERT_EQ(post("/api/month/reopen", {{"month", MONTH}}).status, 200);
  EXPECT_EQ(audit_actions(), std::vector<std::string>({"Folha fechada", "Folha reaberta"}));
}

TEST_F(PageRoutes, APersonsPartOfTheMonthIsTheStateCutToThatPerson) {
  ASSERT_EQ(checked("salary", {line(ana, 150000, nullptr), line(bia, 90000, nullptr)}).status, 200);
  ASSERT_EQ(post("/api/plans", {{"employee_id", bia}, {"rubric", "vale"}, {"kind", "recurring"}, {"start_month", MONTH},
                                {"amount_cents", 5000}})
                .status,
            200);
  const Json state = get(std::string("/api/state?month=") + MONTH).json();
  HttpReply reply = get(std::string("/api/state/person?employee_id=") + std::to_string(bia) + "&month=" + MONTH);
  ASSERT_EQ(reply.status, 200) << reply.body;
  const Json part = reply.json();
  std::vector<std::string> keys;
  for (auto it = part.begin(); it != part.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, std::vector<std::string>({"month", "ferias", "rescisoes", "em_aviso", "employees", "entries",
                                             "manual_entries", "components", "scheduled_items", "absences", "closed",
                                             "closed_at"}));
  auto bias = [&](const char* key, const char* id = "employee_id") {
    Json mine = Json::array();
    for (const Json& r : state[key])
      if (r[id] == bia) mine.push_back(r);
    return mine;
  };
  EXPECT_EQ(part["employees"], bias("employees", "id"));
  EXPECT_EQ(part["entries"], bias("entries"));
  EXPECT_EQ(part["manual_entries"], bias("manual_entries"));
  EXPECT_EQ(part["components"], bias("components"));
  EXPECT_EQ(part["scheduled_items"], bias("scheduled_items"));
  EXPECT_EQ(part["entries"].size(), 2u);
  EXPECT_EQ(part["closed"], false);

  struct Case {
    std::string query;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"month=2024-05", "Funcionário inválido."},
      {"employee_id=abc&month=2024-05", "Funcionário inválido."},
      {"employee_id=-1&month=2024-05", "Funcionário inválido."},
      {"employee_id=99&month=2024-05", "Funcionário não encontrado."},
      {"employee_id=1&month=2024-13", "Competência inválida. Use MM/AAAA, entre 1900 e 2199."},
  };
  for (const Case& c : cases) {
    HttpReply refused = get("/api/state/person?" + c.query);
    EXPECT_EQ(refused.status, 400) << c.query;
    EXPECT_EQ(refused.error(), c.error) << c.query;
  }
  // Without a month, the calendar's month, as the state route reads it.
  EXPECT_EQ(get("/api/state/person?employee_id=1").json()["month"], get("/api/state").json()["month"]);
}

}  // namespace
