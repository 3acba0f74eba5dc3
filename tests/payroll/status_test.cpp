/*
 * Checks two static rules of Payroll on records built in memory, without a database: the status an
 * employee has in a month, and whether a given day may be marked as worked. Both take an employee
 * record and a list of absences as Json. The tables concentrate on the first and last days of a
 * range and on records to which several rules apply at once, since there the order of the rules
 * decides the answer.
 */
#include <gtest/gtest.h>

#include "common/errors.h"
#include "payroll/payroll.h"

namespace {

// Starts from an active employee with no dates and then overwrites or adds the given fields. There
// is no aviso_inicio among the defaults, so most rows also cover a record that lacks the key.
Json employee(Json fields) {
  Json e = {{"id", 1}, {"active", 1}, {"hired_on", ""}, {"terminated_on", ""}};
  for (auto it = fields.begin(); it != fields.end(); ++it) e[it.key()] = it.value();
  return e;
}

// An empty end date means the absence is still open. The default employee matches the id that
// employee() assigns, and passing 2 makes the absence someone else's.
Json absence(const char* kind, const char* start, const char* end, int employee_id = 1) {
  return {{"employee_id", employee_id}, {"kind", kind}, {"start_date", start}, {"end_date", end}};
}

TEST(EmployeeStatus, FollowsThePrecedenceOverFebruary2024) {
  // The rows with several facts fix the precedence: dismissed and not_started each win over
  // inactive, inactive over notice, notice over inss, and inss over vacation. February 2024 ends
  // on the 29th, so that day is still inside the month and 1 March is outside. One day of overlap
  // is enough for an absence to count.
  struct Case {
    const char* name;
    Json e;
    Json absences;
    const char* status;
  } cases[] = {
      {"terminated on the last day", employee({{"terminated_on", "2024-02-29"}}), Json::array(), "dismissed"},
      {"terminated earlier", employee({{"terminated_on", "2023-06-10"}}), Json::array(), "dismissed"},
      {"terminated next month, notice in Feb",
       employee({{"terminated_on", "2024-03-01"}, {"aviso_inicio", "2024-02-01"}}), Json::array(), "notice"},
      {"terminated next month, no notice", employee({{"terminated_on", "2024-03-01"}}), Json::array(), "active"},
      {"terminated and inactive", employee({{"terminated_on", "2024-02-10"}, {"active", 0}}), Json::array(),
       "dismissed"},
      {"hired on the last day", employee({{"hired_on", "2024-02-29"}}), Json::array(), "active"},
      {"hired next month", employee({{"hired_on", "2024-03-01"}}), Json::array(), "not_started"},
      {"hired later and inactive", employee({{"hired_on", "2024-03-01"}, {"active", 0}}), Json::array(),
       "not_started"},
      {"inactive with notice", employee({{"active", 0}, {"aviso_inicio", "2024-02-01"}}), Json::array(), "inactive"},
      {"notice from the last day", employee({{"aviso_inicio", "2024-02-29"}}), Json::array(), "notice"},
      {"notice next month", employee({{"aviso_inicio", "2024-03-01"}}), Json::array(), "active"},
      {"notice null", employee({{"aviso_inicio", nullptr}}), Json::array(), "active"},
      {"notice empty", employee({{"aviso_inicio", ""}}), Json::array(), "active"},
      {"notice beats inss", employee({{"aviso_inicio", "2024-02-01"}}),
       Json::array({absence("inss", "2024-01-01", "")}), "notice"},
      {"inss and vacation", employee({}),
       Json::array({absence("vacation", "2024-02-01", "2024-02-10"), absence("inss", "2024-02-20", "2024-03-10")}),
       "inss"},
      {"vacation only", employee({}), Json::array({absence("vacation", "2024-02-05", "2024-02-06")}), "vacation"},
      {"absence ending on the first day", employee({}), Json::array({absence("vacation", "2024-01-10", "2024-02-01")}),
       "vacation"},
      {"absence ending the day before", employee({}), Json::array({absence("inss", "2024-01-10", "2024-01-31")}),
       "active"},
      {"absence starting on the last day", employee({}), Json::array({absence("inss", "2024-02-29", "2024-03-31")}),
       "inss"},
      {"absence starting next month", employee({}), Json::array({absence("inss", "2024-03-01", "")}), "active"},
      {"open absence from an earlier month", employee({}), Json::array({absence("inss", "2023-11-01", "")}), "inss"},
      {"another employee's absence", employee({}), Json::array({absence("inss", "2024-02-01", "", 2)}), "active"},
      {"nothing applies", employee({}), Json::array(), "active"},
  };
  for (const auto& c : cases) EXPECT_EQ(Payroll::status(c.e, c.absences, "2024-02"), c.status) << c.name;
}

TEST(EmployeeStatus, RefusesAMalformedMonth) {
  // The text has the shape of a month but names none, so it has to be refused instead of compared
  // with the dates.
  EXPECT_THROW(Payroll::status(employee({}), Json::array(), "2024-13"), ValidationError);
}

TEST(WorkDay, RefusesDaysTheRecordRulesOut) {
  // Stays equal to the empty message when nothing is thrown, so accepted days fit in the same
  // table as refused ones.
  const std::string ok;
  const std::string inactive = "Cadastro inativo; reative antes de marcar dias.";
  const std::string after = "Não é possível marcar dias após o desligamento.";
  const std::string before = "Dia anterior ao início do contrato.";
  const std::string absent = "Há afastamento registrado nessa data. Confira o cadastro.";
  // The notice starts before the hiring and is still running on the accepted days, which shows
  // that a notice does not prevent marking.
  Json hired = employee({{"hired_on", "2024-02-05"}, {"terminated_on", "2024-02-20"}, {"aviso_inicio", "2024-02-01"}});
  // The vacation covers both its ends, so the 10th and 12th are refused and the 13th is free. The
  // second absence has no end and would also cover the 21st, but the message about the termination
  // comes first there.
  Json absences = Json::array({absence("vacation", "2024-02-10", "2024-02-12"), absence("inss", "2024-02-18", "")});
  struct Case {
    Json e;
    const char* day;
    std::string message;
  } cases[] = {
      {hired, "2024-02-05", ok},          {hired, "2024-02-04", before},
      {hired, "2024-02-09", ok},          {hired, "2024-02-10", absent},
      {hired, "2024-02-12", absent},      {hired, "2024-02-13", ok},
      {hired, "2024-02-18", absent},      {hired, "2024-02-19", absent},
      {hired, "2024-02-21", after},       {employee({{"active", 0}, {"terminated_on", "2024-01-01"}}), "2024-02-21", inactive},
  };
  for (const auto& c : cases) {
    std::string got;
    try {
      Payroll::check_work_day(c.e, absences, c.day);
    } catch (const Conflict& e) {
      // Only Conflict is caught, so a refusal of another type leaves the test body and fails it.
      got = e.what();
    }
    EXPECT_EQ(got, c.message) << c.day;
  }
  // The termination day itself may be marked when no absence covers it.
  EXPECT_NO_THROW(Payroll::check_work_day(hired, Json::array(), "2024-02-20"));
}

}  // namespace
