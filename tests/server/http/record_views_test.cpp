// Read views of records through the server: access status, error log, month report, a
// freelancer's calendar, purchase items and audits, and the session they need.
#include <gtest/gtest.h>

#include <fstream>

#include "acesso/error_log.h"
#include "common/json_text.h"
#include "server/backups.h"
#include "server/snapshot.h"
#include "support/http_app.h"
#include "support/month_records.h"

namespace {

using testsupport::keys_of;

// Seeds records by SQL, through the book or as a log file, reads them back with GET, and compares
// the reply with fixed values or with what the underlying function returns when called directly.
// Those comparisons use serialised text, so the order of members counts as well as their values.
// Refusals are tables of target and message. This message is shared by the month report, the
// freelancer calendar and the purchase items.
const std::string MONTH_MESSAGE = "Competência inválida. Use MM/AAAA, entre 1900 e 2199.";

class RecordViews : public testsupport::HttpAppTest {
 protected:
  // Inserts the row directly, without an import, so a test picks the month, day, sign and rubric
  // freely. The day is also written into historico, giving "item 2024-04-05" for that day. The
  // default rubric is the one the purchase view lists.
  void purchase(std::int64_t eid, const std::string& comp, const std::string& day, std::int64_t cents,
                const std::string& rubric = "comp_merc") {
    connect().run(
        "INSERT INTO compras_itens(employee_id,competence,rubric,data,baixa,origem,historico,cents,nome_planilha,"
        "arquivo,linha,importado_em) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)",
        {eid, comp, rubric, day, "", "Loja 1", "item " + day, cents, "NOME", "compras.csv", 7,
         "2024-05-02T10:00:00-03:00"});
  }
  // Saves one employee's comp_merc total for the month through the book. Nothing ties it to the
  // purchase rows: a test may book a total without items, or leave items without a total.
  void booked(std::int64_t eid, const std::string& comp, std::int64_t cents) {
    book().save_manual(Json{{"month", comp}, {"rubric", "comp_merc"}, {"items", {{{"employee_id", eid}, {"cents", cents}}}}});
  }
};

TEST_F(RecordViews, ReportOfTheGivenMonthOnlyWhenTheMonthIsValid) {
  auto eid = insert_employee("1", "Ana Souza");
  book().save_manual(Json{{"month", "2024-04"}, {"rubric", "salary"}, {"items", {{{"employee_id", eid}, {"cents", 150000}}}}});
  auto reply = get("/api/report?month=2024-04");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(json_text::dumps(reply.json()), json_text::dumps(book().report("2024-04")));
  // Absent, empty and out-of-range months get the same refusal. The last target decodes to
  // 04/2024, which is refused too: the query takes year, dash, month, although the message speaks
  // of MM/AAAA.
  for (std::string target : {"/api/report", "/api/report?month=", "/api/report?month=2024-13", "/api/report?month=04%2F2024"}) {
    auto refused = get(target);
    EXPECT_EQ(refused.status, 400) << target;
    EXPECT_EQ(refused.error(), MONTH_MESSAGE) << target;
  }
}

TEST_F(RecordViews, FreelanceCalendarReadsTheIdAsAWholeNumberBeforeTheMonth) {
  insert_employee("1", "Clara CLT");
  // Five fillers take ids 2 to 6, so the freelancer gets 7, the id written into the targets below.
  // Employee 1 is the CLT one needed by the last refusal.
  for (int i = 2; i <= 6; ++i) insert_employee(std::to_string(i), "Pessoa " + std::to_string(i));
  auto freelancer = insert_employee("7", "Fred Diarista", "FREELANCER", 12000);
  ASSERT_EQ(freelancer, 7);
  book().save_days(Json{{"employee_id", freelancer}, {"month", "2024-05"}, {"days", {"2024-05-03", "2024-05-10"}}});

  const std::string expected = json_text::dumps(book().calendar(7, "2024-05"));
  // Decoded, the ids are "7", then 7 between a space and a tab, "+7" and "007", all read as 7. The
  // plus is sent as %2B because a bare one in a query commonly stands for a space.
  for (std::string target : {"/api/freelance?employee_id=7&month=2024-05", "/api/freelance?employee_id=%207%09&month=2024-05",
                             "/api/freelance?employee_id=%2B7&month=2024-05", "/api/freelance?employee_id=007&month=2024-05"}) {
    auto reply = get(target);
    EXPECT_EQ(reply.status, 200) << target;
    EXPECT_EQ(json_text::dumps(reply.json()), expected) << target;
  }
  // The rows follow the order of the checks. Text that is no whole number fails first, even with
  // no month ("abc"). An absent id passes that step, so the month is judged next. Only with a good
  // month are an absent or negative id, an unknown employee and a wrong contract told apart.
  // Twenty nines is still a whole number, though beyond 64 bits, and ends as not found.
  const std::vector<std::pair<std::string, std::string>> refusals = {
      {"/api/freelance?employee_id=1.5&month=2024-05", "Funcionarios: identificador invalido."},
      {"/api/freelance?employee_id=abc", "Funcionarios: identificador invalido."},
      {"/api/freelance?employee_id=7a&month=2024-05", "Funcionarios: identificador invalido."},
      {"/api/freelance?employee_id=-&month=2024-05", "Funcionarios: identificador invalido."},
      {"/api/freelance", MONTH_MESSAGE},
      {"/api/freelance?employee_id=7", MONTH_MESSAGE},
      {"/api/freelance?month=2024-05", "Funcionário inválido."},
      {"/api/freelance?employee_id=-3&month=2024-05", "Funcionário inválido."},
      {"/api/freelance?employee_id=99&month=2024-05", "Funcionário não encontrado."},
      {"/api/freelance?employee_id=99999999999999999999&month=2024-05", "Funcionário não encontrado."},
      {"/api/freelance?employee_id=1&month=2024-05", "O calendário de diárias é exclusivo para freelancers."},
  };
  for (const auto& [target, error] : refusals) {
    auto reply = get(target);
    EXPECT_EQ(reply.status, 400) << target;
    EXPECT_EQ(reply.error(), error) << target;
  }
}

TEST_F(RecordViews, PurchaseItemsOfTheMonthSortedByNameWithoutCaseThenDate) {
  // Two people whose names differ only in case, so the sort has to treat them as equal and let the
  // date decide between their items.
  auto upper = insert_employee("1", "Ana Souza");
  auto lower = insert_employee("2", "ana souza");
  auto bruno = insert_employee("3", "Bruno");
  auto carla = insert_employee("4", "Carla");
  // Rows go in out of the expected order, so a view that merely returned them as inserted would
  // fail.
  purchase(bruno, "2024-05", "2024-04-02", 1500);
  purchase(upper, "2024-05", "2024-04-20", 900);
  purchase(lower, "2024-05", "2024-04-10", -250);  // a return, kept with its sign
  purchase(upper, "2024-05", "2024-04-05", 700);
  purchase(lower, "2024-05", "2024-04-05", 300);  // same name and date: order of insertion
  purchase(carla, "2024-05", "2024-04-01", 100, "comp_mes");  // another rubric
  purchase(carla, "2024-04", "2024-03-01", 100);              // another month
  // Ana's 1600 equals her 900 + 700 and Bruno's 1500 his single item. Carla's is booked in April
  // and must stay out of the May view.
  booked(upper, "2024-05", 1600);
  booked(bruno, "2024-05", 1500);
  booked(carla, "2024-04", 100);
  // Lower-case Ana's booked value was removed: her items stay, she has no booked member.

  auto view = get("/api/compras/itens?month=2024-05").json();
  EXPECT_EQ(keys_of(view), (std::vector<std::string>{"items", "lancado"}));
  std::vector<std::string> order;
  // Flattens each item to "name date cents", enough to tell all five expected rows apart in one
  // comparison.
  for (const Json& item : view["items"]) {
    order.push_back(item["full_name"].get<std::string>() + " " + item["data"].get<std::string>() + " " +
                    std::to_string(item["cents"].get<std::int64_t>()));
  }
  // Both Anas form one group: 04-05 twice (700 was inserted before 300), then 04-10, then 04-20.
  // Bruno comes last although his 04-02 is the earliest date, because the name outranks it.
  // Carla's two rows are gone.
  EXPECT_EQ(order, (std::vector<std::string>{"Ana Souza 2024-04-05 700", "ana souza 2024-04-05 300",
                                             "ana souza 2024-04-10 -250", "Ana Souza 2024-04-20 900",
                                             "Bruno 2024-04-02 1500"}));
  // Pins every member of an item and their order, not only the values.
  EXPECT_EQ(json_text::dumps(view["items"][0]),
            R"({"employee_id": 1, "reg": "1", "full_name": "Ana Souza", "data": "2024-04-05", "baixa": "", )"
            R"("origem": "Loja 1", "historico": "item 2024-04-05", "cents": 700, "nome_planilha": "NOME", )"
            R"("arquivo": "compras.csv", "linha": 7, "importado_em": "2024-05-02T10:00:00-03:00"})");
  // Members are employee ids written as text. Id 2 has items but nothing booked, so it is absent
  // instead of being 0.
  EXPECT_EQ(json_text::dumps(view["lancado"]), R"({"1": 1600, "3": 1500})");

  // A valid month without records is no error: both members are still there, empty.
  EXPECT_EQ(get("/api/compras/itens?month=2023-01").body, R"({"items": [], "lancado": {}})");
  // The month must have two digits and no surrounding space. Blanks are not trimmed here, unlike
  // those around employee_id in the calendar route.
  for (std::string target : {"/api/compras/itens", "/api/compras/itens?month=2024-5", "/api/compras/itens?month=%202024-05"}) {
    auto reply = get(target);
    EXPECT_EQ(reply.status, 400) << target;
    EXPECT_EQ(reply.error(), MONTH_MESSAGE) << target;
  }
}

TEST_F(RecordViews, AuditsShowTheSeventyNewestAtMost) {
  auto c = connect();
  // Counts the audits already there, so the totals below hold whatever the setup wrote, as long as
  // that is at most 10.
  auto existing = c.int_value("SELECT COUNT(*) FROM audits").value_or(0);
  // detail is the loop index and restarts at 0 in each call, so the last row of add(65) carries
  // "64".
  auto add = [&](int n) {
    for (int i = 0; i < n; ++i)
      c.run("INSERT INTO audits(created_at,action,detail) VALUES(?,?,?)", {"2024-05-01T00:00:00-03:00", "Ação", std::to_string(i)});
  };
  // Tops the table up to exactly 10 rows, below the limit, where the view must return them all.
  add(static_cast<int>(10 - existing));
  auto few = get("/api/audits").json();
  EXPECT_EQ(keys_of(few), (std::vector<std::string>{"items"}));
  ASSERT_EQ(few["items"].size(), 10u);
  EXPECT_EQ(keys_of(few["items"][0]), (std::vector<std::string>{"id", "created_at", "action", "detail"}));

  // Now 75 rows: the five oldest have to drop out of the view.
  add(65);
  auto items = get("/api/audits").json()["items"];
  ASSERT_EQ(items.size(), 70u);
  const auto newest = c.int_value("SELECT MAX(id) FROM audits").value_or(0);
  // Newest first with no gaps: item i has the highest id minus i, so items[69] is the highest
  // minus 69.
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i]["id"], newest - static_cast<std::int64_t>(i));
  EXPECT_EQ(items[0]["detail"], "64");
}

