#pragma once
// Two ends for a document written member by member, in order: its JSON text (the one writer's
// form, appended to a caller's buffer) or the JSON value itself. A read model writes itself once,
// against either end, so the text served and the document kept can never drift apart.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/json_text.h"

namespace json_out {

/// Appends the text of the document to `out`.
class Text {
 public:
  explicit Text(std::string& out) : out_(out) {}

  void open_object(std::size_t = 0) { open('{'); }
  void close_object() { close('}'); }
  void open_array() { open('['); }
  void close_array() { close(']'); }
  /// The next member's key; its value follows.
  void key(std::string_view k) {
    separate();
    json_text::append_string(out_, k);
    out_ += ": ";
    after_key_ = true;
  }
  void value(std::nullptr_t) { scalar("null"); }
  void value(bool b) { scalar(b ? "true" : "false"); }
  void value(std::int64_t v) {
    separate();
    json_text::append_integer(out_, v);
  }
  void value(double v) {
    separate();
    json_text::append_double(out_, v);
  }
  void value(std::string_view s) {
    separate();
    json_text::append_string(out_, s);
  }
  void value(const char* s) { value(std::string_view(s)); }
  void value(const Json& v) {
    separate();
    json_text::append(out_, v);
  }

 private:
  // A comma goes before every element but the first of its container, and never after a key.
  void separate() {
    if (after_key_)
      after_key_ = false;
    else if (need_comma_)
      out_ += ", ";
    need_comma_ = true;
  }
  void scalar(std::string_view text) {
    separate();
    out_ += text;
  }
  void open(char bracket) {
    separate();
    out_.push_back(bracket);
    need_comma_ = false;
  }
  void close(char bracket) {
    out_.push_back(bracket);
    need_comma_ = true;
  }

  std::string& out_;
  bool need_comma_ = false;
  bool after_key_ = false;
};

/// Builds the document as a JSON value. Keys are appended as given, never looked up.
class Document {
 public:
  /// `members`: how many the object will hold, so that it never grows (growing an object copies
  /// every member, since its keys are const).
  void open_object(std::size_t members = 0) {
    Json obj = Json::object();
    obj.get_ref<Json::object_t&>().reserve(members);
    open(std::move(obj));
  }
  void close_object() { stack_.pop_back(); }
  void open_array() { open(Json::array()); }
  void close_array() { stack_.pop_back(); }
  void key(std::string_view k) { key_.assign(k); }
  void value(std::nullptr_t) { put(Json(nullptr)); }
  void value(bool b) { put(Json(b)); }
  void value(std::int64_t v) { put(Json(v)); }
  void value(double v) { put(Json(v)); }
  void value(std::string_view s) { put(Json(std::string(s))); }
  void value(const char* s) { put(Json(s)); }
  void value(const Json& v) { put(Json(v)); }

  /// The finished document.
  Json take() { return std::move(root_); }

 private:
  Json& put(Json v);
  void open(Json container) { stack_.push_back(&put(std::move(container))); }

  Json root_;
  std::vector<Json*> stack_;
  std::string key_;
};

}  // namespace json_out
