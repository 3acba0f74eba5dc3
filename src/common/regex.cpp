/*
 * Compiles patterns with PCRE2 and runs them over byte strings. Each kind of search ends in run(),
 * which allocates its own match data and returns groups as views into the subject, so the subject
 * must outlive the Match. find_all() validates the text once and then searches repeatedly, and
 * replace_all() is built on its result.
 */
#include "common/regex.h"

// Must precede the include: it makes the unsuffixed pcre2_ names mean the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>
#include <string>

#include "common/encoding.h"

namespace regex {

// `code` stays null when compilation fails; pcre2_code_free accepts that.
struct Pattern::Impl {
  pcre2_code* code = nullptr;
  ~Impl() { pcre2_code_free(code); }
};

namespace {

// Frees the match block on every way out of run(), including its throws.
struct MatchData {
  pcre2_match_data* data;
  explicit MatchData(const pcre2_code* code) : data(pcre2_match_data_create_from_pattern(code, nullptr)) {
    if (!data) throw std::bad_alloc();
  }
  ~MatchData() { pcre2_match_data_free(data); }
  MatchData(const MatchData&) = delete;
  MatchData& operator=(const MatchData&) = delete;
};

}  // namespace

Pattern::Pattern(std::string_view pattern, std::uint32_t flags) : impl_(std::make_unique<Impl>()) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                              PCRE2_UTF | PCRE2_UCP | flags, &error, &offset, nullptr);
  if (!impl_->code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    throw std::invalid_argument("bad regular expression at " + std::to_string(offset) + ": " +
                                reinterpret_cast<const char*>(message));
  }
  pcre2_jit_compile(impl_->code, PCRE2_JIT_COMPLETE);  // optional speed-up; falls back silently
}

// Defaulted here, where Impl is complete, as unique_ptr needs to destroy it. A moved-from Pattern
// has no Impl and must not be matched with.
Pattern::~Pattern() = default;
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;

std::optional<Subject> Subject::of(std::string_view text) {
  if (!encoding::is_utf8(text)) return std::nullopt;
  return Subject(text);
}

std::optional<Match> Pattern::run(std::string_view subject, std::size_t start, std::uint32_t options,
                                  bool checked) const {
  // Pass `checked` only for text already validated: PCRE2's behaviour on invalid UTF-8 is
  // undefined once its check is off.
  if (checked) options |= PCRE2_NO_UTF_CHECK;
  MatchData md(impl_->code);
  int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, options,
                       md.data, nullptr);
  // No match is itself a negative code, so it is tested before the errors.
  if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
  if (rc < 0) {
    // Invalid UTF-8 in the subject cannot match anything we look for.
    if (rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21) return std::nullopt;
    throw std::runtime_error("regular expression match failed: " + std::to_string(rc));
  }
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.data);
  // Counts every group of the pattern, not just those that took part, so `groups` has the same
  // size for each match.
  std::uint32_t count = pcre2_get_ovector_count(md.data);
  Match m;
  m.groups.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (ov[2 * i] == PCRE2_UNSET) continue;
    m.groups[i] = subject.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]);
  }
  m.start = ov[0];
  m.end = ov[1];
  return m;
}

// Anchoring the end inside the match lets PCRE2 backtrack: a|ab matches the whole of "ab", though
// a plain search would stop at "a".
std::optional<Match> Pattern::full_match(std::string_view subject) const {
  return run(subject, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
}

std::optional<Match> Pattern::search(std::string_view subject, std::size_t start) const {
  return run(subject, start, 0);
}

std::optional<Match> Pattern::search(const Subject& subject, std::size_t start) const {
  return run(subject.text(), start, 0, true);
}

std::vector<Match> Pattern::find_all(std::string_view subject) const {
  std::vector<Match> out;
  if (!Subject::of(subject)) return out;
  std::size_t pos = 0;
  // The bound is inclusive so an empty match at the very end is found: a* over "baa" gives 0-0,
  // 1-3 and 3-3.
  while (pos <= subject.size()) {
    auto m = run(subject, pos, 0, true);
    if (!m) break;
    pos = m->end;
    if (m->end == m->start) {
      // Step past an empty match by one whole code point.
      if (pos >= subject.size()) {
        out.push_back(std::move(*m));
        break;
      }
      ++pos;
      while (pos < subject.size() && (static_cast<unsigned char>(subject[pos]) & 0xC0) == 0x80) ++pos;
    }
    out.push_back(std::move(*m));
  }
  return out;
}

// Relies on the matches being in order and not overlapping. Invalid UTF-8 yields no matches, so
// the subject comes back unchanged.
std::string Pattern::replace_all(std::string_view subject,
                                 const std::function<std::string(const Match&)>& replacement) const {
  std::string out;
  std::size_t last = 0;
  for (const Match& m : find_all(subject)) {
    out.append(subject.substr(last, m.start - last));
    out += replacement(m);
    last = m.end;
  }
  out.append(subject.substr(last));
  return out;
}

}  // namespace regex