TEST_F(RecordViews, ErrorLogListsTheHundredNewestAndCountsTheUnsentAmongFiveHundred) {
  // No error has been logged yet, which must read as an empty list and not as a failure.
  EXPECT_EQ(get("/api/erros").body, R"({"items": [], "pendentes": 0})");

  // 520 lines: the 20 oldest fall outside the 500 counted; of the 500 the 450 oldest are unsent.
  std::filesystem::create_directories(data / "logs");
  // Binary mode keeps each line ending a single "\n" on Windows too.
  std::ofstream log(data / "logs" / "erros.jsonl", std::ios::binary);
  // Ids r0 to r519, oldest first, with the last 50 (from r470) marked as sent. The 500 newest are
  // r20 to r519, of which r20 to r469 are unsent: 450.
  for (int i = 0; i < 520; ++i) {
    Json r = {{"quando", "2024-05-01T00:00:00"}, {"versao", "3.0.0"}, {"origem", "servidor"}, {"tipo", "Erro"},
              {"mensagem", ""}, {"onde", "/api/x"}, {"pilha", ""}, {"id", "r" + std::to_string(i)},
              {"enviado", i >= 470}};
    log << json_text::dumps(r) << "\n";
  }
  // Closing flushes the stream. Without it the newest lines could still be in the buffer when the
  // server reads the file.
  log.close();
  auto view = get("/api/erros").json();
  EXPECT_EQ(keys_of(view), (std::vector<std::string>{"items", "pendentes"}));
  ASSERT_EQ(view["items"].size(), 100u);
  EXPECT_EQ(view["items"][0]["id"], "r519");
  EXPECT_EQ(view["items"][99]["id"], "r420");
  // Counting the whole file would give 470, and counting only the hundred listed would give 50, so
  // 450 proves the window of 500.
  EXPECT_EQ(view["pendentes"], 450);
}

