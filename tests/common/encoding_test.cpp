/*
 * Checks strict UTF-8 recognition, the removal of a leading byte order mark and the conversion
 * from Windows-1252, which are separate functions on byte strings.
 */
#include <gtest/gtest.h>

#include "common/encoding.h"

namespace {

TEST(Utf8, AcceptsWellFormedTextOnly) {
  for (std::string ok : {"", "abc", "ação", "€ 😀", "\xEF\xBF\xBD" /* a real U+FFFD */})
    EXPECT_TRUE(encoding::is_utf8(ok)) << ok;
  const std::string bad[] = {
      "\xC3",              // truncated
      "a\xE7\xE3o",        // Windows-1252 "ção"
      "\xC0\xAF",          // overlong "/"
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xFF",
      "\x80",
  };
  for (const std::string& b : bad) EXPECT_FALSE(encoding::is_utf8(b)) << b;
}

TEST(Utf8, OneByteOrderMarkIsDropped) {
  EXPECT_EQ(encoding::without_bom("\xEF\xBB\xBF\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");
  EXPECT_EQ(encoding::without_bom("x"), "x");
  // Two of the mark's three bytes are no mark and stay.
  EXPECT_EQ(encoding::without_bom("\xEF\xBB"), "\xEF\xBB");
}

TEST(Windows1252, MapsEveryDefinedByteAndFailsOnTheFiveUndefined) {
  EXPECT_EQ(encoding::from_windows_1252("Fun\xE7\xE3o \x80 \x9F \x96 \xA0"), "Função € Ÿ – \u00a0");
  // In Windows-1252 the mark's bytes are three ordinary characters, so the conversion keeps them.
  EXPECT_EQ(encoding::from_windows_1252("\xEF\xBB\xBF"), "ï»¿");
  std::string all;
  for (int b = 0; b < 256; ++b)
    if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) all.push_back(static_cast<char>(b));
  auto text = encoding::from_windows_1252(all);
  // The next line dereferences `text`, so the test must stop here on failure.
  ASSERT_TRUE(text);
  EXPECT_TRUE(encoding::is_utf8(*text));
  // One undefined byte fails the whole conversion, even after good text.
  for (char undefined : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'})
    EXPECT_FALSE(encoding::from_windows_1252(std::string("ok ") + undefined)) << static_cast<int>(undefined);
}

}  // namespace
