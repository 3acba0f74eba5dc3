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

/// The inside of a character class of exactly the str.isspace set (PCRE2's own \s leaves out
/// U+001C..U+001F), for pasting into pattern literals: "[" KAVU_REGEX_SPACE "]".
#define KAVU_REGEX_SPACE \
  "\\t\\n\\x{0b}\\f\\r\\x{1c}-\\x{20}\\x{85}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}"

/// Text found to be valid UTF-8 once. PCRE2 otherwise checks the subject on every call from the
/// start offset to its end, so that searching a long text many times over would cost the square
/// of its length. The text must outlive the Subject.
class Subject {
 public:
  /// nullopt when `text` is not valid UTF-8.
  static std::optional<Subject> of(std::string_view text);
  std::string_view text() const { return text_; }

 private:
  explicit Subject(std::string_view text) : text_(text) {}
  std::string_view text_;
};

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

  /// The first match at or after byte offset `start` (lookbehinds, ^ and \G see the offset in its
  /// place: a pattern that begins with \G matches there or nowhere).
  std::optional<Match> search(std::string_view subject, std::size_t start = 0) const;
  std::optional<Match> search(const Subject& subject, std::size_t start = 0) const;

  /// Every non-overlapping match, left to right (none when the subject is not valid UTF-8).
  std::vector<Match> find_all(std::string_view subject) const;

  /// Replaces every non-overlapping match with what `replacement` returns for it.
  std::string replace_all(std::string_view subject, const std::function<std::string(const Match&)>& replacement) const;

 private:
  std::optional<Match> run(std::string_view subject, std::size_t start, std::uint32_t options,
                           bool checked = false) const;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace regex
