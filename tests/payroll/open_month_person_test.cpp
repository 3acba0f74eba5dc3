// One person's part of an open month, read from that person's records alone, is what the whole
// month gives for the person: rows, status, items as shown, components, totals, vacations and
// terminations. Checked for every person of every month of a generated store with every kind of
// record (vacations across months, terminations, plans cancelled and moved between months, debts
// carried from closed months). The part of a month the page reads for one person is the month
// state cut to that person.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/errors.h"
#include "common/json_text.h"
#include "payroll/open_month.h"
#include "support/generated_store.h"

namespace {

using payroll::OpenMonth;
using Lines = std::vector<std::string>;

std::string row_text_of(const db::Rows& rows, std::size_t r) {
  Json row = Json::object();
  for (std::size_t col = 0; col < rows.width(); ++col) row[rows.names()[col]] = rows.at(r, col).to_json();
  return json_text::dumps(row);
}

// What the month holds for employee `eid`, each part in a line, in the month's order.
struct PersonsPart {
  Lines employees, items, components, totals, ferias, terminations;

  PersonsPart(const OpenMonth& s, std::int64_t eid) {
    for (std::size_t r = 0; r < s.employees.size(); ++r)
      if (s.employees.at(r, "id").as_int() == eid)
        employees.push_back(row_text_of(s.employees, r) + " " + std::string(s.status[r]) +
                            (s.em_ferias[r] ? " em_ferias" : ""));
    for (std::size_t r = 0; r < s.items.size(); ++r)
      if (s.items.at(r, "employee_id").as_int() == eid)
        items.push_back(row_text_of(s.items, r) + " " + std::string(s.shown[r].state) + " " +
                        std::string(s.shown[r].reason));
    for (const payroll::Component& c : s.components)
      if (c.employee_id.as_int() == eid)
        components.push_back(json_text::dumps(Json::array({c.rubric.to_json(), c.cents.to_json(), c.type.to_json(),
                                                          c.source.to_json(), std::string(c.label)})));
    for (const payroll::Total& t : s.totals)
      if (t.employee_id.as_int() == eid)
        totals.push_back(json_text::dumps(Json::array({t.rubric.to_json(), t.cents, t.source.to_json()})));
    for (const Json& f : s.ferias)
      if (f["employee_id"] == eid) ferias.push_back(json_text::dumps(f));
    for (const payroll::Termination& t : s.terminations)
      if (s.employees.at(t.employee, "id").as_int() == eid)
        terminations.push_back(std::to_string(t.verbas) + " " + std::to_string(t.fgts));
  }
};

class OnePersonsMonth : public testsupport::GeneratedStoreTest {};

TEST_F(OnePersonsMonth, IsTheWholeMonthsPartForThatPerson) {
  const Payroll pr = book();
  auto c = connect();
  std::size_t people_with_totals = 0;
  for (int k = -1; k <= options().months; ++k) {
    const std::string m = month(k);
    OpenMonth whole(pr.rubrics, m);
    payroll::read_open_month(whole, pr, c);
    // Ids of nobody too: an empty part.
    for (std::int64_t eid = 0; eid <= options().employees + 1; ++eid) {
      OpenMonth alone(pr.rubrics, m);
      payroll::read_open_month(alone, pr, c, payroll::OnePerson::read(c, eid));
      const PersonsPart expected(whole, eid), got(alone, eid);
      EXPECT_EQ(got.employees, expected.employees) << m << " employee " << eid;
      EXPECT_EQ(got.items, expected.items) << m << " employee " << eid;
      EXPECT_EQ(got.components, expected.components) << m << " employee " << eid;
      EXPECT_EQ(got.totals, expected.totals) << m << " employee " << eid;
      EXPECT_EQ(got.ferias, expected.ferias) << m << " employee " << eid;
      EXPECT_EQ(got.terminations, expected.terminations) << m << " employee " << eid;
      // Nothing of anyone else.
      EXPECT_EQ(alone.employees.size(), got.employees.size()) << m << " employee " << eid;
      EXPECT_EQ(alone.components.size(), got.components.size()) << m << " employee " << eid;
      EXPECT_EQ(alone.totals.size(), got.totals.size()) << m << " employee " << eid;
      people_with_totals += got.totals.empty() ? 0 : 1;
    }
  }
  EXPECT_GT(people_with_totals, 24u * 30u);
}

// The person's part of a month as the page reads it, against the whole month state cut to the
// person: the same records in the same form and the same order, open months and closed ones (from
// their snapshot) alike. The generated store writes each person's values of a month in another
// order than the table's key, as the page's saves do.
TEST_F(OnePersonsMonth, ThePersonsStateIsTheMonthStateCutToThePerson) {
  const Payroll pr = book();
  const std::vector<std::pair<std::string, std::string>> members = {
      {"ferias", "employee_id"},         {"rescisoes", "employee_id"},  {"em_aviso", "employee_id"},
      {"employees", "id"},               {"entries", "employee_id"},    {"manual_entries", "employee_id"},
      {"components", "employee_id"},     {"scheduled_items", "employee_id"}, {"absences", "employee_id"},
      {"saldos_transportados", "employee_id"}};
  auto lines_of = [](const Json& list) {
    Lines lines;
    for (const Json& record : list) lines.push_back(json_text::dumps(record));
    return lines;
  };
  std::size_t closed = 0, with_values = 0;
  for (int k = -1; k <= options().months; ++k) {
    const std::string m = month(k);
    const Json whole = pr.get_state(m);
    closed += whole["closed"] == true ? 1 : 0;
    for (std::int64_t eid = 1; eid <= options().employees; ++eid) {
      const Json part = pr.person_state(m, eid);
      std::vector<std::string> keys, expected_keys = {"month"};
      for (auto it = part.begin(); it != part.end(); ++it) keys.push_back(it.key());
      for (auto it = whole.begin(); it != whole.end(); ++it) {
        auto member = std::find_if(members.begin(), members.end(), [&](const auto& p) { return p.first == it.key(); });
        if (it.key() == "closed" || it.key() == "closed_at") expected_keys.push_back(it.key());
        if (member == members.end()) continue;
        expected_keys.push_back(it.key());
        Json mine = Json::array();
        for (const Json& record : it.value())
          if (record[member->second] == eid) mine.push_back(record);
        EXPECT_EQ(lines_of(part[it.key()]), lines_of(mine)) << m << " " << it.key() << " " << eid;
      }
      EXPECT_EQ(keys, expected_keys) << m << " " << eid;
      EXPECT_EQ(part["month"], whole["month"]);
      EXPECT_EQ(part["closed"], whole["closed"]);
      EXPECT_EQ(part["closed_at"], whole["closed_at"]);
      with_values += part["entries"].empty() ? 0 : 1;
    }
  }
  EXPECT_EQ(closed, static_cast<std::size_t>(options().closed));
  EXPECT_GT(with_values, 24u * 30u);

  // Nobody's part: an id that is no employee's is refused as the book refuses it everywhere.
  for (const auto& [eid, message] : std::vector<std::pair<std::int64_t, std::string>>{
           {0, "Funcionário inválido."}, {options().employees + 1, "Funcionário não encontrado."}}) {
    for (const std::string& m : {month(0), month(options().months - 1)}) {
      try {
        pr.person_state(m, eid);
        ADD_FAILURE() << "no refusal for " << eid;
      } catch (const ValidationError& e) {
        EXPECT_EQ(std::string(e.what()), message);
      }
    }
  }
}

}  // namespace
