/*
 * Turns whole JSON values, or single strings and numbers, into text by appending to a string that
 * the caller owns. Whole values go through the recursive write(), which hands strings, integers
 * and floats to the same helpers the piecewise functions use, so a piece written alone looks as it
 * does inside a document. No state is kept between calls, so a caller writing piece by piece must
 * add brackets and separators itself.
 */
#include "common/json_text.h"

#include <charconv>
#include <cmath>

#include "common/text.h"

namespace json_text {

namespace {

constexpr char HEX[] = "0123456789abcdef";

void append_u_escape(std::string& out, unsigned unit) {
  out += "\\u";
  out.push_back(HEX[(unit >> 12) & 0xF]);
  out.push_back(HEX[(unit >> 8) & 0xF]);
  out.push_back(HEX[(unit >> 4) & 0xF]);
  out.push_back(HEX[unit & 0xF]);
}

// Bytes that leave the plain-copy path: quote, backslash, controls and every non-ASCII byte.
constexpr bool needs_care(unsigned char b) { return b < 0x20 || b == '"' || b == '\\' || b >= 0x80; }

// Filled at compile time, so the scan in write_string costs one lookup per byte.
struct CareTable {
  bool care[256] = {};
  constexpr CareTable() {
    for (int b = 0; b < 256; ++b) care[b] = needs_care(static_cast<unsigned char>(b));
  }
};
constexpr CareTable CARE;

// Alternates between a run of plain bytes and one code point that needs care. DEL (0x7F) counts as
// plain and is copied raw, even with `ascii` set.
void write_string(std::string& out, std::string_view s, bool ascii) {
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < s.size()) {
    // Copy the run of plain ASCII in one step: most text is that.
    std::size_t run = pos;
    while (run < s.size() && !CARE.care[static_cast<unsigned char>(s[run])]) ++run;
    out.append(s, pos, run - pos);
    pos = run;
    if (pos >= s.size()) break;
    const std::size_t start = pos;
    // Moves `pos` past what it decoded, which is why each `continue` below resumes at the next
    // character.
    char32_t cp = unicode::next_code_point(s, pos);
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      default: break;
    }
    if (cp < 0x20) {
      append_u_escape(out, static_cast<unsigned>(cp));
    } else if (!ascii) {
      // A well-formed sequence is its own encoding; a malformed byte becomes U+FFFD.
      if (pos - start > 1)
        out.append(s, start, pos - start);
      else
        unicode::append_utf8(out, cp);
    } else if (cp < 0x10000) {
      append_u_escape(out, static_cast<unsigned>(cp));
    } else {
      unsigned v = static_cast<unsigned>(cp) - 0x10000;
      append_u_escape(out, 0xD800 + (v >> 10));
      append_u_escape(out, 0xDC00 + (v & 0x3FF));
    }
  }
  out.push_back('"');
}

template <class Int>
void write_integer(std::string& out, Int v) {
  // The longest 64-bit integer takes 20 characters, so to_chars cannot run out of room and its
  // error code needs no check.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

// Recurses once per nesting level. If a binary value is met, the exception leaves `out` holding
// the text written so far.
void write(std::string& out, const Json& value, bool ascii) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      out += "null";
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      write_integer(out, value.get<std::int64_t>());
      return;
    // Kept apart from the signed case so that values above the int64 maximum are not turned
    // negative.
    case Json::value_t::number_unsigned:
      write_integer(out, value.get<std::uint64_t>());
      return;
    case Json::value_t::number_float:
      append_double(out, value.get<double>());
      return;
    case Json::value_t::string:
      write_string(out, value.get_ref<const std::string&>(), ascii);
      return;
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ", ";
        first = false;
        write(out, item, ascii);
      }
      out.push_back(']');
      return;
    }
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ", ";
        first = false;
        write_string(out, it.key(), ascii);
        out += ": ";
        write(out, it.value(), ascii);
      }
      out.push_back('}');
      return;
    }
    case Json::value_t::binary:
      throw std::invalid_argument("binary values have no JSON text");
  }
}

}  // namespace

std::string format_double(double value) {
  // NaN and the infinities must leave first: their text has no exponent, and the parsing below
  // would throw on it.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Shortest digits in scientific form, then laid out the way a repr of the float reads:
  // plain notation while the decimal exponent is in [-4, 16), otherwise d.ddde±XX.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  // The sign is read from the text, not by comparing with zero, so negative zero keeps it and
  // gives "-0.0".
  bool negative = sci[0] == '-';
  if (negative) sci.erase(0, 1);
  auto e_pos = sci.find('e');
  std::string mantissa = sci.substr(0, e_pos);
  int exponent = std::stoi(sci.substr(e_pos + 1));
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits.push_back(c);
  std::string out = negative ? "-" : "";
  if (exponent >= -4 && exponent < 16) {
    if (exponent < 0) {
      // 0.00012 arrives as digits "12" and exponent -4: three zeros follow the point.
      out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
      // Digits before the point. 1500 has digits "15" and int_len 4, so two zeros are added:
      // "1500.0". 123.45 has int_len 3, so its digits are split after "123".
      auto int_len = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= int_len) {
        out += digits + std::string(int_len - digits.size(), '0') + ".0";
      } else {
        out += digits.substr(0, int_len) + "." + digits.substr(int_len);
      }
    }
  } else {
    // A single digit gets no point ("1e+16"), and the exponent has at least two digits: 0.000015
    // gives "1.5e-05".
    out += digits.substr(0, 1);
    if (digits.size() > 1) out.append(".").append(digits, 1);
    out += exponent < 0 ? "e-" : "e+";
    int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out.push_back('0');
    out += std::to_string(magnitude);
  }
  return out;
}

std::string dumps(const Json& value, bool ascii) {
  std::string out;
  write(out, value, ascii);
  return out;
}

void append(std::string& out, const Json& value, bool ascii) { write(out, value, ascii); }

void append_string(std::string& out, std::string_view text, bool ascii) { write_string(out, text, ascii); }

void append_integer(std::string& out, std::int64_t value) { write_integer(out, value); }

void append_double(std::string& out, double value) { out += format_double(value); }

}  // namespace json_text
