#include <gtest/gtest.h>

#include "common/difflib.h"

namespace {

std::string repeat(const std::string& s, int n, const std::string& sep = "") {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? sep : "") + s;
  return out;
}

// Expected values computed with Python 3.11's difflib.SequenceMatcher(None, a, b).ratio() and
// written as Python printed them (the shortest text that gives the same double).
TEST(DifflibRatio, EqualsPythonsSequenceMatcher) {
  const std::string names = repeat("MARIA DA SILVA SANTOS", 10, " ");  // 219 characters
  struct Case {
    std::string a, b;
    double ratio;
  } cases[] = {
      {"MARIA APARECIDA", "MARIA APARECIDA S", 0.9375},
      {"JOSE DA SILVA", "JOSE DA SILVA", 1.0},
      {"JOAO PEREIRA", "JOAO PEREIRA LIMA", 0.8275862068965517},
      {"ANA SOUZA", "ANA PAULA SOUZA", 0.75},
      {"FRANCISCO DAS CHAGAS", "FRANCISCA DAS CHAGAS", 0.95},
      {"abxcd", "abcd", 0.8888888888888888},
      {"qabxcd", "abycdf", 0.6666666666666666},
      {"ABCD", "", 0.0},
      {"", "", 1.0},
      // Code points, not bytes.
      {"josé", "jose", 0.75},
      {"Ølund ßtraße", "olund strasse", 0.72},
      // The earliest longest block decides, so the order of the two matters.
      {"tide", "diet", 0.25},
      {"diet", "tide", 0.5},
      // From 200 characters on, the second sequence's frequent characters anchor no block.
      {repeat("MARIA DE SOUZA SANTOS", 9, " ") + " JOAO", names, 0.0332541567695962},
      {"SILVA MARIA", names, 0.0},
      {names, "SILVA MARIA", 0.09565217391304348},
      {"MARIA DA SILVA SANTOS", names, 0.175},  // only the equal run at the start counts
      {"aaaXYZaaa", repeat("a", 100) + "XYZ" + repeat("a", 100), 0.08490566037735849},  // grown over popular ones
      {"b" + repeat("a", 199), repeat("a", 200), 0.0},
      {repeat("X", 250), repeat("X", 250), 1.0},
      {repeat("ab", 150), repeat("ba", 150), 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(difflib::ratio(c.a, c.b), c.ratio) << c.a << " | " << c.b;
    EXPECT_EQ(difflib::Matcher(c.b).ratio(c.a), c.ratio) << c.a << " | " << c.b;
  }
}

// The multiset count behind Python's quick_ratio(), an upper bound of the matching characters.
TEST(DifflibRatio, CommonCharactersBoundTheMatches) {
  const std::tuple<std::u32string, std::string, std::size_t> cases[] = {
      {U"tide", "diet", 4}, {U"abxcd", "abcd", 4}, {U"josé", "jose", 3}, {U"ANA SOUZA", "ANA PAULA SOUZA", 9},
      {U"Ølund ßtraße", "olund strasse", 9}, {U"", "x", 0},
  };
  for (const auto& [a, b, common] : cases) {
    difflib::Matcher m(b);
    EXPECT_EQ(m.common_characters(a), common) << b;
    EXPECT_LE(m.matching_characters(a), common) << b;
  }
}

TEST(DifflibRatio, OneMatcherServesManyFirstSequences) {
  difflib::Matcher m("MARIA APARECIDA S");
  EXPECT_EQ(m.ratio("MARIA APARECIDA"), 0.9375);
  EXPECT_EQ(m.ratio("MARIA APARECIDA S"), 1.0);
  EXPECT_EQ(m.ratio("MARIA APARECIDA"), 0.9375);
}

}  // namespace
