#include <gtest/gtest.h>

#include "common/csv.h"

namespace {

using Records = std::vector<csv::Record>;

TEST(CsvRead, FollowsTheSpreadsheetDialect) {
  struct Case {
    std::string text;
    Records records;
  } cases[] = {
      {"", {}},
      {"a;b\n", {{"a", "b"}}},  // a final line end adds no record
      {"a;b\r\nc;d", {{"a", "b"}, {"c", "d"}}},
      {"a\n\nb\n", {{"a"}, {}, {"b"}}},  // an empty line is a record without cells
      {"\n", {{}}},
      {"a;\n;", {{"a", ""}, {"", ""}}},
      {" a ; b ", {{" a ", " b "}}},  // nothing trimmed
      {"\"a;b\nc\";d", {{"a;b\nc", "d"}}},
      {"\"say \"\"hi\"\"\";x", {{"say \"hi\"", "x"}}},
      {"\"ab\"cd;e", {{"abcd", "e"}}},       // text after the closing quote is kept
      {"\"ab\"c\"d\";e", {{"abc\"d\"", "e"}}},  // and quotes there are ordinary
      {"a\"b\";c", {{"a\"b\"", "c"}}},        // a quote inside an unquoted cell is ordinary
      {" \"a;b\"", {{" \"a", "b\""}}},        // quoted only at the very start of a cell
      {"\"open;\nstill", {{"open;\nstill"}}},  // a quote left open ends with the text
      {"\"\"", {{""}}},
      {"a\rb;c\r\n", {{"a\rb", "c"}}},  // a CR alone is an ordinary character
      {"a\r", {{"a"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(csv::read(c.text, ';'), c.records) << c.text;
  EXPECT_EQ(csv::read("a,b;c\td", ','), (Records{{"a", "b;c\td"}}));
  EXPECT_EQ(csv::read("a,b;c\td", '\t'), (Records{{"a,b;c", "d"}}));
}

TEST(CsvRead, StopsAtTheLimitTheCallerSets) {
  EXPECT_EQ(csv::read("1\n2\n3\n4\n", ';', 2), (Records{{"1"}, {"2"}}));
  EXPECT_EQ(csv::read("\n\n\n", ';', 5).size(), 3u);
}

TEST(CsvWrite, QuotesOnlyCellsThatNeedIt) {
  std::string out;
  csv::write_record(out, {"plain", "", "a;b", "say \"hi\"", "two\nlines", "cr\r", "a,b"}, ';');
  EXPECT_EQ(out, "plain;;\"a;b\";\"say \"\"hi\"\"\";\"two\nlines\";\"cr\r\";a,b\r\n");
  std::vector<std::string> cells = {"x;y", "\"q\"", "", "l\r\nm"};
  std::string back;
  csv::write_record(back, cells, ';', "\n");
  EXPECT_EQ(csv::read(back, ';'), (Records{cells}));
}

TEST(CsvSniff, CountsEachCandidateAndBreaksTiesInOrder) {
  const std::pair<std::string, char> cases[] = {
      {"Funcionário;Emissão,Valor", ';'},  // one each: the earlier wins
      {"a,b,c;d", ','},
      {"a\tb\tc", '\t'},
      {"a\tb,c", ','},
      {"nothing", ';'},
      {"", ';'},
      {"\"a;b\",c,d", ','},  // quoted separators count too
  };
  for (const auto& [line, sep] : cases) EXPECT_EQ(csv::sniff(line), sep) << line;
}

}  // namespace
