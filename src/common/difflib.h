#pragma once
// The sequence-similarity ratio of Ratcliff and Obershelp exactly as Python's
// difflib.SequenceMatcher(None, a, b).ratio() computes it, automatic junk rule included.
// Texts are compared code point by code point. The ratio is not symmetric: `a` and `b` play
// different parts (the rule for popular characters looks at `b` only).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace difflib {

/// `b` prepared once for comparing many first sequences with it.
class Matcher {
 public:
  explicit Matcher(std::string_view b);

  /// 2·M / T in double precision, M the total size of the matching blocks and T the number of
  /// code points of `a` and `b` together; 1.0 when both are empty.
  double ratio(std::string_view a) const;
  double ratio(std::u32string_view a) const;

  /// M alone: the total size of the matching blocks of `a` against `b`.
  std::size_t matching_characters(std::u32string_view a) const;

  /// An upper bound of M that costs one pass over `a`: how many characters the two sequences
  /// have in common counted as multisets (what quick_ratio() counts).
  std::size_t common_characters(std::u32string_view a) const;

  std::size_t size() const { return b_.size(); }

 private:
  struct Block {
    std::size_t i, j, size;
  };
  // The positions of `c` in b in ascending order; empty for characters b lacks or that are popular.
  std::pair<const std::uint32_t*, const std::uint32_t*> positions(char32_t c) const;
  Block longest(std::u32string_view a, std::size_t alo, std::size_t ahi, std::size_t blo, std::size_t bhi,
                std::vector<std::uint32_t>& scratch, std::uint32_t& generation) const;

  std::u32string b_;
  struct Group {
    char32_t c;
    std::uint32_t from, to;  // bounds in where_
  };
  std::vector<std::uint32_t> where_;  // positions of each character, grouped by character
  std::vector<Group> ascii_;          // the groups of code points 0..127, indexed by code point
  std::vector<Group> others_;         // the groups of the other code points, by code point
  std::vector<std::uint32_t> ascii_count_;                  // occurrences in b of 0..127, popular ones too
  std::vector<std::pair<char32_t, std::uint32_t>> others_count_;  // and of the others, by code point
};

/// SequenceMatcher(None, a, b).ratio().
double ratio(std::string_view a, std::string_view b);

}  // namespace difflib