TEST_F(RecordViews, BackupStatusPassesThrough) {
  auto reply = get("/api/backup/status");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(json_text::dumps(reply.json()), json_text::dumps(server::backup_status()));
  EXPECT_EQ(keys_of(reply.json()),
            (std::vector<std::string>{"ultimo", "pasta_extra", "erro", "quantidade", "recentes", "pasta_local"}));
}

// A route of the page's own, beside the status: the safety copies as the shell lists them.
TEST_F(RecordViews, SafetyCopiesPassThrough) {
  // Makes a real copy first, so the list has an entry to compare. Only the file name is kept,
  // because the list gives names without their folder.
  const auto made = server::snapshot("antes_compras").filename().string();
  auto reply = get("/api/backup/copias");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(json_text::dumps(reply.json()), json_text::dumps(server::safety_copies()));
  EXPECT_EQ(reply.json()["copias"][0]["arquivo"], made);
}

TEST_F(RecordViews, AccessStatusAnswersWithoutASessionAndEveryOtherViewNeedsOne) {
  auto open = get("/api/acesso/status").json();
  EXPECT_EQ(keys_of(open), (std::vector<std::string>{"senha_definida", "liberado", "definida_em", "envio_erros"}));
  // With no password defined the system is open, so even a caller without a cookie is told it is
  // unlocked.
  EXPECT_EQ(open["senha_definida"], false);
  EXPECT_EQ(open["liberado"], true);

  // From here a password is defined, and the cookie belongs to a session that has passed it. The
  // same status route then answers 200 to both callers, differing only in liberado.
  const std::string cookie = lock_with_password();
  auto locked = get("/api/acesso/status");
  EXPECT_EQ(locked.status, 200);
  EXPECT_EQ(locked.json()["senha_definida"], true);
  EXPECT_EQ(locked.json()["liberado"], false);
  EXPECT_EQ(get("/api/acesso/status", {{"Cookie", cookie}}).json()["liberado"], true);

  // Several targets lack a parameter, carry a bad one or name no known view, such as nada with
  // month=abc. They must still get 401, so the session is checked before the route looks at its
  // input.
  for (std::string target :
       {"/api/backup/status", "/api/backup/copias", "/api/erros", "/api/report?month=2024-05", "/api/freelance?month=2024-05",
        "/api/compras/itens?month=2024-05", "/api/audits", "/api/logo", "/api/backup", "/api/pdf/original?id=1",
        "/api/gestao/painel", "/api/gestao/lembretes", "/api/gestao/calendario", "/api/gestao/periodos",
        "/api/gestao/evolucao", "/api/gestao/nada?month=abc", "/api/funcionario/ficha", "/api/plans", "/api/vales",
        "/api/funcionarios/modelo.csv"}) {
    auto reply = get(target);
    EXPECT_EQ(reply.status, 401) << target;
    EXPECT_EQ(reply.error(), "Sistema bloqueado. Digite a senha para continuar.") << target;
    // With the cookie only "not 401" is asked, since some of these targets are then refused for
    // their own reasons: the calendar without an employee_id answers 400.
    EXPECT_NE(get(target, {{"Cookie", cookie}}).status, 401) << target;
  }
}

}  // namespace

