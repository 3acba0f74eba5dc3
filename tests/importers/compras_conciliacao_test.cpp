#include <gtest/gtest.h>

#include "common/json_text.h"
#include "importers/compras.h"

namespace {

Json people(const std::vector<std::string>& names) {
  Json out = Json::array();
  for (const std::string& n : names) out.push_back({{"nome", n}, {"cents", 100}});
  return out;
}

Json staff(const std::vector<std::string>& names) {
  Json out = Json::array();
  std::int64_t id = 1;
  for (const std::string& n : names) out.push_back({{"id", id++}, {"full_name", n}, {"reg", "9"}});
  return out;
}

// "status employee_id similaridade" of each person.
std::vector<std::string> outcome(const Json& matched) {
  std::vector<std::string> out;
  for (const Json& m : matched)
    out.push_back(m["status"].get<std::string>() + " " + json_text::dumps(m["employee_id"]) + " " +
                  json_text::dumps(m["similaridade"]));
  return out;
}

using Outcome = std::vector<std::string>;

// Keys of 20 letters against a person key of 20: each letter changed costs 0.05 of the ratio.
const std::string P = "ABCDEFGHIJKLMNOPQRST";
const std::string R95 = "ABCDEFGHIJKLMNOPQRSU";
const std::string R90 = "ABCDEFGHIJKLMNOPQRUV";
const std::string R85 = "ABCDEFGHIJKLMNOPQUVW";
const std::string R80 = "ABCDEFGHIJKLMNOPUVWX";

TEST(PurchaseMatching, ExactKeysAndNamesakes) {
  EXPECT_EQ(outcome(compras::conciliar(people({"JOÃO DA SILVA"}), staff({"João da Silva"}))), Outcome{"matched 1 100"});
  Json namesakes = staff({"Ana Souza", "ANA SOUZA"});
  EXPECT_EQ(outcome(compras::conciliar(people({"Ana  Souza.", "ANA SOUZAS"}), namesakes)),
            (Outcome{"homonimo null 0", "unmatched null 0"}));  // the closest key names two employees
  EXPECT_EQ(outcome(compras::conciliar(people({"Ana", "Bia"}), Json::array())),
            (Outcome{"unmatched null 0", "unmatched null 0"}));
}

TEST(PurchaseMatching, SuggestionsNeedTheThresholdAndALead) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    std::string outcome;
  } cases[] = {
      {"exactly 0.85, alone: no lead is asked", {R85}, "review 1 85"},
      {"below 0.85, alone", {R80}, "unmatched null 0"},
      {"0.85 and 0.80: in doubles the lead is just below 0.05", {R85, R80}, "unmatched null 0"},
      {"0.95 and 0.90: the lead falls just short of 0.05", {R95, R90}, "unmatched null 0"},
      {"0.90 and 0.85: the lead is just over 0.05", {R85, R90}, "review 2 90"},
      {"two keys equally close", {R90, "ABCDEFGHIJKLMNOPQRVU"}, "unmatched null 0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outcome(compras::conciliar(people({P}), staff(c.keys))), Outcome{c.outcome}) << c.what;
  // Rounded half to even: 0.875 gives 88, 0.925 gives 92.
  EXPECT_EQ(outcome(compras::conciliar(people({"ABCDEFGH"}), staff({"ABCDEFGU"}))), Outcome{"review 1 88"});
  EXPECT_EQ(outcome(compras::conciliar(people({"ABCDEFGHIJKLMNOPQRST0123456789UVWXYZ ABC"}),
                                       staff({"ABCDEFGHIJKLMNOPQRST0123456789UVWXYZ KLM"}))),
            Outcome{"review 1 92"});
  EXPECT_EQ(outcome(compras::conciliar(people({"Maria Aparecida"}), staff({"MARIA APARECIDA S", "JOSE"}))),
            Outcome{"review 1 94"});
}

TEST(PurchaseMatching, KeysTooLongOrShortToMatterAreSkippedWithoutChangingDecisions) {
  // 20 characters against 30 can reach 0.80 at most, and here do: still close enough to 0.85
  // to take its lead away.
  EXPECT_EQ(outcome(compras::conciliar(people({P}), staff({R85, P + "UVWXYZ0123"}))), Outcome{"unmatched null 0"});
  // A name of a hundred thousand characters is compared with nobody.
  EXPECT_EQ(outcome(compras::conciliar(people({std::string(100000, 'A')}), staff({P, R85, "ANA"}))),
            Outcome{"unmatched null 0"});
}

TEST(PurchaseMatching, TheBestKeyMustNameOneEmployee) {
  EXPECT_EQ(outcome(compras::conciliar(people({P}), staff({R90, R90 + ".", R80}))), Outcome{"unmatched null 0"});
}

TEST(PurchaseMatching, AnEmployeeTiedTwiceMakesBothDuplicates) {
  Json matched = compras::conciliar(people({"ABCDEFGHIJKLMNOPQRST", "Ana Souza", "Bia", "ABCDEFGHIJKLMNOPQRSX"}),
                                    staff({"ABCDEFGHIJKLMNOPQRST", "Ana Souza", "ANA SOUZA", "Bia Lima"}));
  EXPECT_EQ(outcome(matched), (Outcome{"duplicate 1 100", "homonimo null 0", "unmatched null 0", "duplicate 1 95"}));
  // Two people whose best similar key is the same employee.
  EXPECT_EQ(outcome(compras::conciliar(people({R90, R85}), staff({P}))), (Outcome{"duplicate 1 90", "duplicate 1 85"}));
}

TEST(PurchaseMatching, KeepsThePersonRecordAndAppendsItsKeys) {
  Json pessoas = people({"JOÃO DA SILVA", "X"});
  pessoas[1]["compras"] = Json::array({{{"linha", 7}}});
  const Json before = pessoas;
  Json matched = compras::conciliar(pessoas, staff({"João da Silva"}));
  EXPECT_EQ(pessoas, before);
  EXPECT_EQ(json_text::dumps(matched),
            R"([{"nome": "JOÃO DA SILVA", "cents": 100, "index": 0, "employee_id": 1, "employee_name": "João da Silva", )"
            R"("status": "matched", "similaridade": 100}, {"nome": "X", "cents": 100, "compras": [{"linha": 7}], )"
            R"("index": 1, "employee_id": null, "employee_name": null, "status": "unmatched", "similaridade": 0}])");
}

// A sheet's purchases against those stored, as a multiset of (employee, date, cents): a stored
// item answers for one purchase only, so two equal lines of a sheet are not both "posted" by one.
TEST(PurchasesPostedBefore, CountsEachStoredItemOnceAndGroupsByImport) {
  const auto line = [](Json employee, std::vector<std::pair<std::string, std::int64_t>> purchases) {
    Json out = {{"employee_id", std::move(employee)}, {"compras", Json::array()}};
    for (const auto& [data, cents] : purchases) out["compras"].push_back({{"data", data}, {"cents", cents}});
    return out;
  };
  const auto stored = [](std::int64_t employee, std::string competence, std::string data, std::int64_t cents,
                         std::string at) {
    return Json{{"employee_id", employee}, {"competence", std::move(competence)}, {"data", std::move(data)},
                {"cents", cents},          {"importado_em", std::move(at)},       {"arquivo", "c.csv"}};
  };
  // Two equal purchases of employee 1, one of employee 2, and an unmatched person's (not compared).
  const Json sheet = Json::array({line(1, {{"2026-11-03", 500}, {"2026-11-03", 500}}), line(2, {{"2026-11-04", 700}}),
                                  line(nullptr, {{"2026-11-03", 500}})});

  EXPECT_EQ(json_text::dumps(compras::ja_lancadas(sheet, {})), R"({"compras": 3, "iguais": 0, "lancamentos": []})");
  // One of the two equal purchases stored, and another employee's purchase of the same day and amount.
  EXPECT_EQ(json_text::dumps(compras::ja_lancadas(
                sheet, {stored(1, "2026-11", "2026-11-03", 500, "t1"), stored(3, "2026-11", "2026-11-04", 700, "t1")})),
            R"({"compras": 3, "iguais": 1, "lancamentos": [{"competencia": "2026-11", "importado_em": "t1", )"
            R"("arquivo": "c.csv", "iguais": 1}]})");
  // The whole sheet posted in November and again in December: each import holds all three, and
  // the purchases found are still three.
  std::vector<Json> twice;
  for (const auto& [month, at] : {std::pair<std::string, std::string>{"2026-12", "t2"}, {"2026-11", "t1"}}) {
    twice.push_back(stored(1, month, "2026-11-03", 500, at));
    twice.push_back(stored(1, month, "2026-11-03", 500, at));
    twice.push_back(stored(2, month, "2026-11-04", 700, at));
  }
  EXPECT_EQ(json_text::dumps(compras::ja_lancadas(sheet, twice)),
            R"({"compras": 3, "iguais": 3, "lancamentos": [{"competencia": "2026-11", "importado_em": "t1", )"
            R"("arquivo": "c.csv", "iguais": 3}, {"competencia": "2026-12", "importado_em": "t2", "arquivo": "c.csv", )"
            R"("iguais": 3}]})");
}

}  // namespace
