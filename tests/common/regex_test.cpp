/*
 * Pins the pattern wrapper's matching, searching, replacing and finding on UTF-8 text: classes and
 * positions go by character, and a subject that is not valid UTF-8 is refused or matches nothing.
 */
#include <gtest/gtest.h>

#include "common/regex.h"

namespace {

TEST(Regex, FullMatchIsAnchoredAtBothEndsWithoutTrailingNewline) {
  regex::Pattern p("[0-9]{4}-[0-9]{2}");
  EXPECT_TRUE(p.matches("2024-01"));
  EXPECT_FALSE(p.matches("2024-01\n"));
  EXPECT_FALSE(p.matches(" 2024-01"));
}

TEST(Regex, SearchesWithGroupsAndUnicodeClasses) {
  regex::Pattern p(R"((\d+)\s+(\w+)(x)?)");
  auto m = p.search("reg: 0042\u00a0João");
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)[1], "0042");
  EXPECT_EQ((*m)[2], "João");
  EXPECT_FALSE(m->has(3));
}

TEST(Regex, ReplacesEveryMatch) {
  regex::Pattern p(R"(\d)");
  EXPECT_EQ(p.replace_all("a1b22c", [](const regex::Match&) { return std::string("#"); }), "a#b##c");
  regex::Pattern empty("x*");
  // "ação" is four characters in six bytes. An empty match before each character and one at the
  // end make five, so the search must step past an empty match by character, not by byte.
  EXPECT_EQ(empty.find_all("ação").size(), 5u);
}

TEST(Regex, ACheckedSubjectIsSearchedFromAnyOffset) {
  EXPECT_FALSE(regex::Subject::of("a\xff"));
  std::string text = "12 ab\n34 cd\n";
  auto subject = regex::Subject::of(text);
  ASSERT_TRUE(subject);
  regex::Pattern at_line("(?m)\\G^(\\d+)");  // \G: at the offset or nowhere
  // Offset 6 is the first byte of the second line, since "12 ab\n" takes six bytes.
  EXPECT_EQ((*at_line.search(*subject, 6))[1], "34");
  EXPECT_FALSE(at_line.search(*subject, 3));
  EXPECT_FALSE(at_line.search(*subject, 7));  // ^ sees the character before the offset
  EXPECT_EQ(regex::Pattern("\\d").find_all("1\xff" "2").size(), 0u);  // invalid UTF-8 matches nothing
}

TEST(Regex, RefusesABadPattern) { EXPECT_THROW(regex::Pattern("(unclosed"), std::invalid_argument); }

}  // namespace
