/*
 * Checks the document the book builds for a month: employees, amounts, plan items, vacations,
 * terminations, absences, settings and imports. An open month is computed from the current records
 * without writing to them, and a closed one is served from its stored snapshot. Much of the
 * comparison is on exact JSON text, so key order, labels and null versus empty text all count.
 * Some expectations name ids such as 1 or 2 outright, which works because each test starts on an
 * empty database; inserting a record earlier in such a test shifts them.
 */
#include <gtest/gtest.h>

#include "common/json_text.h"
#include "payroll/payroll.h"
#include "support/month_records.h"
#include "support/refusal.h"

namespace {

using testsupport::keys_of;
using testsupport::MonthTest;

using Strings = std::vector<std::string>;

class MonthState : public MonthTest {
 protected:
  // With ignore_closed set, a closed month is computed from the current records as if it were
  // open.
  Json state(const std::string& m, bool ignore_closed = false) { return book().get_state(m, ignore_closed); }

  // Returns a reference into doc, so the caller must keep the document in a named variable; a
  // temporary would be gone before the result is read. An employee listed twice gives the first
  // record.
  static const Json& employee_in(const Json& doc, std::int64_t id) {
    for (const Json& e : doc["employees"])
      if (e["id"] == id) return e;
    throw std::runtime_error("employee not listed");
  }
  // The records of a list that belong to one employee, as JSON text lines.
  static Strings of(const Json& doc, const std::string& list, std::int64_t id) {
    // Text lines make the order of the records and of their keys part of the comparison.
    Strings out;
    for (const Json& r : doc[list])
      if (r["employee_id"] == id) out.push_back(json_text::dumps(r));
    return out;
  }
};

TEST_F(MonthState, AnEmptyMonthHasTheDocumentShape) {
  std::int64_t ana = insert_employee("1", "Ana");
  // A stored password setting, there to show that the document leaves it out.
  setting("acesso_senha", "segredo");
  Json doc = state("2024-05");
  EXPECT_EQ(keys_of(doc), (Strings{"month", "ferias", "ferias_base", "rescisoes", "em_aviso", "tipos_desligamento",
                                   "employees", "entries", "manual_entries", "components", "scheduled_items",
                                   "absences", "settings", "imports", "rubrics", "closed", "closed_at"}));
  EXPECT_EQ(doc["month"], "2024-05");
  // A text, not a number.
  EXPECT_EQ(doc["ferias_base"], "30");
  for (const char* list : {"ferias", "rescisoes", "em_aviso", "entries", "manual_entries", "components",
                           "scheduled_items", "absences", "imports"})
    EXPECT_EQ(doc[list], Json::array()) << list;
  EXPECT_EQ(json_text::dumps(doc["tipos_desligamento"]),
            R"j({"aviso_trabalhado": "Aviso prévio trabalhado", "pedido": "Pedido de demissão", )j"
            R"j("justa_causa": "Justa causa", "sem_justa_causa": "Dispensa sem justa causa (aviso indenizado)"})j");
  // Without a termination the deslig_ and aviso_ members are null, as a left join leaves them,
  // whereas terminated_on is the employee's own column and holds empty text. status is appended
  // after the stored columns.
  EXPECT_EQ(json_text::dumps(doc["employees"]),
            fmt::format(R"j([{{"id": {}, "reg": "1", "full_name": "Ana", "short_name": "Ana", "active": 1, )j"
                        R"j("created_at": "2024-01-01T00:00:00-03:00", "updated_at": "2024-01-01T00:00:00-03:00", )j"
                        R"j("sector": "", "job_title": "", "contract": "CLT", "daily_cents": 0, "hired_on": "", )j"
                        R"j("terminated_on": "", "ferias_quitado_ate": "", "deslig_tipo": null, "aviso_inicio": null, )j"
                        R"j("aviso_fim": null, "deslig_data": null, "deslig_motivo": null, "status": "active"}}])j",
                        ana));
  EXPECT_FALSE(doc["settings"].contains("acesso_senha"));
  EXPECT_EQ(doc["settings"]["current_month"], "2024-05");
  EXPECT_EQ(doc["rubrics"], Json(book().rubrics));
  EXPECT_EQ(doc["closed"], false);
  EXPECT_TRUE(doc["closed_at"].is_null());
}

TEST_F(MonthState, RefusesAMalformedMonthBeforeReading) {
  // The month is taken as year-month with nothing around it: the month-first form, a number and a
  // leading space are refused, though the message speaks to the user in the month-first form.
  for (const Json& m : {Json("2024-13"), Json("05/2024"), Json(202405), Json(" 2024-05")})
    EXPECT_EQ(testsupport::message_of([&] { book().get_state(m); }),
              "Competência inválida. Use MM/AAAA, entre 1900 e 2199.")
        << m;
}

// SQLite's NOCASE folds only the ASCII letters, so ana comes before Bruno, while Ávila sorts after
// both by the bytes of its first letter.
TEST_F(MonthState, ListsEmployeesByNameWithoutRegardToAsciiCase) {
  insert_employee("1", "Ávila");
  insert_employee("2", "Bruno");
  insert_employee("3", "ana");
  Strings names;
  // Held in a variable because a range-for over a member of a temporary document would read it
  // after its destruction.
  const Json doc = state("2024-05");
  for (const Json& e : doc["employees"]) names.push_back(e["full_name"]);
  EXPECT_EQ(names, (Strings{"ana", "Bruno", "Ávila"}));
}

// Components keep each amount apart with its origin, and entries add them up per employee and
// rubric. Vale gets 5000 by hand and 10000 from the plan, so its total is 15000 and its source
// becomes mixed; a rubric with one source keeps that source.
TEST_F(MonthState, AddsEntriesAndPlanItemsWithTheirSources) {
  std::int64_t ana = insert_employee("1", "Ana");
  entry(ana, "2024-05", "salary", 300000, "pdf");
  entry(ana, "2024-05", "vale", 5000);
  entry(ana, "2024-04", "vale", 7000);  // another month
  entry(ana, "2024-05", "gone", 100);   // a rubric the catalogue lacks
  // The first of the three installments falls in April, so May holds number 2 of 3, which is also
  // the item with id 2.
  std::int64_t vale = installments(ana, "vale", "2024-04", 3, 10000);
  Json doc = state("2024-05");

  // Entries typed or imported come first and plan items after them. The rubric missing from the
  // catalogue uses its id as label instead of being dropped.
  EXPECT_EQ(of(doc, "components", ana),
            (Strings{
                R"j({"employee_id": 1, "rubric": "salary", "cents": 300000, "source": "pdf", "updated_at": "2024-01-01T00:00:00-03:00", "type": "manual", "label": "Salário líquido"})j",
                R"j({"employee_id": 1, "rubric": "vale", "cents": 5000, "source": "manual", "updated_at": "2024-01-01T00:00:00-03:00", "type": "manual", "label": "Vales"})j",
                R"j({"employee_id": 1, "rubric": "gone", "cents": 100, "source": "manual", "updated_at": "2024-01-01T00:00:00-03:00", "type": "manual", "label": "gone"})j",
                fmt::format(
                    R"j({{"id": 2, "plan_id": {}, "competence": "2024-05", "cents": 10000, "installment_no": 2, "installment_total": 3, "state": "posted", "reason": "", "updated_at": "2024-01-01T00:00:00-03:00", "comp_original": "2024-05", "employee_id": 1, "rubric": "vale", "kind": "installment", "note": "nota vale", "source": "scheduled", "type": "installment", "label": "Vales"}})j",
                    vale),
            }));
  EXPECT_EQ(of(doc, "entries", ana), (Strings{
                                         R"j({"employee_id": 1, "rubric": "salary", "cents": 300000, "source": "pdf"})j",
                                         R"j({"employee_id": 1, "rubric": "vale", "cents": 15000, "source": "mixed"})j",
                                         R"j({"employee_id": 1, "rubric": "gone", "cents": 100, "source": "manual"})j",
                                     }));
  // The two amounts of vale stay apart here: the list holds the three stored entries of May,
  // without April's and without the plan item.
  EXPECT_EQ(doc["manual_entries"].size(), 3u);
  EXPECT_EQ(keys_of(doc["manual_entries"][0]), (Strings{"employee_id", "rubric", "cents", "source", "updated_at"}));
}

// The state shown for a posted or held item is worked out afresh from the employee's status in the
// month, whatever was stored. Released and cancelled items keep their own state even for an
// inactive employee.
TEST_F(MonthState, PostsOrHoldsItemsByTheStatusOfTheMonthWithoutWritingThem) {
  std::int64_t back = insert_employee("1", "Ana");    // active again: its held item counts
  std::int64_t away = insert_employee("2", "Bruno");  // on INSS leave: its posted item is held
  std::int64_t gone = insert_employee("3", "Carla");  // inactive
  absence(away, "inss", "2024-05-10");
  set_employee(gone, "active", 0);
  std::int64_t held = item(plan(back, "aluguel", "recurring", "2024-01", "", 100), "2024-05", 100, 0, 0, "held",
                           "Afastado INSS");
  std::int64_t posted = item(plan(away, "aluguel", "recurring", "2024-01", "", 200), "2024-05", 200);
  item(plan(gone, "aluguel", "recurring", "2024-01", "", 300), "2024-05", 300, 0, 0, "released", "Liberado manualmente");
  item(plan(gone, "vale", "installment", "2024-05", "2024-05", 400), "2024-05", 400, 1, 1, "cancelled",
       "Cancelamento solicitado");
  const std::string before = dump();
  Json doc = state("2024-05");

  Strings shown;
  for (const Json& i : doc["scheduled_items"])
    shown.push_back(std::to_string(i["cents"].get<int>()) + " " + i["state"].get<std::string>() + " " +
                    i["reason"].get<std::string>());
  // The first text ends in a space because the reason is cleared once the item counts again.
  EXPECT_EQ(shown, (Strings{"100 posted ", "200 held Afastado INSS", "300 released Liberado manualmente",
                            "400 cancelled Cancelamento solicitado"}));
  // Posted and released items reach the totals, held and cancelled ones do not: 100 and 300 are
  // left.
  Strings counted;
  for (const Json& t : doc["entries"]) counted.push_back(std::to_string(t["cents"].get<int>()));
  EXPECT_EQ(counted, (Strings{"100", "300"}));
  EXPECT_EQ(employee_in(doc, away)["status"], "inss");
  EXPECT_EQ(employee_in(doc, gone)["status"], "inactive");
  // Both rows still hold their old state, the opposite of what the document shows; reading a month
  // must not update them.
  EXPECT_EQ(stored_state(held), "held|Afastado INSS");
  EXPECT_EQ(stored_state(posted), "posted|");
  EXPECT_EQ(dump(), before);
}

TEST_F(MonthState, CountsAFreelancersDaysOfTheMonth) {
  std::int64_t eva = insert_employee("1", "Eva", "FREELANCER", 15000);
  // The first and last day of May belong to the month and the days on either side do not, which
  // leaves 3 days and 3 x 15000 = 45000.
  for (const char* day : {"2024-04-30", "2024-05-01", "2024-05-15", "2024-05-31", "2024-06-01"}) free_day(eva, day, 15000);
  std::int64_t one = insert_employee("2", "Ivo", "FREELANCER", 9000);
  free_day(one, "2024-05-02", 9000);
  Json doc = state("2024-05");
  EXPECT_EQ(of(doc, "components", eva),
            (Strings{R"j({"employee_id": 1, "days": 3, "cents": 45000, "rubric": "freelance", "type": "freelance", "source": "calendar", "label": "Diárias (3 dias)"})j"}));
  // The label uses the plural for a single day too.
  EXPECT_EQ(doc["components"][1]["label"], "Diárias (1 dias)");
  EXPECT_EQ(of(doc, "entries", eva),
            (Strings{R"j({"employee_id": 1, "rubric": "freelance", "cents": 45000, "source": "calendar"})j"}));
}

// A termination is listed in the month of its date, both edges included: 1 May and 31 May are in,
// 1 June is not. A worked notice that ends in a later month shows under em_aviso instead.
TEST_F(MonthState, ListsTheTerminationsOfTheMonthAndTheNoticesRunning) {
  std::int64_t paid = insert_employee("1", "Ana");
  std::int64_t later = insert_employee("2", "Bruno");
  std::int64_t notice = insert_employee("3", "Carla");
  std::int64_t pending = insert_employee("4", "Davi");
  std::int64_t fgts_only = insert_employee("5", "Eva");
  termination(paid, "sem_justa_causa", "2024-05-31");
  rescisao(paid, "2024-05", 200000, 30000, "acerto");
  termination(later, "pedido", "2024-06-01");
  termination(notice, "aviso_trabalhado", "2024-06-08", "2024-05-10", "2024-06-08");
  // No amounts were entered for this one, which is what makes it pending.
  termination(pending, "justa_causa", "2024-05-01");
  // A kind that the label table does not have.
  termination(fgts_only, "outro", "2024-05-15");
  rescisao(fgts_only, "2024-05", 0, 5000);
  Json doc = state("2024-05");

  EXPECT_EQ(of(doc, "rescisoes", paid),
            (Strings{fmt::format(R"j({{"employee_id": {}, "tipo": "sem_justa_causa", "tipo_label": "Dispensa sem justa causa (aviso indenizado)", "aviso_inicio": "", "aviso_fim": "", "data": "2024-05-31", "verbas_cents": 200000, "fgts_cents": 30000, "nota": "acerto", "pendente": false}})j",
                                 paid)}));
  EXPECT_EQ(of(doc, "rescisoes", pending),
            (Strings{fmt::format(R"j({{"employee_id": {}, "tipo": "justa_causa", "tipo_label": "Justa causa", "aviso_inicio": "", "aviso_fim": "", "data": "2024-05-01", "verbas_cents": 0, "fgts_cents": 0, "nota": "", "pendente": true}})j",
                                 pending)}));
  // The third record is Eva's: her unknown kind is shown as its own label, and her FGTS amount is
  // enough to make it not pending.
  Json unknown_kind = doc["rescisoes"][2];
  EXPECT_EQ(unknown_kind["tipo_label"], "outro");
  EXPECT_EQ(unknown_kind["pendente"], false);
  EXPECT_EQ(doc["rescisoes"].size(), 3u);  // the one dated next month is not listed
  // Ana's severance pay is the month's one component. FGTS stays in the termination record and
  // adds none, neither hers nor Eva's.
  EXPECT_EQ(json_text::dumps(doc["components"]),
            fmt::format(R"j([{{"employee_id": {}, "rubric": "rescisao", "cents": 200000, "type": "rescisao", "source": "rescisao", "label": "Verbas rescisórias"}}])j",
                        paid));
  EXPECT_EQ(json_text::dumps(doc["em_aviso"]),
            fmt::format(R"j([{{"employee_id": {}, "aviso_inicio": "2024-05-10", "aviso_fim": "2024-06-08"}}])j", notice));
  const Json& carla = employee_in(doc, notice);
  EXPECT_EQ(carla["status"], "notice");
  EXPECT_EQ(carla["deslig_tipo"], "aviso_trabalhado");
  // The test passes no reason; this text is the one the termination helper fills in.
  EXPECT_EQ(carla["deslig_motivo"], "motivo");

  // In the month the notice ends the employee is terminated, not in notice.
  Json june = state("2024-06");
  EXPECT_EQ(june["em_aviso"], Json::array());
  EXPECT_EQ(of(june, "rescisoes", notice).size(), 1u);
  // Bruno's termination of 1 June, missing from May, is found here.
  EXPECT_EQ(of(june, "rescisoes", later).size(), 1u);
}

TEST_F(MonthState, CarriesTheNegativeBalanceOfThePreviousMonth) {
  std::int64_t ana = insert_employee("1", "Ana");
  // The first month is where the balance arose and the second the one that receives it.
  carried(ana, "2024-04", "2024-05", 1200);
  // Received by April, so May must not show it: balances are picked by the receiving month and not
  // added up over the chain.
  carried(ana, "2024-03", "2024-04", 800);
  Json doc = state("2024-05");
  // The amount is kept positive and the label names the month the balance came from, month first.
  EXPECT_EQ(json_text::dumps(doc["components"]),
            R"j([{"employee_id": 1, "rubric": "saldo_neg", "cents": 1200, "type": "saldo_neg", "source": "saldo", "label": "Saldo negativo de 04/2024"}])j");
  EXPECT_EQ(json_text::dumps(doc["entries"]),
            R"j([{"employee_id": 1, "rubric": "saldo_neg", "cents": 1200, "source": "saldo"}])j");
}

// Follows one vacation across two months. In May the 19 days from the 1st to the 19th leave 30 -
// 19 = 11 days of bonus, and in April the 11 days from the 20th to the 30th leave 19, both over
// the base of 30.
TEST_F(MonthState, ShowsTheVacationsOfTheMonthWithTheirAdjustments) {
  std::int64_t leaving = insert_employee("1", "Ana");  // paid in April, on vacation into May
  std::int64_t paid = insert_employee("2", "Bruno");   // paid in May, leaves in June
  // The rent has its May item, so the document shows the item and next to it a cancelling
  // component of -50000, because the vacation paid in April already took that rent.
  item(plan(leaving, "aluguel", "recurring", "2024-01", "", 50000), "2024-05", 50000);
  // This plan has no item in May, yet the cut is still worked out from its amount: 30000 x 19 / 30
  // = 19000 is taken off.
  plan(leaving, "grat", "recurring", "2024-01", "", 30000);
  std::int64_t april = vacation(leaving, "2024-04-20", "2024-05-19", "2024-04", 250000, 20000);
  std::int64_t june = vacation(paid, "2024-06-03", "2024-06-22", "2024-05", 180000, 0);
  vacation(paid, "2024-05-01", "2024-05-10", "2024-05", 1000, 0, 0);  // cancelled
  vacation(leaving, "2024-03-01", "2024-03-20", "2024-02", 1000, 0);   // over before May
  Json doc = state("2024-05");

  // The cancelled vacation and the one that ended in March are left out. The other two come in
  // order of their start, so April's is first.
  ASSERT_EQ(doc["ferias"].size(), 2u);
  const Json& a = doc["ferias"][0];
  EXPECT_EQ(keys_of(a), (Strings{"id", "employee_id", "inicio", "fim", "competencia", "bruto_cents", "desc_cents",
                                 "obs", "criado", "ativo", "ajustes", "debitos", "creditos_antecipados",
                                 "creditos_proporcionais", "competencias", "dias_trabalhados_saida", "base",
                                 "liquido_cents", "debitos_cents", "antecipados_cents", "dias", "pendente",
                                 "paga_nesta", "retorno"}));
  EXPECT_EQ(a["id"], april);
  // 11 days in April and 19 in May, with the first and the last day counted.
  EXPECT_EQ(a["dias"], 30);
  EXPECT_EQ(a["retorno"], "2024-05-20");
  // False because April paid it; the vacation is listed in May because it still runs there.
  EXPECT_EQ(a["paga_nesta"], false);
  EXPECT_EQ(a["pendente"], false);
  EXPECT_EQ(doc["ferias"][1]["id"], june);
  EXPECT_EQ(doc["ferias"][1]["paga_nesta"], true);

  // April's vacation: May's rent was collected in April and May's bonus is cut to 11/30.
  EXPECT_EQ(of(doc, "components", leaving),
            (Strings{
                R"j({"id": 1, "plan_id": 1, "competence": "2024-05", "cents": 50000, "installment_no": 0, "installment_total": 0, "state": "posted", "reason": "", "updated_at": "2024-01-01T00:00:00-03:00", "comp_original": "2024-05", "employee_id": 1, "rubric": "aluguel", "kind": "recurring", "note": "nota aluguel", "source": "scheduled", "type": "recurring", "label": "Aluguel"})j",
                R"j({"employee_id": 1, "rubric": "aluguel", "cents": -50000, "type": "ferias_ajuste", "source": "ferias", "label": "Aluguel: já descontado nas férias (04/2024)"})j",
                R"j({"employee_id": 1, "rubric": "grat", "cents": -19000, "type": "ferias_ajuste", "source": "ferias", "label": "Gratificação: proporcional 11/30 (férias)"})j",
            }));
  // The rent's total falls to 0 and is dropped; the bonus has only its cut, below 0.
  EXPECT_EQ(of(doc, "entries", leaving), Strings{});
  // Ana is on vacation until 19 May. Bruno is paid in May but leaves in June, so the flag goes by
  // the days of the vacation and not by its payment.
  EXPECT_TRUE(employee_in(doc, leaving)["em_ferias"] == true);

  // The deductions are 0 here, so no component for them appears beside the gross pay.
  EXPECT_EQ(of(doc, "components", paid),
            (Strings{R"j({"employee_id": 2, "rubric": "ferias", "cents": 180000, "type": "ferias", "source": "ferias", "label": "Férias 03/06 a 22/06"})j"}));
  EXPECT_FALSE(employee_in(doc, paid).contains("em_ferias"));  // absent, never false

  // The April vacation in its payment month: the gross pay, the deductions and the rent moved in.
  Json april_doc = state("2024-04");
  // Ana is the one employee with amounts in April, so the labels of the whole list can be compared
  // without filtering.
  Strings labels;
  for (const Json& c : april_doc["components"]) labels.push_back(c["label"]);
  // The same vacation seen from the month that pays it: May's rent is brought forward here, which
  // is the other side of the -50000 shown in May.
  EXPECT_EQ(labels, (Strings{"Gratificação: proporcional 19/30 (férias)", "Aluguel de 05/2024 (antecipado nas férias)",
                             "Férias 20/04 a 19/05", "Descontos das férias"}));
  EXPECT_EQ(april_doc["ferias"][0]["paga_nesta"], true);
  EXPECT_TRUE(employee_in(april_doc, leaving)["em_ferias"] == true);
}

// 2024 is a leap year, so 20 to 29 February is 29 - 20 + 1 = 10 days and the return falls on 1
// March.
TEST_F(MonthState, CountsVacationDaysWithBothEnds) {
  std::int64_t ana = insert_employee("1", "Ana");
  vacation(ana, "2024-02-20", "2024-02-29", "2024-02", 0, 0);
  // Copied into a value, since the document it comes from ends with this statement.
  Json f = state("2024-02")["ferias"][0];
  EXPECT_EQ(f["dias"], 10);
  EXPECT_EQ(f["retorno"], "2024-03-01");
  // Gross pay and deductions are both 0, which marks the vacation as still waiting for its
  // amounts.
  EXPECT_EQ(f["pendente"], true);
}

TEST_F(MonthState, ListsTheEightNewestImportsOfTheMonth) {
  // One more than the list holds, so folha1.pdf, the oldest, has to fall out.
  for (int i = 1; i <= 9; ++i) import_row("2024-05", "folha" + std::to_string(i) + ".pdf");
  import_row("2024-04", "abril.pdf");
  Strings names;
  const Json doc = state("2024-05");
  for (const Json& row : doc["imports"]) names.push_back(row["filename"]);
  EXPECT_EQ(names, (Strings{"folha9.pdf", "folha8.pdf", "folha7.pdf", "folha6.pdf", "folha5.pdf", "folha4.pdf",
                            "folha3.pdf", "folha2.pdf"}));
  // April's import was added last of the ten, yet it takes no place in May's list and stands alone
  // in its own month.
  EXPECT_EQ(json_text::dumps(state("2024-04")["imports"]),
            R"j([{"id": 10, "created_at": "2024-01-01T00:00:00-03:00", "competence": "2024-04", "filename": "abril.pdf", "rows_found": 3, "rows_applied": 2, "sum_cents": 1000, "pdf_total_cents": null}])j");
}

// The lists keep exactly the order of the statements that define them: rows as the database
// returns them for those statements, equal keys included.
TEST_F(MonthState, OrdersItsListsAsTheirStatementsDo) {
  // Names that only NOCASE tells apart, equal ones, and characters between the cases in ASCII.
  std::vector<std::int64_t> ids;
  // The reg numbers run from 1 to 10, one above the index in ids. NOCASE compares in lowercase,
  // which puts [x and _sub before ana; folding to uppercase would put them after the letters.
  for (const char* name : {"bruno", "Ávila", "BRUNO", "ana", "_sub", "Zé", "Bruno", "[x", "", "ana"})
    ids.push_back(insert_employee(std::to_string(ids.size() + 1), name));
  // Two live terminations of one employee list that employee twice, as the join does.
  termination(ids[0], "pedido", "2024-07-01");
  termination(ids[0], "justa_causa", "2024-08-01");
  // Four absences with the same start, two of them of one employee. The list is ordered by start
  // date alone, so these ties show whether it follows the database's order.
  for (std::int64_t id : {ids[3], ids[1], ids[9], ids[3]}) absence(id, "vacation", "2024-05-02", "2024-05-03");
  absence(ids[2], "inss", "2024-05-20");
  absence(ids[4], "inss", "2024-01-20");
  // Created before the other plan, so its items come first although its employee has the lower id
  // and the name sorts later.
  std::int64_t later = plan(ids[1], "vale", "installment", "2024-05", "2024-05");
  std::int64_t first = plan(ids[2], "vale", "installment", "2024-05", "2024-05");
  // Inserted out of sequence on purpose: the statement orders by plan_id and says nothing of the
  // installment number.
  for (int no : {2, 1, 3}) item(later, "2024-05", 100 * no, no, 3);
  item(first, "2024-05", 50, 1, 1);
  // Three vacations with the same start, again a tie; the one starting on 1 May must come before
  // them.
  for (std::int64_t id : {ids[5], ids[2], ids[6]}) vacation(id, "2024-05-10", "2024-05-20", "2024-05");
  vacation(ids[7], "2024-05-01", "2024-05-05", "2024-05");

  const Json doc = state("2024-05");
  auto c = connect();
  // Takes the rows by value, so the document itself keeps its members. Erasing a key that a row
  // does not have does nothing, which matters for em_ferias.
  auto without = [](Json rows, std::initializer_list<const char*> keys) {
    for (Json& r : rows)
      for (const char* k : keys) r.erase(k);
    return rows;
  };
  // status and em_ferias are worked out by the month state and have no column in the query, so
  // they are removed before comparing.
  EXPECT_EQ(json_text::dumps(without(doc["employees"], {"status", "em_ferias"})),
            json_text::dumps(Json(c.rows(
                "SELECT e.*,d.tipo AS deslig_tipo,d.aviso_inicio,d.aviso_fim,d.data AS deslig_data,d.motivo AS "
                "deslig_motivo FROM employees e LEFT JOIN desligamentos d ON d.employee_id=e.id AND d.ativo=1 ORDER BY "
                "e.full_name COLLATE NOCASE"))));
  // Ten people plus the second row for the employee with two live terminations.
  EXPECT_EQ(doc["employees"].size(), 11u);
  EXPECT_EQ(json_text::dumps(doc["absences"]),
            json_text::dumps(Json(c.rows("SELECT * FROM absences ORDER BY start_date DESC"))));
  // state and reason are removed on both sides, because the document may show others than the ones
  // stored.
  EXPECT_EQ(json_text::dumps(without(doc["scheduled_items"], {"state", "reason"})),
            json_text::dumps(without(Json(c.rows("SELECT i.*,p.employee_id,p.rubric,p.kind,p.note FROM scheduled_items i "
                                                 "JOIN plans p ON p.id=i.plan_id WHERE i.competence=? ORDER BY i.plan_id",
                                                 {"2024-05"})),
                                     {"state", "reason"})));
  // The ids are enough to compare the order; the vacation records carry many computed members that
  // the query lacks.
  Json vacations = Json::array();
  for (const Json& f : doc["ferias"]) vacations.push_back(f["id"]);
  Json expected = Json::array();
  // A vacation qualifies when it was paid in May or earlier and ends on 1 May or later.
  for (const Json& f : c.rows("SELECT id FROM ferias WHERE ativo=1 AND (competencia<=? AND fim>=?) ORDER BY inicio",
                              {"2024-05", "2024-05-01"}))
    expected.push_back(f["id"]);
  EXPECT_EQ(vacations, expected);
}

TEST_F(MonthState, SumsAFreelancersDaysAsTheDatabaseDoes) {
  std::int64_t eva = insert_employee("1", "Eva", "FREELANCER", 15000);
  std::int64_t ivo = insert_employee("2", "Ivo", "FREELANCER", 9000);
  // Ivo's day goes in before Eva's although his id is higher, so the order of insertion differs
  // from the order of the groups.
  free_day(ivo, "2024-05-02", 9000);
  free_day(eva, "2024-05-03", 15000);
  // Too large for 32 bits, so the sum has to be carried in 64.
  free_day(ivo, "2024-05-04", 99999999999);
  // The reference for this test: SQLite groups, counts and adds the same days itself.
  const std::string group =
      "SELECT employee_id,COUNT(*) AS days,SUM(cents) AS cents FROM free_days WHERE work_date BETWEEN '2024-05-01' "
      "AND '2024-05-31' GROUP BY employee_id";
  // Reads the month afresh on each call, since the data changes between the two comparisons, and
  // keeps just the three members that the query returns.
  auto freelance = [&] {
    Json out = Json::array();
    const Json doc = state("2024-05");
    for (const Json& comp : doc["components"])
      if (comp["type"] == "freelance") out.push_back(Json::object({{"employee_id", comp["employee_id"]},
                                                                   {"days", comp["days"]},
                                                                   {"cents", comp["cents"]}}));
    return json_text::dumps(out);
  };
  EXPECT_EQ(freelance(), json_text::dumps(Json(connect().rows(group))));
  // A value stored as a real number (the column's check lets it in) is added up as SQLite adds it.
  connect().run("INSERT INTO free_days(employee_id,work_date,cents,updated_at) VALUES(?,?,?,?)",
                {eva, "2024-05-05", 0.25, "2024-01-01T00:00:00-03:00"});
  EXPECT_EQ(freelance(), json_text::dumps(Json(connect().rows(group))));
  // Eva's 15000 and 0.25 must come out with their fraction; this rules out both sides agreeing on
  // a rounded sum.
  EXPECT_NE(freelance().find("15000.25"), std::string::npos);
}

// What was stored at the closing is served again, apart from the closing flags, which are set on
// reading, and the password setting, which is taken out.
TEST_F(MonthState, ServesAClosedMonthFromItsSnapshotAsStored) {
  std::int64_t ana = insert_employee("1", "Ana");
  entry(ana, "2024-05", "salary", 1000);
  Json snapshot = state("2024-05");
  snapshot["saldos_transportados"] = Json::array();
  // Put into the snapshot by hand, because the state it was taken from has no such setting to
  // begin with.
  snapshot["settings"]["acesso_senha"] = "segredo";
  close_with("2024-05", snapshot, "2024-05-31T14:02:03-03:00");
  // Later changes never show in the closed month.
  entry(ana, "2024-05", "vale", 500);
  set_employee(ana, "full_name", "Ana Maria");
  setting("company", "Outra");

  Json closed = state("2024-05");
  // These three lines turn the stored snapshot into the expected answer. Assigning to the existing
  // flags keeps their place among the keys, which the text comparison needs.
  snapshot["closed"] = true;
  snapshot["closed_at"] = "2024-05-31T14:02:03-03:00";
  snapshot["settings"].erase("acesso_senha");
  EXPECT_EQ(json_text::dumps(closed), json_text::dumps(snapshot));
  EXPECT_EQ(keys_of(closed).back(), "saldos_transportados");

  // Computed from today's records, the month shows what the snapshot hides: the added vale, the
  // new name, and no saldos_transportados, which is a member of the snapshot alone.
  Json computed = state("2024-05", true);
  EXPECT_EQ(computed["closed"], false);
  EXPECT_TRUE(computed["closed_at"].is_null());
  EXPECT_FALSE(computed.contains("saldos_transportados"));
  EXPECT_EQ(computed["entries"].size(), 2u);
  EXPECT_EQ(computed["employees"][0]["full_name"], "Ana Maria");
}

TEST_F(MonthState, KeepsTheStoredKeyOrderOfASnapshot) {
  // A snapshot written by an older edition: other keys first, no closing flags.
  close_with("2024-03", Json::parse(R"j({"month": "2024-03", "entries": [], "settings": {"b": "1", "acesso_senha": "x", "a": "2"}})j"),
             "2024-04-01T08:00:00-03:00");
  // The missing flags are appended at the end and the other keys stay where they were; no absent
  // list is filled in. Within settings the password goes and b still precedes a.
  EXPECT_EQ(json_text::dumps(state("2024-03")),
            R"j({"month": "2024-03", "entries": [], "settings": {"b": "1", "a": "2"}, "closed": true, "closed_at": "2024-04-01T08:00:00-03:00"})j");
  // Flags that are already there get their new values in place, so closed_at stays first. A
  // snapshot without settings is served as well.
  close_with("2024-02", Json::parse(R"j({"closed_at": null, "month": "2024-02", "closed": false})j"), "2024-03-02T08:00:00-03:00");
  EXPECT_EQ(json_text::dumps(state("2024-02")),
            R"j({"closed_at": "2024-03-02T08:00:00-03:00", "month": "2024-02", "closed": true})j");
}

}  // namespace
