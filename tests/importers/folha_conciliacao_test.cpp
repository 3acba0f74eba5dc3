/*
 * Checks how the rows of a payroll PDF are paired with the registered employees, and which
 * employees a month's PDF leaves out. Each test fills the database through the fixture, builds the
 * PDF rows by hand, and passes both to `annotate_pdf_rows` or `sem_salario_no_pdf`. Employees must
 * be inserted and altered before `web::employees_to_match()` is called, since its result is the
 * list the matching works on. Expected texts are built from the ids the inserts return, so no test
 * depends on particular id values.
 */
#include <gtest/gtest.h>

#include "common/json_text.h"
#include "importers/folha.h"
#include "server/http/import_routes.h"
#include "support/database.h"

// The matching is given the employees the way the PDF routes read them, so these cases hold the
// read and the matching together.

namespace {

// Nothing is derived here: the caller gives the registration both as printed and without its
// leading zeros, and sets `duplicate` itself.
Json row(const std::string& reg_raw, const std::string& reg, const std::string& name, bool duplicate = false) {
  return {{"reg_raw", reg_raw}, {"reg", reg}, {"name", name}, {"cents", 100}, {"duplicate", duplicate}};
}

// "index status employee_id" with " (by name)" when found by name only.
std::vector<std::string> outcome(const Json& annotated) {
  std::vector<std::string> out;
  for (const Json& r : annotated) {
    // `dumps` lets a missing employee show as `null` and an id as a bare number.
    std::string s = json_text::dumps(r["index"]) + " " + r["status"].get<std::string>() + " " +
                    json_text::dumps(r["employee_id"]);
    // The key's presence alone counts, not its value.
    if (r.contains("sugestao_por_nome")) s += " (by name)";
    out.push_back(s);
  }
  return out;
}

using Outcome = std::vector<std::string>;

class PdfMatching : public testsupport::DatabaseTest {
 protected:
  PdfMatching() { ready(); }
  // The column name is joined into the SQL because a placeholder can only stand for a value, so
  // pass literal column names only.
  void set(std::int64_t id, const std::string& column, const std::string& value) {
    connect().run("UPDATE employees SET " + column + " = ? WHERE id = ?", {value, id});
  }
};

TEST_F(PdfMatching, ByRegistrationThenByANameKeyHeldByOneEmployee) {
  auto jose = insert_employee("12", "José da Silva");
  auto maria = insert_employee("20", "Maria Souza");
  // These two names differ only in case, so they share one name key; row 3 must then get no
  // employee rather than either of them.
  insert_employee("30", "Ana Lima");
  insert_employee("31", "ANA LIMA");
  auto paulo = insert_employee("40", "Paulo Reis");
  set(paulo, "active", "0");
  set(paulo, "terminated_on", "2024-01-10");
  auto rui = insert_employee("50", "Rui Costa", "FREELANCER", 10000);

  // Registration outranks name: row 4 goes to Maria although its name is exactly José's, and the
  // disagreement makes it `review`. The duplicate flag outranks the other statuses, yet the
  // employee is still filled in when found (rows 5 and 6).
  Json rows = Json::array({
      row("0012", "12", "JOSÉ DA SILVA"),      // registration and name agree
      row("12", "12", "JOSE SILVA"),           // registration, another name
      row("99", "99", "maria  souza"),         // unknown registration, one employee's name key
      row("98", "98", "Ana Lima"),             // unknown registration, namesakes
      row("20", "20", "José da Silva"),        // registration of one, exact name of another
      row("40", "40", "PAULO REIS", true),     // archived and switched off, still found
      row("040", "40", "PAULO REIS", true),
      row("50", "50", "RUI COSTA"),            // a freelancer by registration
      row("77", "77", "NINGUEM", true),
  });
  // A copy to compare with afterwards: annotating must leave the caller's rows untouched.
  const Json before = rows;
  Json annotated = folha::annotate_pdf_rows(rows, web::employees_to_match());
  EXPECT_EQ(rows, before);
  auto id = [](std::int64_t v) { return std::to_string(v); };
  EXPECT_EQ(outcome(annotated), (Outcome{
                                    "0 matched " + id(jose),
                                    "1 review " + id(jose),
                                    "2 review " + id(maria) + " (by name)",
                                    "3 unmatched null",
                                    "4 review " + id(maria),
                                    "5 duplicate " + id(paulo),
                                    "6 duplicate " + id(paulo),
                                    "7 matched " + id(rui),
                                    "8 duplicate null",
                                }));
  // Comparing the dumped text also fixes the key order. `name` keeps the PDF's spelling and double
  // space, while `employee_name` has the registered one.
  EXPECT_EQ(json_text::dumps(annotated[2]),
            R"({"reg_raw": "99", "reg": "99", "name": "maria  souza", "cents": 100, "duplicate": false, "index": 2, )"
            R"("sugestao_por_nome": true, "employee_id": )" + id(maria) +
                R"(, "employee_name": "Maria Souza", "status": "review"})");
}

TEST_F(PdfMatching, AnEmptyRegisterMatchesNobody) {
  EXPECT_EQ(outcome(folha::annotate_pdf_rows(Json::array({row("1", "1", "ANA"), row("1", "1", "ANA", true)}),
                                           web::employees_to_match())),
            (Outcome{"0 unmatched null", "1 duplicate null"}));
}

TEST_F(PdfMatching, EmployeesLeftOutOfTheMonthsPdf) {
  auto listed = insert_employee("1", "Zé Carlos");
  auto alvaro = insert_employee("2", "Álvaro Dias");
  // Leaving on the first day of the month still counts as employed in 2024-05; leaving the day
  // before, as Caio does, does not.
  auto ends_in_month = insert_employee("3", "bruno Lima");
  set(ends_in_month, "terminated_on", "2024-05-01");
  set(insert_employee("4", "Caio Lima"), "terminated_on", "2024-04-30");
  // A hire date after the month does not take an employee off the list.
  auto hired_later = insert_employee("5", "Dora Lima");
  set(hired_later, "hired_on", "2024-07-01");
  set(hired_later, "sector", "Caixa");
  insert_employee("006", "Eva Lima");    // named by registration beside another name
  insert_employee("7", "Fábio Lima");    // named by name beside another registration
  insert_employee("8", "Gil Lima", "FREELANCER", 5000);
  set(insert_employee("9", "Hugo Lima"), "active", "0");

  Json rows = Json::array({row("6", "6", "OUTRA PESSOA"), row("70", "70", "FABIO LIMA")});
  Json missing = folha::sem_salario_no_pdf(rows, "2024-05", web::employees_to_match());
  auto id = [](std::int64_t v) { return std::to_string(v); };
  // Order is by name, not insertion: case is ignored (bruno before Dora), but an accented initial
  // sorts after Z (Álvaro after Zé).
  EXPECT_EQ(json_text::dumps(missing),
            R"([{"employee_id": )" + id(ends_in_month) + R"(, "reg": "3", "name": "bruno Lima", "sector": ""}, )"
            R"({"employee_id": )" + id(hired_later) + R"(, "reg": "5", "name": "Dora Lima", "sector": "Caixa"}, )"
            R"({"employee_id": )" + id(listed) + R"(, "reg": "1", "name": "Zé Carlos", "sector": ""}, )"
            R"({"employee_id": )" + id(alvaro) + R"(, "reg": "2", "name": "Álvaro Dias", "sector": ""}])");

  // No employee has registration 0, so these rows can only match by name; with everybody named,
  // the result is an empty array, not null.
  Json everyone = Json::array();
  for (const char* n : {"Zé Carlos", "Álvaro Dias", "bruno Lima", "Dora Lima", "Eva Lima", "Fábio Lima"})
    everyone.push_back(row("0", "0", n));
  EXPECT_EQ(folha::sem_salario_no_pdf(everyone, "2024-05", web::employees_to_match()), Json::array());
}

}  // namespace
