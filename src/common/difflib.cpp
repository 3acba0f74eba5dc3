#include "common/difflib.h"

#include <algorithm>
#include <map>

#include "common/text.h"

namespace difflib {

namespace {

constexpr std::size_t AUTOJUNK_FROM = 200;

std::u32string code_points(std::string_view s) {
  if (!unicode::is_ascii(s)) return unicode::decode(s);
  return std::u32string(s.begin(), s.end());
}

}  // namespace

Matcher::Matcher(std::string_view b) : b_(code_points(b)), ascii_(128, Group{0, 0, 0}), ascii_count_(128, 0) {
  std::map<char32_t, std::vector<std::uint32_t>> groups;
  for (std::size_t j = 0; j < b_.size(); ++j) groups[b_[j]].push_back(static_cast<std::uint32_t>(j));
  for (const auto& [c, js] : groups) {
    if (c < 128)
      ascii_count_[c] = static_cast<std::uint32_t>(js.size());
    else
      others_count_.emplace_back(c, static_cast<std::uint32_t>(js.size()));
  }
  // From 200 characters on, a character seen more than 1% of the time (plus one) is popular:
  // left out of the index, so no block is anchored on it, though blocks may grow over it.
  const std::size_t popular_above = b_.size() / 100 + 1;
  const bool autojunk = b_.size() >= AUTOJUNK_FROM;
  where_.reserve(b_.size());
  for (auto& [c, js] : groups) {
    if (autojunk && js.size() > popular_above) continue;
    Group g{c, static_cast<std::uint32_t>(where_.size()), 0};
    where_.insert(where_.end(), js.begin(), js.end());
    g.to = static_cast<std::uint32_t>(where_.size());
    if (c < 128)
      ascii_[c] = g;
    else
      others_.push_back(g);
  }
}

std::pair<const std::uint32_t*, const std::uint32_t*> Matcher::positions(char32_t c) const {
  const std::uint32_t* base = where_.data();
  const Group* g = nullptr;
  if (c < 128) {
    g = &ascii_[c];
  } else {
    auto it = std::lower_bound(others_.begin(), others_.end(), c, [](const Group& x, char32_t v) { return x.c < v; });
    if (it == others_.end() || it->c != c) return {base, base};
    g = &*it;
  }
  return {base + g->from, base + g->to};
}

// find_longest_match: the longest block anchored on indexed characters, the earliest in a and
// then in b among equals, then grown at both ends over equal characters. The lengths of the
// runs ending at the previous row live in one half of `scratch`, stamped with that row's
// generation, so nothing is cleared between rows or calls.
Matcher::Block Matcher::longest(std::u32string_view a, std::size_t alo, std::size_t ahi, std::size_t blo,
                                std::size_t bhi, std::vector<std::uint32_t>& scratch,
                                std::uint32_t& generation) const {
  const std::size_t n = b_.size();
  std::uint32_t* len[2] = {scratch.data(), scratch.data() + n};
  std::uint32_t* stamp[2] = {scratch.data() + 2 * n, scratch.data() + 3 * n};
  std::size_t besti = alo, bestj = blo, bestsize = 0;
  generation += 2;  // the row before the first of this call matches no stamp
  for (std::size_t i = alo; i < ahi; ++i) {
    const std::uint32_t g = ++generation;
    std::uint32_t* cur_len = len[g & 1];
    std::uint32_t* cur_stamp = stamp[g & 1];
    const std::uint32_t* prev_len = len[(g - 1) & 1];
    const std::uint32_t* prev_stamp = stamp[(g - 1) & 1];
    auto [first, last] = positions(a[i]);
    for (const std::uint32_t* p = first; p != last; ++p) {
      std::size_t j = *p;
      if (j < blo) continue;
      if (j >= bhi) break;
      std::uint32_t k = (j > 0 && prev_stamp[j - 1] == g - 1) ? prev_len[j - 1] + 1 : 1;
      cur_len[j] = k;
      cur_stamp[j] = g;
      if (k > bestsize) besti = i - k + 1, bestj = j - k + 1, bestsize = k;
    }
  }
  while (besti > alo && bestj > blo && a[besti - 1] == b_[bestj - 1]) --besti, --bestj, ++bestsize;
  while (besti + bestsize < ahi && bestj + bestsize < bhi && a[besti + bestsize] == b_[bestj + bestsize]) ++bestsize;
  return {besti, bestj, bestsize};
}

std::size_t Matcher::matching_characters(std::u32string_view a) const {
  if (a.empty() || b_.empty()) return 0;
  std::vector<std::uint32_t> scratch(4 * b_.size(), 0);
  std::uint32_t generation = 0;
  struct Part {
    std::size_t alo, ahi, blo, bhi;
  };
  std::vector<Part> queue{{0, a.size(), 0, b_.size()}};
  std::size_t total = 0;
  while (!queue.empty()) {
    Part p = queue.back();
    queue.pop_back();
    Block m = longest(a, p.alo, p.ahi, p.blo, p.bhi, scratch, generation);
    if (m.size == 0) continue;
    total += m.size;
    if (p.alo < m.i && p.blo < m.j) queue.push_back({p.alo, m.i, p.blo, m.j});
    if (m.i + m.size < p.ahi && m.j + m.size < p.bhi) queue.push_back({m.i + m.size, p.ahi, m.j + m.size, p.bhi});
  }
  return total;
}

std::size_t Matcher::common_characters(std::u32string_view a) const {
  std::uint32_t left[128];
  std::copy(ascii_count_.begin(), ascii_count_.end(), left);
  std::vector<std::pair<char32_t, std::uint32_t>> others_left;  // taken lazily: most text is ASCII
  std::size_t common = 0;
  for (char32_t c : a) {
    if (c < 128) {
      if (left[c] > 0) --left[c], ++common;
      continue;
    }
    if (others_left.empty()) others_left = others_count_;
    auto it = std::lower_bound(others_left.begin(), others_left.end(), c,
                               [](const std::pair<char32_t, std::uint32_t>& x, char32_t v) { return x.first < v; });
    if (it != others_left.end() && it->first == c && it->second > 0) --it->second, ++common;
  }
  return common;
}

double Matcher::ratio(std::u32string_view a) const {
  std::size_t length = a.size() + b_.size();
  if (length == 0) return 1.0;
  return 2.0 * static_cast<double>(matching_characters(a)) / static_cast<double>(length);
}

double Matcher::ratio(std::string_view a) const { return ratio(std::u32string_view(code_points(a))); }

double ratio(std::string_view a, std::string_view b) { return Matcher(b).ratio(a); }

}  // namespace difflib
