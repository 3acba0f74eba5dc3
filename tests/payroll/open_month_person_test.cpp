// One person's part of an open month, read from that person's records alone, is what the whole
// month gives for the person: rows, status, items as shown, components, totals, vacations and
// terminations. Checked for every person of every month of a generated store with every kind of
// record (vacations across months, terminations, plans cancelled and moved between months, debts
// carried from closed months).
#include <gtest/gtest.h>

#include <algorithm>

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

// What the month holds for employee `eid`, each part in a line; parts whose order between people
// the month does not fix are sorted.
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
    for (Lines* part : {&items, &components, &totals}) std::sort(part->begin(), part->end());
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

}  // namespace
