/*
 * Runs two tables of requests through the steps that turn a target into lookup values:
 * split_target cuts the raw text into path and query, and parse_query turns a query into names,
 * each with its list of values. Escapes survive the first step and are decoded in the second.
 */
#include "server/http/target.h"

#include <gtest/gtest.h>

namespace {

TEST(SplitTarget, KeepsThePathAsSentAndDropsTheFragment) {
  struct Case {
    std::string target, path, query;
  };
  // A '?' after the '#' belongs to the fragment, so "/a#frag?x=1" has an empty query.
  const std::vector<Case> cases = {
      {"/api/state?month=2025-01", "/api/state", "month=2025-01"},
      {"/api/acesso%2Fstatus", "/api/acesso%2Fstatus", ""},
      {"/a?b?c", "/a", "b?c"},
      {"/a#frag?x=1", "/a", ""},
      {"/a?x=1#frag", "/a", "x=1"},
      {"/assets/app.js?v=3", "/assets/app.js", "v=3"},
  };
  for (const auto& c : cases) {
    auto t = web::split_target(c.target);
    EXPECT_EQ(t.path, c.path) << c.target;
    EXPECT_EQ(t.query, c.query) << c.target;
  }
}

TEST(ParseQuery, FollowsTheFormEncodingRules) {
  using web::Query;
  struct Case {
    std::string query;
    Query expected;
  };
  // A name with no value ("month=", "flag") leaves no entry, while an empty name with a value
  // does. '+' turns into a space but "%2B" stays a plus, and a malformed escape is kept as text.
  const std::vector<Case> cases = {
      {"month=", {}},
      {"month=2025-01&month=2025-02", {{"month", {"2025-01", "2025-02"}}}},
      {"a=1;b=2", {{"a", {"1;b=2"}}}},
      {"flag&x=1", {{"x", {"1"}}}},
      {"q=Jo%C3%A3o+da+Silva", {{"q", {"João da Silva"}}}},
      {"q=%2B1%20", {{"q", {"+1 "}}}},
      {"q=%zz%4", {{"q", {"%zz%4"}}}},
      {"q=%FF", {{"q", {"\xEF\xBF\xBD"}}}},
      {"m%6Fnth=1", {{"month", {"1"}}}},
      {"=v", {{"", {"v"}}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(web::parse_query(c.query), c.expected) << c.query;
}

TEST(ParseQuery, RawBytesAreReadAsUtf8JustAsEscapedOnes) {
  using web::Query;
  const std::pair<std::string, Query> cases[] = {
      {"q=Jo\xE3o", {{"q", {"Jo\uFFFDo"}}}},           // Latin-1 sent raw, no escape in the text
      {"q=Jo\xE3o%20", {{"q", {"Jo\uFFFDo "}}}},       // the same beside an escape
      {"\xFF=1", {{"\uFFFD", {"1"}}}},
      {"q=Jo\xC3\xA3o", {{"q", {"Jo\u00E3o"}}}},      // valid UTF-8 stays as sent
  };
  for (const auto& [query, expected] : cases) EXPECT_EQ(web::parse_query(query), expected) << query;
}

}  // namespace
