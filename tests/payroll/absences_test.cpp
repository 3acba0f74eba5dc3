/*
 * Checks how employee absences are registered, removed and used, against a test database. Requests
 * go through book(), and the results are read back with plain SQL, from the audit trail, or as the
 * text of a refusal, where an empty text means the call was accepted. Stored rows are also fed to
 * Payroll::status and Payroll::check_work_day to show what an absence does to a month and to a
 * day. The last test compares database dumps to prove that refused requests leave no trace.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/errors.h"
#include "payroll/payroll.h"
#include "support/database.h"
#include "support/refusal.h"

namespace {

using testsupport::message_of;

// The compared text includes the CONFLICT: prefix, which the refusals of invalid input and unknown
// records in this suite do not have.
const std::string OVERLAP = "CONFLICT: Já existe afastamento sobreposto a esse período.";
const std::string DAY_ABSENT = "CONFLICT: Há afastamento registrado nessa data. Confira o cadastro.";

// A null end leaves the key out of the request, which registers an open absence. A test that needs
// an explicit null must set it afterwards.
Json absence(std::int64_t eid, const char* kind, const char* start, const char* end) {
  Json p = {{"employee_id", eid}, {"kind", kind}, {"start_date", start}};
  if (end) p["end_date"] = end;
  return p;
}

class Absences : public testsupport::DatabaseTest {
 protected:
  void SetUp() override { ready(); }

  // Ordering by id returns the rows in the order they were registered, so tests can index them.
  std::vector<Json> stored(std::int64_t eid) {
    return connect().rows("SELECT * FROM absences WHERE employee_id=? ORDER BY id", {eid});
  }
  // Dereferences the result directly, so call it only after something has been audited.
  Json last_audit() { return *connect().row("SELECT action,detail FROM audits ORDER BY id DESC LIMIT 1"); }
  std::int64_t audits() { return *connect().int_value("SELECT COUNT(*) FROM audits"); }
};

// Both ends of a period belong to it: an absence until 2024-03-10 conflicts with one starting that
// day but not with one starting on the 11th. An open absence reaches every later day, here up to
// 2199-12-31, the last date accepted. The kind plays no part in the comparison.
TEST_F(Absences, OverlapWithAnyAbsenceOfTheSameEmployeeIsAConflict) {
  struct Case {
    const char* existing_end;  // the existing absence starts on 2024-03-01; nullptr: open
    const char* start;
    const char* end;
    const char* kind;
    bool conflicts;
  } cases[] = {
      {"2024-03-10", "2024-03-10", "2024-03-20", "inss", true},   // one shared day
      {"2024-03-10", "2024-03-11", "2024-03-20", "inss", false},  // starts the day after
      {"2024-03-10", "2024-02-01", nullptr, "inss", true},        // open, from before
      {"2024-03-10", "2024-02-01", "2024-02-29", "inss", false},  // ends the day before
      {"2024-03-10", "2024-03-03", "2024-03-04", "vacation", true},  // inside, other kind
      {nullptr, "2024-01-10", "2024-02-29", "inss", false},
      {nullptr, "2024-01-10", "2024-03-01", "inss", true},
      {nullptr, "2030-01-01", nullptr, "vacation", true},
      {nullptr, "2199-12-31", "2199-12-31", "inss", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets two new employees, numbered 1 to 9 and 101 to 109, so no absence from an
    // earlier case can cause or hide a conflict.
    std::int64_t eid = insert_employee(std::to_string(++n), "Ana");
    book().add_absence(absence(eid, "vacation", "2024-03-01", c.existing_end));
    std::string got = message_of([&] { book().add_absence(absence(eid, c.kind, c.start, c.end)); });
    EXPECT_EQ(got, c.conflicts ? OVERLAP : "") << c.start << " " << (c.end ? c.end : "open");
    // Another employee's absences never conflict.
    std::int64_t other = insert_employee(std::to_string(100 + n), "Bia");
    EXPECT_EQ(message_of([&] { book().add_absence(absence(other, c.kind, c.start, c.end)); }), "");
  }
}

// Dates are accepted in several forms, including eight bare digits with the day first, and stored
// as year-month-day: 10032024 becomes 2024-03-10. The audit keeps the registration as stored, with
// its leading zeros.
TEST_F(Absences, RegistrationStoresNormalisedValuesAndAudits) {
  std::int64_t eid = insert_employee("0012", "Ana");
  EXPECT_EQ(book().add_absence(absence(eid, "inss", "01/03/2024", "10032024")), (Json{{"ok", true}}));
  EXPECT_EQ(last_audit(), (Json{{"action", "Afastamento registrado"},
                                {"detail", "0012 | Afastado INSS | 2024-03-01 a 2024-03-10"}}));
  // An explicit null end means the same as a missing one. It is stored as an empty text, and the
  // audit says "sem retorno definido". Line breaks and runs of blanks in the note become single
  // spaces.
  Json p = absence(eid, "vacation", "2024-04-01", nullptr);
  p["note"] = "  volta\n quando   o médico liberar ";
  p["end_date"] = nullptr;
  book().add_absence(p);
  EXPECT_EQ(last_audit()["detail"], "0012 | Férias | 2024-04-01 a sem retorno definido");
  // Covers two limits at once: a period may start and end on the same day, and a note may have 250
  // characters. One more is refused in the last test.
  Json one_day = absence(eid, "vacation", "2023-01-05", "2023-01-05");
  one_day["note"] = std::string(250, 'x');
  book().add_absence(one_day);

  auto rows = stored(eid);
  ASSERT_EQ(rows.size(), 3u);
  // The id is copied from the row because its value does not matter here; the creation time can be
  // a literal because the test clock is fixed.
  EXPECT_EQ(rows[0], (Json{{"id", rows[0]["id"]}, {"employee_id", eid}, {"kind", "inss"}, {"start_date", "2024-03-01"},
                           {"end_date", "2024-03-10"}, {"note", ""}, {"created_at", "2024-05-31T14:02:03-03:00"}}));
  EXPECT_EQ(rows[1]["end_date"], "");
  EXPECT_EQ(rows[1]["note"], "volta quando o médico liberar");
  EXPECT_EQ(rows[2]["end_date"], "2023-01-05");
}

TEST_F(Absences, AnyEmployeeMayBeAbsentWhateverItsRecordOrClosedMonths) {
  std::int64_t archived = insert_employee("1", "Ana");
  std::int64_t inactive = insert_employee("2", "Bia");
  std::int64_t freelancer = insert_employee("3", "Caio", "FREELANCER", 100);
  auto c = connect();
  // These states are written by SQL, past the payroll's own rules. The absence tried below falls
  // after the termination date and inside the closed month, and is still accepted.
  c.run("UPDATE employees SET terminated_on='2023-01-31',hired_on='2022-01-01' WHERE id=?", {archived});
  c.run("UPDATE employees SET active=0 WHERE id=?", {inactive});
  c.run("INSERT INTO month_closures(competence,snapshot,closed_at) VALUES('2024-03','{}','x')");
  for (std::int64_t eid : {archived, inactive, freelancer})
    EXPECT_EQ(message_of([&] { book().add_absence(absence(eid, "inss", "2024-03-01", "2024-03-05")); }), "") << eid;
  // Outside the contract dates too.
  EXPECT_EQ(message_of([&] { book().add_absence(absence(archived, "inss", "2021-01-01", "2021-01-02")); }), "");
}

TEST_F(Absences, RemovalDeletesTheRowOnce) {
  std::int64_t eid = insert_employee("5", "Ana");
  book().add_absence(absence(eid, "inss", "2024-03-01", nullptr));
  std::int64_t id = stored(eid)[0]["id"];
  EXPECT_EQ(book().remove_absence({{"absence_id", id}}), (Json{{"ok", true}}));
  EXPECT_TRUE(stored(eid).empty());
  // This audit names the employee by internal id, unlike the registration audit, which shows the
  // registration number.
  EXPECT_EQ(last_audit(), (Json{{"action", "Afastamento corrigido"},
                                {"detail", "ID " + std::to_string(id) + " | funcionário " + std::to_string(eid) +
                                               " | 2024-03-01"}}));
  // A second removal must fail without adding an audit entry, hence the count before and after.
  std::int64_t count = audits();
  EXPECT_EQ(message_of([&] { book().remove_absence({{"absence_id", id}}); }), "Afastamento não localizado.");
  EXPECT_EQ(audits(), count);
  // The period is free again.
  EXPECT_EQ(message_of([&] { book().add_absence(absence(eid, "vacation", "2024-03-02", "2024-03-03")); }), "");
}

// The stored rows, read back as the month preparation and the day calendar read them.
TEST_F(Absences, StatusAndWorkDayFollowTheStoredAbsences) {
  std::int64_t eid = insert_employee("5", "Ana", "FREELANCER", 100);
  std::int64_t other = insert_employee("6", "Bia");
  book().add_absence(absence(eid, "vacation", "2024-02-20", "2024-03-05"));
  book().add_absence(absence(eid, "inss", "2024-03-20", nullptr));
  book().add_absence(absence(other, "inss", "2024-01-01", nullptr));
  auto c = connect();
  Json e = *c.row("SELECT * FROM employees WHERE id=?", {eid});
  // status receives the absences of all employees and has to pick out its own: Bia's open leave
  // covers 2024-01, yet Ana is active in that month. check_work_day is given only Ana's rows.
  Json all(c.rows("SELECT * FROM absences"));
  Json own(c.rows("SELECT * FROM absences WHERE employee_id=?", {eid}));

  // One day of absence marks the month: the vacation starting on 2024-02-20 decides February.
  // March holds both the end of the vacation and the start of the leave, and the leave wins.
  struct {
    const char* month;
    const char* status;
  } months[] = {{"2024-01", "active"}, {"2024-02", "vacation"}, {"2024-03", "inss"}, {"2030-07", "inss"}};
  for (const auto& m : months) EXPECT_EQ(Payroll::status(e, all, m.month), m.status) << m.month;

  // The first and last days of an absence are blocked, and the days next to them are free.
  struct {
    const char* day;
    std::string message;
  } days[] = {{"2024-02-19", ""},        {"2024-02-20", DAY_ABSENT}, {"2024-03-05", DAY_ABSENT},
              {"2024-03-06", ""},        {"2024-03-19", ""},         {"2024-03-20", DAY_ABSENT},
              {"2031-01-01", DAY_ABSENT}};
  for (const auto& d : days)
    EXPECT_EQ(message_of([&] { Payroll::check_work_day(e, own, d.day); }), d.message) << d.day;

  // Removing the open leave gives the later months back to the other rules.
  book().remove_absence({{"absence_id", own[1]["id"]}});
  // The rows are read again because the earlier list still contains the removed leave. With it
  // gone, March falls back to the vacation that ends on the 5th.
  Json left(connect().rows("SELECT * FROM absences"));
  EXPECT_EQ(Payroll::status(e, left, "2024-03"), "vacation");
  EXPECT_EQ(Payroll::status(e, left, "2024-04"), "active");
}

// Every refusal, in the order the checks run, and the database left exactly as it was.
TEST_F(Absences, RefusalsChangeNothing) {
  std::int64_t eid = insert_employee("5", "Ana");
  book().add_absence(absence(eid, "inss", "2024-03-01", "2024-03-10"));
  // The base request is valid by itself, so a refusal comes from the fields laid over it. A null
  // replaces a value but keeps the key, which is why the case without a kind builds its request by
  // hand. The overlap case moves only the start, to the last day of the existing absence.
  auto with = [&](Json extra) {
    Json p = absence(eid, "vacation", "2024-05-01", "2024-05-10");
    for (auto it = extra.begin(); it != extra.end(); ++it) p[it.key()] = it.value();
    return p;
  };
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string message;
  } cases[] = {
      {"employee as text", [&] { book().add_absence(with({{"employee_id", std::to_string(eid)}})); },
       "Funcionário inválido."},
      {"employee before kind", [&] { book().add_absence(with({{"employee_id", 0}, {"kind", "x"}})); },
       "Funcionário inválido."},
      {"no start", [&] { book().add_absence(with({{"start_date", nullptr}})); }, "Data inválida."},
      {"start not a date", [&] { book().add_absence(with({{"start_date", "2024-02-30"}})); },
       "Essa data não existe no calendário."},
      {"end out of range", [&] { book().add_absence(with({{"end_date", "01012200"}})); },
       "Ano fora do intervalo permitido."},
      {"kind in capitals", [&] { book().add_absence(with({{"kind", "INSS"}})); }, "Tipo de afastamento inválido."},
      {"kind absent", [&] { book().add_absence({{"employee_id", eid}, {"start_date", "2024-05-01"}}); },
       "Tipo de afastamento inválido."},
      {"end before start", [&] { book().add_absence(with({{"end_date", "2024-04-30"}})); },
       "A data final deve ser igual ou posterior à inicial."},
      {"note null", [&] { book().add_absence(with({{"note", nullptr}})); }, "Observação: texto inválido."},
      {"note too long", [&] { book().add_absence(with({{"note", std::string(251, 'x')}})); },
       "Observação: preencha um texto válido."},
      {"unknown employee", [&] { book().add_absence(with({{"employee_id", 999}})); }, "Funcionário não encontrado."},
      {"overlap", [&] { book().add_absence(with({{"start_date", "2024-03-10"}})); }, OVERLAP},
      {"removal id as text", [&] { book().remove_absence({{"absence_id", "1"}}); }, "Afastamento inválido."},
      {"removal without id", [&] { book().remove_absence(Json::object()); }, "Afastamento inválido."},
      {"removal unknown", [&] { book().remove_absence({{"absence_id", 999}}); }, "Afastamento não localizado."},
  };
  for (const auto& c : cases) {
    // The dump is taken again for each case, so a change made by one is not blamed on the next.
    std::string before = dump();
    EXPECT_EQ(message_of(c.run), c.message) << c.name;
    EXPECT_EQ(dump(), before) << c.name;
  }
}

}  // namespace
