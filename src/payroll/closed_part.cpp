// A closed month's snapshot is the whole month state, megabytes at thousands of people; one
// person's part of it is a few records. Building the whole document to keep those cost several
// times what serving the whole month does, so the text is walked over instead: values are skipped
// by their brackets and quotes, and only the records whose person is the one asked are parsed.
#include "payroll/closed_part.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "payroll/open_month.h"

namespace payroll {

namespace {

// The members of a person's part, and the key that names the person in each member's records.
// A closed month's snapshot also lists the balances its closing carried.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> PERSON_MEMBERS = {{
    {"ferias", "employee_id"},
    {"rescisoes", "employee_id"},
    {"em_aviso", "employee_id"},
    {"employees", "id"},
    {"entries", "employee_id"},
    {"manual_entries", "employee_id"},
    {"components", "employee_id"},
    {"scheduled_items", "employee_id"},
    {"absences", "employee_id"},
    {"saldos_transportados", "employee_id"},
}};

std::optional<std::string_view> person_key(std::string_view member) {
  auto found = std::find_if(PERSON_MEMBERS.begin(), PERSON_MEMBERS.end(),
                            [&](const auto& m) { return m.first == member; });
  if (found == PERSON_MEMBERS.end()) return std::nullopt;
  return found->second;
}

// Whether `record` names employee `eid` under `key` with an integer, as the parsed record would.
bool names(const Json& record, std::string_view key, std::int64_t eid) {
  return json_util::as_int64(json_util::get(record, key)) == eid;
}

// The part cut from the parsed document: its members in their stored order.
Json from_document(const Json& doc, std::int64_t eid) {
  Json part = Json::object();
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const std::string& key = it.key();
    if (key == "month" || key == "closed" || key == "closed_at") {
      part[key] = it.value();
      continue;
    }
    auto id = person_key(key);
    if (!id || !it.value().is_array()) continue;
    Json& list = part[key] = Json::array();
    for (const Json& record : it.value())
      if (names(record, *id, eid)) list.push_back(record);
  }
  return part;
}

// The snapshot's text does not have the shape walked here; it is read whole instead.
struct Unwalkable {};

// A cursor over JSON text that finds where each value ends without building it. It checks only
// what it needs to find the ends (quotes, escapes, brackets); every value it hands out whole is
// parsed by the JSON library, which checks the rest.
class Walk {
 public:
  explicit Walk(std::string_view text) : t_(text) {}

  bool at_end() {
    space();
    return i_ == t_.size();
  }
  char peek() {
    space();
    return i_ < t_.size() ? t_[i_] : '\0';
  }
  void expect(char c) {
    if (peek() != c) throw Unwalkable{};
    ++i_;
  }
  bool take(char c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }

  // A member's name, its quotes and escapes undone (into `buffer` when it has escapes).
  std::string_view key(std::string& buffer) {
    std::string_view token = string();
    if (token.find('\\') == std::string_view::npos) return token.substr(1, token.size() - 2);
    buffer = Json::parse(token).get<std::string>();
    return buffer;
  }

  // The text of the next value.
  std::string_view value() {
    const char c = peek();
    const std::size_t start = i_;
    if (c == '"') return string();
    if (c == '{' || c == '[') {
      skip_nested();
      return t_.substr(start, i_ - start);
    }
    while (i_ < t_.size() && !is_space(t_[i_]) && t_[i_] != ',' && t_[i_] != '}' && t_[i_] != ']') ++i_;
    if (i_ == start) throw Unwalkable{};
    return t_.substr(start, i_ - start);
  }

  // Calls `each(name)` on the object's members, the cursor at each member's value; `each` moves it
  // past the value.
  template <class Fn>
  void members(Fn&& each) {
    expect('{');
    if (take('}')) return;
    std::string buffer;
    do {
      std::string_view name = key(buffer);
      expect(':');
      each(name);
    } while (take(','));
    expect('}');
  }

