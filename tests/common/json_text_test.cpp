/*
 * Checks `json_text::dumps`, which writes a `Json` value on one line, keeps non-ASCII text raw
 * unless its second argument is true, and replaces broken UTF-8.
 */
#include <gtest/gtest.h>

#include "common/json_text.h"

namespace {

TEST(JsonText, UsesSpacedSeparatorsAndKeepsKeyOrder) {
  // The keys are added out of alphabetical order, so sorted output would fail.
  Json doc = Json::object();
  doc["z"] = 1;
  doc["a"] = Json::array({1, "dois", nullptr, true, false});
  doc["m"] = Json::object({{"k", Json::object()}, {"l", Json::array()}});
  EXPECT_EQ(json_text::dumps(doc), R"({"z": 1, "a": [1, "dois", null, true, false], "m": {"k": {}, "l": []}})");
}

TEST(JsonText, EscapesControlCharactersButNotSlashOrDel) {
  Json s = std::string("q\" b\\ n\n r\r t\t b\b f\f x\x01 y\x1f / \x7f");
  EXPECT_EQ(json_text::dumps(s), R"("q\" b\\ n\n r\r t\t b\b f\f x\u0001 y\u001f / )" "\x7f\"");
}

TEST(JsonText, KeepsNonAsciiRawOrEscapesItWithSurrogatePairs) {
  Json doc = {{"nome", "João ção € 😀"}, {"chave é", 1}};
  EXPECT_EQ(json_text::dumps(doc), "{\"nome\": \"João ção € 😀\", \"chave é\": 1}");
  EXPECT_EQ(json_text::dumps(doc, true),
            R"({"nome": "Jo\u00e3o \u00e7\u00e3o \u20ac \ud83d\ude00", "chave \u00e9": 1})");
  EXPECT_EQ(json_text::dumps(Json("\u2028\u0085"), true), R"("\u2028\u0085")");
}

TEST(JsonText, NeverWritesInvalidUtf8) {
  // The literal is split because "b" is a hexadecimal digit and would otherwise be read as part of
  // the \xff escape.
  Json bad = std::string("a\xff" "b\xc3");
  EXPECT_EQ(json_text::dumps(bad), "\"a\uFFFD" "b\uFFFD\"");
  EXPECT_EQ(json_text::dumps(bad, true), R"("a\ufffdb\ufffd")");
}

TEST(JsonText, WritesNumbersLikeARoundTripRepr) {
  // Doubles are written plainly from 0.0001 up to just below 1e16, and with an exponent of at
  // least two digits outside that range. A whole double keeps its ".0", which sets it apart from
  // an integer.
  struct Case {
    Json value;
    const char* text;
  } cases[] = {
      {Json(0), "0"},
      {Json(-42), "-42"},
      {Json(99999999999LL), "99999999999"},
      {Json(18446744073709551615ULL), "18446744073709551615"},
      {Json(1.0), "1.0"},
      {Json(-0.0), "-0.0"},
      {Json(0.1), "0.1"},
      {Json(1.5), "1.5"},
      {Json(123456.789), "123456.789"},
      {Json(1e16), "1e+16"},
      {Json(1234567890123456.0), "1234567890123456.0"},
      {Json(0.0001), "0.0001"},
      {Json(0.00001), "1e-05"},
      {Json(1.5e-7), "1.5e-07"},
      {Json(2.5e100), "2.5e+100"},
      {Json(1.0 / 3), "0.3333333333333333"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_text::dumps(c.value), c.text);
}

}  // namespace
