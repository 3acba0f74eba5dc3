/*
 * Checks integer division with ties to even on a table of fractions, negatives included: 1001 * 15
 * / 30 is 500.5 and gives 500, while 1003 * 15 / 30 is 501.5 and gives 502.
 */
#include <gtest/gtest.h>

#include "common/rounding.h"

namespace {

TEST(Rounding, HalfGoesToTheEvenNeighbour) {
  struct Case {
    std::int64_t num, den, expected;
  } cases[] = {
      {1001 * 15, 30, 500}, {1003 * 15, 30, 502}, {30000 * 29, 31, 28065}, {1 * 29, 30, 1},  {5, 2, 2},
      {7, 2, 4},            {1, 3, 0},            {2, 3, 1},               {-5, 2, -2},      {-7, 2, -4},
      {-1, 3, 0},           {0, 30, 0},           {30000 * 1, 31, 968},    {99999999999 * 31, 31, 99999999999},
  };
  for (const Case& c : cases) EXPECT_EQ(rounding::half_even(c.num, c.den), c.expected) << c.num << "/" << c.den;
}

}  // namespace