  // Calls `each()` on the array's elements, the cursor at each one; `each` moves it past it.
  template <class Fn>
  void elements(Fn&& each) {
    expect('[');
    if (take(']')) return;
    do each();
    while (take(','));
    expect(']');
  }

  std::size_t at() {
    space();
    return i_;
  }
  std::string_view since(std::size_t start) const { return t_.substr(start, i_ - start); }

 private:
  static bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  void space() {
    while (i_ < t_.size() && is_space(t_[i_])) ++i_;
  }

  std::string_view string() {
    space();
    const std::size_t start = i_;
    if (i_ >= t_.size() || t_[i_] != '"') throw Unwalkable{};
    for (++i_; i_ < t_.size(); ++i_) {
      if (t_[i_] == '\\') {
        ++i_;
      } else if (t_[i_] == '"') {
        ++i_;
        return t_.substr(start, i_ - start);
      }
    }
    throw Unwalkable{};
  }

  // From an opening bracket past its closing one, over the strings between.
  void skip_nested() {
    std::vector<char> closers;
    do {
      if (i_ >= t_.size()) throw Unwalkable{};
      const char c = t_[i_];
      if (c == '"') {
        string();
        continue;
      }
      if (c == '{') closers.push_back('}');
      if (c == '[') closers.push_back(']');
      if (c == '}' || c == ']') {
        if (closers.back() != c) throw Unwalkable{};
        closers.pop_back();
      }
      ++i_;
    } while (!closers.empty());
  }

  std::string_view t_;
  std::size_t i_ = 0;
};

// Whether `token` is an integer as the JSON library reads one (no fraction, no exponent, within
// 64 bits) and that integer is `eid`.
bool integer_is(std::string_view token, std::int64_t eid) {
  if (token.empty() || token.find_first_not_of("-0123456789") != std::string_view::npos) return false;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  return error == std::errc() && end == token.data() + token.size() && value == eid;
}

// The records of array `list` that name employee `eid` under `id`, parsed.
Json records_of(std::string_view list, std::string_view id, std::int64_t eid) {
  Json mine = Json::array();
  Walk w(list);
  w.elements([&] {
    if (w.peek() != '{') {
      w.value();  // not a record: names nobody
      return;
    }
    const std::size_t start = w.at();
    std::string_view named;  // a repeated name counts with its last value, as when parsed
    w.members([&](std::string_view name) {
      std::string_view v = w.value();
      if (name == id) named = v;
    });
    if (integer_is(named, eid)) mine.push_back(Json::parse(w.since(start)));
  });
  return mine;
}

Json walked(std::string_view snapshot, const Json& closed_at, std::int64_t eid) {
  // The top level's members in their first place with their last value, as when parsed.
  std::vector<std::pair<std::string, std::string_view>> top;
  Walk w(snapshot);
  w.members([&](std::string_view name) {
    std::string_view v = w.value();
    auto same = std::find_if(top.begin(), top.end(), [&](const auto& m) { return m.first == name; });
    if (same == top.end())
      top.emplace_back(std::string(name), v);
    else
      same->second = v;
  });
  if (!w.at_end()) throw Unwalkable{};
  Json part = Json::object();
  for (const auto& [name, text] : top) {
    if (name == "month") {
      part[name] = Json::parse(text);
    } else if (name == "closed" || name == "closed_at") {
      part[name] = nullptr;  // set below, in its place
    } else if (auto id = person_key(name); id && text.front() == '[') {
      part[name] = records_of(text, *id, eid);
    }
  }
  part["closed"] = true;
  part["closed_at"] = closed_at;
  return part;
}

}  // namespace

Json closed_person(const std::string& m, std::string_view snapshot, const Json& closed_at, std::int64_t eid) {
  try {
    return walked(snapshot, closed_at, eid);
  } catch (const Unwalkable&) {
  } catch (const Json::exception&) {
  }
  return from_document(closed_state(m, snapshot, closed_at), eid);
}

}  // namespace payroll
