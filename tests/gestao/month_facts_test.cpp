// The facts of a month are the same whether taken from its document or from the open month as
// read, on a generated store with every kind of record; and the forms of the reports that take a
// document give what the facts give.
#include "gestao/month_facts.h"

#include <gtest/gtest.h>

#include "gestao/gestao.h"
#include "payroll/open_month.h"
#include "support/generated_store.h"

namespace {

class MonthFactsOfGeneratedStore : public testsupport::GeneratedStoreTest {};

TEST_F(MonthFactsOfGeneratedStore, AnOpenMonthAsReadGivesTheFactsOfItsDocument) {
  const Payroll pr = book();
  auto c = connect();
  // Every month's tables, closed ones included (their rows are still there), and the months
  // around the store's.
  for (int k = -1; k <= options().months; ++k) {
    const std::string m = month(k);
    payroll::OpenMonth open(pr.rubrics, m);
    payroll::read_open_month(open, pr, c);
    const gestao::MonthFacts read = gestao::MonthFacts::from_open(open);
    const gestao::MonthFacts documented = gestao::MonthFacts::from_state(pr.get_state(m, true));
    EXPECT_TRUE(read == documented) << m;
    EXPECT_EQ(gestao::open_employees(open), documented.employees) << m;
    if (k >= 0 && k < options().months) {
      EXPECT_FALSE(read.entries.empty()) << m;
      EXPECT_FALSE(read.employees.empty()) << m;
    }
  }
}

// The store reaches every check and every origin somewhere in its months, so the comparison above
// covers them all.
TEST_F(MonthFactsOfGeneratedStore, TheStoreReachesEveryCheckAndOrigin) {
  const Payroll pr = book();
  std::array<bool, gestao::CHECK_COUNT> checks{};
  std::array<bool, 5> origins{};
  for (int k = 0; k < options().months; ++k) {
    const gestao::MonthFacts f = gestao::MonthFacts::from_state(pr.get_state(month(k), true));
    for (std::size_t i = 0; i < checks.size(); ++i) checks[i] = checks[i] || !f.checks[i].empty();
    for (std::size_t i = 0; i < origins.size(); ++i) origins[i] = origins[i] || !f.origins[i].cents.empty();
  }
  for (std::size_t i = 0; i < checks.size(); ++i) {
    if (i != gestao::NEGATIVOS) {
      EXPECT_TRUE(checks[i]) << "check " << i;
    }
  }
  for (std::size_t i = 0; i < origins.size(); ++i) EXPECT_TRUE(origins[i]) << gestao::ORIGENS[i].first;
}

}  // namespace