// Stands after the unnamed namespace has closed. RecordViews is still reachable, because such
// names stay visible through the rest of the same source file.
TEST_F(RecordViews, PlanListAndAdvanceViewPassThroughWithTheirRefusals) {
  auto eid = insert_employee("1", "Ana Souza");
  const Json advance = book().create_plan(Json{{"employee_id", eid}, {"rubric", "vale"}, {"kind", "installment"},
                                               {"start_month", "2024-05"}, {"amount_cents", 90000},
                                               {"count", 3}});
  // A second plan that exists but is no vale, needed for the last refusal below.
  const Json recurring = book().create_plan(Json{{"employee_id", eid}, {"rubric", "grat"}, {"kind", "recurring"},
                                                 {"start_month", "2024-05"}, {"amount_cents", 5000}});

  auto list = get("/api/plans");
  EXPECT_EQ(list.status, 200);
  // The route wraps the book's list in "items", so the expected value is wrapped the same way
  // before comparing text.
  EXPECT_EQ(json_text::dumps(list.json()), json_text::dumps(Json{{"items", book().plans()}}));
  ASSERT_EQ(list.json()["items"].size(), 2u);

  const std::string id = std::to_string(advance["plan_id"].get<std::int64_t>());
  auto view = get("/api/vales?plan_id=" + id);
  EXPECT_EQ(view.status, 200);
  EXPECT_EQ(json_text::dumps(view.json()), json_text::dumps(book().vale(id)));

  // An absent, non-numeric or negative id is invalid. The id of the recurring plan is well formed
  // and in use, yet answers not found: the view serves vale plans only.
  const std::vector<std::pair<std::string, std::string>> refusals = {
      {"/api/vales", "Vale inválido."},
      {"/api/vales?plan_id=abc", "Vale inválido."},
      {"/api/vales?plan_id=-3", "Vale inválido."},
      {"/api/vales?plan_id=" + std::to_string(recurring["plan_id"].get<std::int64_t>()), "Vale não encontrado."},
  };
  for (const auto& [target, error] : refusals) {
    auto reply = get(target);
    EXPECT_EQ(reply.status, 400) << target;
    EXPECT_EQ(reply.error(), error) << target;
  }
}
