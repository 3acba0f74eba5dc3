/*
 * Checks gestao::comparativo, which sets a month against the one before it and reports totals,
 * head counts, rubric rows and the people whose net moved enough. Each test registers people,
 * writes live entries or a closed month's snapshot, and then reads the JSON document that compare
 * returns, so the writing has to come first. Some rows are compared as JSON text, where key order
 * and number format count as much as the values.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <optional>

#include "gestao/gestao.h"
#include "gestao/records.h"
#include "support/month_records.h"
#include "support/refusal.h"

namespace {

using gestao_test::lines;
using gestao_test::Strings;

class GestaoComparison : public testsupport::MonthTest {
 protected:
  Json compare(const std::string& m = "2024-05") { return gestao::comparativo(book(), m); }

  // A person's net in a month, made of a salary and, for a negative or zero net, a debit.
  void net(std::int64_t eid, const std::string& m, std::int64_t cents) {
    // An entry of 0 leaves no total, so someone present with a net of 0 needs two entries that
    // cancel out. For -20000 the salary is 1000 and the vale 1000 + 20000 = 21000.
    if (cents > 0) {
      entry(eid, m, "salary", cents);
    } else {
      entry(eid, m, "salary", 1000);
      entry(eid, m, "vale", 1000 - cents);
    }
  }

  std::int64_t person(const std::string& reg) { return insert_employee(reg, "P" + reg); }
};

// A row needs a change of at least 10000 in either direction and of at least 20 % of the previous
// net's size. Going from 100000 to 115000 passes the first bound but is only 15 %. Without a
// previous net, or with one of 0, there is no base for a percentage and the first bound decides
// alone.
TEST_F(GestaoComparison, KeepsPeopleWhoseNetMovedByAtLeast100AndTwentyPerCent) {
  struct Case {
    // Empty means no entries in that month, which the report must tell apart from a net of 0.
    std::optional<std::int64_t> before, now;
    bool listed;
  } cases[] = {
      {50000, 62000, true},     // 12000, 24 %
      {100000, 115000, false},  // 15 %
      {50000, 45000, false},    // only 5000
      {50000, 60000, true},     // exactly 10000 and exactly 20 %: both bounds inclusive
      {50000, 59999, false},
      {30000, std::nullopt, true},   // left: now 0
      {0, 10000, true},              // present before with a net of 0: only the 10000 bound
      {0, 9999, false},
      {-20000, -5000, true},         // 15000 is 75 % of 20000
      {std::nullopt, 10000, true},   // new
      {std::nullopt, 9999, false},
      {std::nullopt, -10000, true},  // new and owing
  };
  std::vector<std::int64_t> ids;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::int64_t id = person(std::to_string(i + 1));
    ids.push_back(id);
    if (cases[i].before) net(id, "2024-04", *cases[i].before);
    if (cases[i].now) net(id, "2024-05", *cases[i].now);
  }
  const Json doc = compare();
  std::map<std::int64_t, Json> rows;
  for (const Json& row : doc["pessoas"]) rows[row["employee_id"].get<std::int64_t>()] = row;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    auto row = rows.find(ids[i]);
    // Stops the test on a mismatch, because the checks below read through the iterator and need a
    // row that was found.
    ASSERT_EQ(row != rows.end(), c.listed) << "case " << i;
    if (!c.listed) continue;
    EXPECT_EQ(row->second["anterior"], c.before.value_or(0));
    EXPECT_EQ(row->second["atual"], c.now.value_or(0));
    EXPECT_EQ(row->second["diferenca"], c.now.value_or(0) - c.before.value_or(0));
    // Follows presence in the month, not the amount: the case from 0 to 10000 has anterior 0 and
    // is still not new.
    EXPECT_EQ(row->second["novo"], !c.before.has_value()) << "case " << i;
    EXPECT_EQ(row->second["saiu"], !c.now.has_value()) << "case " << i;
  }
  // Everyone with totals counts, listed or not: nine cases have a previous value, and all twelve
  // but the one who left have a current one.
  EXPECT_EQ(doc["pessoas_qtd"], (Json{{"anterior", 9}, {"atual", 11}}));
}

// The sign of the difference plays no part in the order: aluguel at -2 comes before the three rows
// at 1, which then follow their ids. The percentage is the difference over the previous value, so
// grat gives 3 / 400 = 0.75 %, shown as 0.8.
TEST_F(GestaoComparison, RubricRowsByDescendingDifferenceThenIdWithRoundedPercentages) {
  std::int64_t ana = person("1");
  const std::pair<const char*, std::pair<std::int64_t, std::int64_t>> totals[] = {
      {"salary", {400, 401}},     // 0.25 % → 0.2 (half to even)
      {"grat", {400, 403}},       // 0.75 % → 0.8
      {"bonif", {8, 9}},          // 12.5
      {"passage", {3, 4}},        // 33.333… → 33.3
      {"aluguel", {3, 1}},        // -66.666… → -66.7
      {"comp_mes", {700, 0}},     // gone: -100.0
      {"comp_pap", {0, 500}},     // new: no percentage
      {"velha", {0, 700}},        // unknown to the catalogue
  };
  for (const auto& [rubric, values] : totals) {
    // A 0 in the table means no entry at all, so the report has to supply the 0 for that month
    // itself.
    if (values.first) entry(ana, "2024-04", rubric, values.first);
    if (values.second) entry(ana, "2024-05", rubric, values.second);
  }
  EXPECT_EQ(lines(compare()["rubricas"]),
            (Strings{
                // 700 twice: comp_mes before velha by code point.
                R"j({"id": "comp_mes", "label": "Compras do mês", "kind": "debit", "anterior": 700, "atual": 0, "diferenca": -700, "pct": -100.0})j",
                R"j({"id": "velha", "label": "velha", "kind": null, "anterior": 0, "atual": 700, "diferenca": 700, "pct": null})j",
                R"j({"id": "comp_pap", "label": "Compras de papelaria", "kind": "debit", "anterior": 0, "atual": 500, "diferenca": 500, "pct": null})j",
                R"j({"id": "grat", "label": "Gratificação", "kind": "credit", "anterior": 400, "atual": 403, "diferenca": 3, "pct": 0.8})j",
                R"j({"id": "aluguel", "label": "Aluguel", "kind": "debit", "anterior": 3, "atual": 1, "diferenca": -2, "pct": -66.7})j",
                R"j({"id": "bonif", "label": "Bonificação", "kind": "credit", "anterior": 8, "atual": 9, "diferenca": 1, "pct": 12.5})j",
                R"j({"id": "passage", "label": "Passagem", "kind": "credit", "anterior": 3, "atual": 4, "diferenca": 1, "pct": 33.3})j",
                R"j({"id": "salary", "label": "Salário líquido", "kind": "credit", "anterior": 400, "atual": 401, "diferenca": 1, "pct": 0.2})j",
            }));
}

// The second person's 9999 counts in the totals, 10000 + 9999 = 19999, and in the head count, but
// is one short of being listed.
TEST_F(GestaoComparison, AnEmptyPreviousMonthComparesWithZeros) {
  std::int64_t ana = person("1");
  std::int64_t bia = person("2");
  net(ana, "2024-05", 10000);
  net(bia, "2024-05", 9999);
  const Json doc = compare();
  EXPECT_EQ(testsupport::keys_of(doc), (Strings{"anterior", "atual", "totais", "pessoas_qtd", "rubricas", "pessoas"}));
  EXPECT_EQ(json_text::dumps(doc["totais"]),
            R"j({"credits": {"anterior": 0, "atual": 19999, "diferenca": 19999}, "debits": {"anterior": 0, "atual": 0, "diferenca": 0}, )j"
            R"j("net": {"anterior": 0, "atual": 19999, "diferenca": 19999}, "efetivo": {"anterior": 0, "atual": 19999, "diferenca": 19999}})j");
  EXPECT_EQ(doc["pessoas_qtd"], (Json{{"anterior", 0}, {"atual", 2}}));
  EXPECT_EQ(doc["rubricas"][0]["pct"], nullptr);
  EXPECT_EQ(lines(doc["pessoas"]),
            Strings{fmt::format(R"j({{"employee_id": {}, "anterior": 0, "atual": 10000, "diferenca": 10000, "novo": true, "saiu": false}})j", ana)});
}

TEST_F(GestaoComparison, ListsThirtyPeopleWithTheLargestChanges) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 45; ++i) {
    std::int64_t id = person(std::to_string(i + 1));
    ids.push_back(id);
    // Differences 10000, 11000, … so the last fifteen registered are the largest; two pairs
    // tie so that the order among equals shows: the lower id first.
    net(id, "2024-05", 10000 + 1000 * (i == 44 ? 43 : i));
  }
  const Json doc = compare();
  ASSERT_EQ(doc["pessoas"].size(), 30u);
  std::vector<std::int64_t> listed;
  for (const Json& row : doc["pessoas"]) listed.push_back(row["employee_id"]);
  // The pair tied at 10000 + 43 * 1000 = 53000 leads, followed by 28 people from index 42 down to
  // index 15 at 25000. Index 14, at 24000, also meets the bounds but falls to the limit of thirty.
  std::vector<std::int64_t> expected{ids[43], ids[44]};
  for (int i = 42; i >= 15; --i) expected.push_back(ids[i]);
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(doc["pessoas_qtd"]["atual"], 45);
}

// The month before 1900-01 lies outside the accepted range, so the call is refused although the
// month asked for is valid.
TEST_F(GestaoComparison, TheFirstMonthHasNoPreviousOne) {
  EXPECT_EQ(testsupport::message_of([&] { compare("1900-01"); }),
            "Competência inválida. Use MM/AAAA, entre 1900 e 2199.");
  const Json doc = compare("1900-02");
  EXPECT_EQ(doc["anterior"], "1900-01");
  EXPECT_EQ(doc["atual"], "1900-02");
}

TEST_F(GestaoComparison, AClosedMonthIsComparedAsItWasClosed) {
  std::int64_t ana = person("1");
  net(ana, "2024-04", 50000);  // the live rows; the snapshot below says otherwise
  close_with("2024-04",
             Json{{"month", "2024-04"}, {"employees", Json::array()}, {"entries", {gestao_test::total(ana, "salary", 20000)}}},
             "2024-05-01T10:00:00-03:00");
  net(ana, "2024-05", 50000);
  const Json doc = compare();
  // Reading April's live rows would give 50000 in both months and a difference of 0; the snapshot
  // gives 50000 - 20000 = 30000.
  EXPECT_EQ(doc["totais"]["net"], (Json{{"anterior", 20000}, {"atual", 50000}, {"diferenca", 30000}}));
}

}  // namespace
