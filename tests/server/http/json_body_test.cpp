/*
 * Feeds raw byte strings to web::parse_json_body and checks the optional it returns: a value for
 * JSON text in UTF-8, UTF-16 or UTF-32, and nothing for malformed or too deeply nested text.
 */
#include "server/http/json_body.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(JsonBody, DetectsTheEncodingOfTheBytes) {
  const Json expected = Json::parse(R"({"nome": "João"})");
  // The s suffix keeps the embedded zero bytes; without it the string would end at the first one,
  // after a single character.
  const std::vector<std::string> bodies = {
      "{\"nome\": \"Jo\xC3\xA3o\"}",
      "\xEF\xBB\xBF{\"nome\": \"Jo\xC3\xA3o\"}",
      // UTF-16 LE and BE, with and without a byte-order mark
      "{\0\"\0n\0o\0m\0e\0\"\0:\0\"\0J\0o\0\xE3\0o\0\"\0}\0"s,
      "\xFF\xFE{\0\"\0n\0o\0m\0e\0\"\0:\0\"\0J\0o\0\xE3\0o\0\"\0}\0"s,
      "\0{\0\"\0n\0o\0m\0e\0\"\0:\0\"\0J\0o\0\xE3\0o\0\"\0}"s,
      // UTF-32 LE
      "{\0\0\0\"\0\0\0n\0\0\0o\0\0\0m\0\0\0e\0\0\0\"\0\0\0:\0\0\0\"\0\0\0J\0\0\0o\0\0\0\xE3\0\0\0o\0\0\0\"\0\0\0}\0\0\0"s,
  };
  for (const auto& b : bodies) {
    auto v = web::parse_json_body(b);
    ASSERT_TRUE(v.has_value()) << b.size();
    EXPECT_EQ(*v, expected);
  }
}

TEST(JsonBody, RefusesWhatIsNotJsonText) {
  for (const std::string& b : std::vector<std::string>{"{", "nada", "{\"a\": \"\xFF\"}", "{\0\"\0"s, "{'a': 1}"}) {
    EXPECT_FALSE(web::parse_json_body(b).has_value()) << b;
  }
}

TEST(JsonBody, KeepsTheLastOfARepeatedKey) {
  auto v = web::parse_json_body(R"({"a": 1, "b": 2, "a": 3})");
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)["a"], 3);
}

TEST(JsonBody, ABodyNestedTooDeepIsRefusedLikeInvalidJson) {
  // One bracket past the limit, closed by as many, so the text is balanced and its depth is the
  // sole reason to refuse it.
  std::string deep(web::MAX_JSON_DEPTH + 1, '[');
  deep += std::string(web::MAX_JSON_DEPTH + 1, ']');
  EXPECT_FALSE(web::parse_json_body(deep).has_value());
  std::string fine(web::MAX_JSON_DEPTH, '[');
  fine += std::string(web::MAX_JSON_DEPTH, ']');
  EXPECT_TRUE(web::parse_json_body(fine).has_value());
  // Brackets inside strings are not nesting.
  EXPECT_TRUE(web::parse_json_body("{\"a\": \"" + std::string(2000, '[') + "\"}").has_value());
}

}  // namespace
