#pragma once
// Integer rounding of quotients, so money never passes through floating point.
#include <cstdint>

namespace rounding {

/// `num` / `den` (den > 0) rounded to the nearest integer, an exact half going to the even
/// neighbour: 500.5 gives 500, 501.5 gives 502, -2.5 gives -2.
constexpr std::int64_t half_even(std::int64_t num, std::int64_t den) {
  std::int64_t q = num / den;
  std::int64_t r = num % den;
  if (r < 0) {  // floor division, so the remainder lies in [0, den)
    q -= 1;
    r += den;
  }
  if (r > den - r || (r == den - r && q % 2 != 0)) q += 1;
  return q;
}

}  // namespace rounding
