#pragma once
// PCRE2 behind RAII, compiled with PCRE2_UTF | PCRE2_UCP (so \d, \w and \s are Unicode-aware).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace regex {

/// One successful match: group 0 is the whole match; an unset group is nullopt.
struct Match {
  std::vector<std::optional<std::string_view>> groups;
  std::size_t start = 0;  // byte offsets of group 0 in the subject
  std::size_t end = 0;
  std::string_view operator[](std::size_t i) const { return groups.at(i).value_or(std::string_view{}); }
  bool has(std::size_t i) const { return i < groups.size() && groups[i].has_value(); }
};

class Pattern {
 public:
  /// Compiles `pattern`; `flags` adds PCRE2 options such as PCRE2_CASELESS. Throws on a bad pattern.
  explicit Pattern(std::string_view pattern, std::uint32_t flags = 0);
  ~Pattern();
  Pattern(Pattern&&) noexcept;
  Pattern& operator=(Pattern&&) noexcept;
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  /// The whole subject matches (anchored at both ends; a trailing newline is not skipped).
  std::optional<Match> full_match(std::string_view subject) const;
  bool matches(std::string_view subject) const { return full_match(subject).has_value(); }

  /// The first match at or after byte offset `start`.
  std::optional<Match> search(std::string_view subject, std::size_t start = 0) const;

  /// Every non-overlapping match, left to right.
  std::vector<Match> find_all(std::string_view subject) const;

  /// Replaces every non-overlapping match with what `replacement` returns for it.
  std::string replace_all(std::string_view subject, const std::function<std::string(const Match&)>& replacement) const;

 private:
  std::optional<Match> run(std::string_view subject, std::size_t start, std::uint32_t options) const;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace regex
