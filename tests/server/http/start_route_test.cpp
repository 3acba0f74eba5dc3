// The page's start read: the working month and the open month to reach when it is closed, found
// in one read however many months are closed, and the rules the page shows taken from the code
// that applies them.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "payroll/constants.h"
#include "support/http_app.h"

namespace {

class StartRoute : public testsupport::HttpAppTest {
 protected:
  void work_in(const std::string& month) {
    connect().run("INSERT OR REPLACE INTO settings(key,value) VALUES('current_month',?)", {month});
  }
  void close(const std::vector<std::string>& months) {
    for (const std::string& m : months)
      connect().run("INSERT INTO month_closures(competence,snapshot,closed_at) VALUES(?,'{}','2024-05-01T10:00:00-03:00')",
                    {m});
  }
  Json start() {
    const auto reply = get("/api/inicio");
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json();
  }
};

// The tests' calendar month is 2024-05.
TEST_F(StartRoute, FindsTheWorkingMonthAndTheOpenMonthToReach) {
  struct Case {
    const char* why;
    std::string working;
    std::vector<std::string> closed;
    bool open;
    Json open_month;
  };
  const std::vector<Case> cases = {
      {"open working month", "2024-03", {"2024-02"}, true, "2024-03"},
      {"closed, the month after it open", "2024-06", {"2024-06"}, false, "2024-07"},
      {"a run of closed months after it", "2024-06", {"2024-06", "2024-07", "2024-08", "2024-10"}, false, "2024-09"},
      // Behind the calendar the search begins at the calendar month, the one being worked.
      {"closed and behind the calendar", "2024-01", {"2024-01"}, false, "2024-05"},
      {"closed behind the calendar, the calendar month closed too", "2023-11",
       {"2023-11", "2024-05", "2024-06"}, false, "2024-07"},
      {"ten years closed after it, found in one read", "2014-01",
       [] {
         std::vector<std::string> months;
         for (int y = 2014; y <= 2024; ++y)
           for (int m = 1; m <= 12; ++m) months.push_back(fmt::format("{}-{:02d}", y, m));
         return months;
       }(),
       false, "2025-01"},
      {"none open up to the last month", "2199-10", {"2199-10", "2199-11", "2199-12"}, false, nullptr},
      {"the last month closed", "2199-12", {"2199-12"}, false, nullptr},
      {"the last month open", "2199-12", {"2199-11"}, true, "2199-12"},
  };
  for (const Case& c : cases) {
    connect().run("DELETE FROM month_closures");
    work_in(c.working);
    close(c.closed);
    const Json view = start();
    EXPECT_EQ(view["mes"], c.working) << c.why;
    EXPECT_EQ(view["aberto"], c.open) << c.why;
    EXPECT_EQ(view["mes_aberto"], c.open_month) << c.why;
  }
}

TEST_F(StartRoute, AWorkingMonthThatIsNoMonthIsTheCalendarMonth) {
  // Written only as a valid month; a database edited by hand is the case.
  for (const char* stored : {"", "2024-13", "05/2024", "1899-12"}) {
    work_in(stored);
    EXPECT_EQ(start()["mes"], "2024-05") << stored;
  }
  close({"2024-05"});
  const Json view = start();
  EXPECT_EQ(view["aberto"], false);
  EXPECT_EQ(view["mes_aberto"], "2024-06");
}

TEST_F(StartRoute, GivesTheRulesThePageShowsFromTheCodeThatAppliesThem) {
  // A renamed built-in and a rubric of the user's own: the catalogue as configured now.
  ASSERT_EQ(post("/api/rubricas", {{"acao", "renomear"}, {"id", "salary"}, {"label", "Líquido da folha"}}).status, 200);
  ASSERT_EQ(post("/api/rubricas", {{"acao", "criar"}, {"label", "Farmácia"}, {"kind", "debit"}, {"hint", ""}}).status,
            200);
  const Json view = start();

  std::vector<std::string> keys;
  for (auto it = view.begin(); it != view.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"mes", "aberto", "mes_aberto", "rubricas", "rubricas_internas", "situacoes",
                                            "prazo_reabertura_dias"}));

  // The catalogue is the one the open month's state lists, labels and flags included.
  EXPECT_EQ(view["rubricas"], get("/api/state?month=2024-05").json()["rubrics"]);
  EXPECT_EQ(view["rubricas"][0]["label"], "Líquido da folha");

  Json internal = Json::array();
  for (std::string_view id : payroll::RUBRICAS_INTERNAS) internal.push_back(id);
  EXPECT_EQ(view["rubricas_internas"], internal);

  // Every status with its label, in the order the book keeps them.
  Json statuses = Json::object();
  for (const auto& [id, label] : payroll::STATUSES) statuses[std::string(id)] = label;
  EXPECT_EQ(view["situacoes"], statuses);
  EXPECT_EQ(view["situacoes"]["inss"], "Afastado INSS");

  EXPECT_EQ(view["prazo_reabertura_dias"], payroll::PRAZO_REABERTURA_DIAS);
}

TEST_F(StartRoute, NeedsTheSessionWhenAPasswordIsSet) {
  const std::string cookie = lock_with_password();
  EXPECT_EQ(get("/api/inicio").status, 401);
  EXPECT_EQ(get("/api/inicio", {{"Cookie", cookie}}).status, 200);
}

}  // namespace
