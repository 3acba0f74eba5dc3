#include "server/closed_months.h"

#include <gtest/gtest.h>

#include "common/json_text.h"
#include "gestao/gestao.h"
#include "server/state_cache.h"
#include "support/generated_store.h"

namespace {

class ClosedMonths : public testsupport::GeneratedStoreTest {
 protected:
  ClosedMonths() : kept(server::CLOSED_MONTHS_KEPT, server::CLOSED_MONTHS_BYTES) {}

  std::shared_ptr<const gestao::MonthFacts> find(const std::string& m) {
    auto c = connect();
    return kept.find(c, m, server::state_cache().version(server::DB));
  }
  gestao::MonthFacts documented(const std::string& m) { return gestao::MonthFacts::from_state(book().get_state(m)); }

  server::ClosedMonths kept;
};

// A closed month's snapshot is parsed once: an unchanged database serves the kept facts, and so
// does a commit that leaves the snapshot as it was, once the row has been read again.
TEST_F(ClosedMonths, ParsesASnapshotOnceAndRereadsItsRowAfterACommit) {
  const std::string m = month(4);
  const auto first = find(m);
  ASSERT_TRUE(first);
  EXPECT_TRUE(*first == documented(m));
  EXPECT_TRUE(first->closed);
  EXPECT_EQ(find(m), first);
  connect().run("UPDATE settings SET value='Outra' WHERE key='company'");
  EXPECT_EQ(find(m), first);
  // Without a version the row is read every time, and still not parsed again.
  auto c = connect();
  EXPECT_EQ(kept.find(c, m, std::nullopt), first);

  connect().run("UPDATE month_closures SET snapshot=replace(snapshot, '\"Cozinha\"', '\"Copa\"') WHERE competence=?",
                {m});
  const auto changed = find(m);
  ASSERT_TRUE(changed);
  EXPECT_NE(changed, first);
  EXPECT_TRUE(*changed == documented(m));
  EXPECT_FALSE(*changed == *first);

  connect().run("DELETE FROM month_closures WHERE competence=?", {m});
  EXPECT_FALSE(find(m));
  EXPECT_EQ(kept.size(), 0u);
  EXPECT_FALSE(find(month(20)));  // an open month is never kept
  EXPECT_EQ(kept.size(), 0u);
}

TEST_F(ClosedMonths, KeepsABoundedNumberOfMonthsAndBytes) {
  kept.limit(3, server::CLOSED_MONTHS_BYTES);
  const auto oldest = find(month(0));
  for (int k = 1; k <= 3; ++k) find(month(k));
  EXPECT_EQ(kept.size(), 3u);
  EXPECT_NE(find(month(0)), oldest);  // the least recently used went first, and is read again
  EXPECT_EQ(find(month(0)), find(month(0)));

  const std::size_t one = find(month(5))->bytes();
  EXPECT_GT(one, 1000u);
  kept.limit(10, one + one / 2);
  EXPECT_EQ(kept.size(), 1u);
  kept.limit(10, one / 2);  // smaller than one month's facts: nothing is kept
  find(month(5));
  EXPECT_EQ(kept.size(), 0u);
  kept.limit(0, 0);
  find(month(6));
  EXPECT_EQ(kept.size(), 0u);
}

}  // namespace
