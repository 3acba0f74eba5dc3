/*
 * Pins the Unicode text helpers to exact results, from whitespace and normal forms to line
 * splitting, digits and decoding. Lengths and cuts count code points, not bytes. Whitespace and
 * line ends are separate sets, and the cases keep them apart: \x1f is a space but ends no line.
 */
#include <gtest/gtest.h>

#include "common/text.h"

namespace {

TEST(Whitespace, IsExactlyTheStrIsspaceSet) {
  std::u32string spaces = U"\t\n\v\f\r\x1c\x1d\x1e\x1f \x85\xa0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006"
                          U"\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000";
  for (char32_t cp : spaces) EXPECT_TRUE(unicode::is_space(cp)) << std::hex << static_cast<unsigned>(cp);
  for (char32_t cp : std::u32string(U"a\x08\x7f\u200b\u180e\ufeff\u2060_0")) EXPECT_FALSE(unicode::is_space(cp));
}

TEST(Collapse, TrimsAndJoinsWordsWithOneSpace) {
  EXPECT_EQ(unicode::collapse("  a \t\n b\u3000\u00a0c  "), "a b c");
  EXPECT_EQ(unicode::collapse("\u2029"), "");
  EXPECT_EQ(unicode::trim("\u00a0 a  b \u3000"), "a  b");
}

TEST(CodePoints, CountAndCutNeverSplitACharacter) {
  // Five code points in ten bytes, the last taking four of them.
  EXPECT_EQ(unicode::length("ação😀"), 5u);
  EXPECT_EQ(unicode::cut("ação😀x", 5), "ação😀");
  EXPECT_EQ(unicode::cut("ação", 10), "ação");
  EXPECT_EQ(unicode::cut("ação", 2), "aç");
}

TEST(Normalisation, ComposesAndDecomposes) {
  EXPECT_EQ(unicode::nfc("Jo\u0061\u0303o"), "João");
  EXPECT_EQ(unicode::nfkd("ﬁ½"), "fi1\u20442");
  EXPECT_EQ(unicode::upper("straße ção"), "STRASSE ÇÃO");
  EXPECT_EQ(unicode::casefold("Straße ÁSIA"), "strasse ásia");
}

TEST(Lines, SplitAtEveryLineBoundaryLikeSplitlines) {
  using Lines = std::vector<std::string_view>;
  // "\r\n" counts as one boundary; taken as two, it would put an empty line between b and c.
  EXPECT_EQ(unicode::split_lines("a\nb\r\nc\rd\ve\ff\x1cg\x1dh\x1ei\u0085j\u2028k\u2029l"),
            (Lines{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}));
  EXPECT_EQ(unicode::split_lines("a\n"), Lines{"a"});  // a final line end adds no line
  EXPECT_EQ(unicode::split_lines("\n\na"), (Lines{"", "", "a"}));
  EXPECT_EQ(unicode::split_lines(""), Lines{});
  EXPECT_EQ(unicode::split_lines("a\x1f" "b\u2027"), Lines{"a\x1f" "b\u2027"});  // unit separator: space, not a line end
  EXPECT_EQ(unicode::first_line("a;b\u2028c\nd"), "a;b");
  EXPECT_EQ(unicode::first_line("\r\nx"), "");
  EXPECT_EQ(unicode::first_line("abc"), "abc");
}

TEST(Digits, DecimalDigitsOfAnyScriptAsAscii) {
  const std::pair<std::string, std::string> cases[] = {
      {"0042", "0042"}, {"\u0661\u0662", "12"}, {"\u0969\u0966", "30"}, {"", ""}, {"1a", ""}, {"\u00b2", ""}, {" 1", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(unicode::decimal_digits(in), out) << in;
}

TEST(Decode, ReplacesInvalidBytes) {
  EXPECT_EQ(unicode::decode("a\xff" "b"), std::u32string(U"a\ufffdb"));
  // A lead byte cut off by the end of the text becomes one replacement character.
  EXPECT_EQ(unicode::decode("\xc3"), std::u32string(U"\ufffd"));
  EXPECT_EQ(unicode::encode(U"ç😀"), "ç😀");
}

}  // namespace
