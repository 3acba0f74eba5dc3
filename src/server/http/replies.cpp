// Reading request bodies and writing replies: the one wire form of every reply of the system.
#include <limits>

#include "common/console.h"
#include "common/errors.h"
#include "common/json_text.h"
#include "common/text.h"
#include "server/http/handler.h"
#include "server/http/json_body.h"
#include "store/data_access.h"

namespace web {

namespace {

// Scripts load only from the server's own origin and never inline, while styles may be inline and
// images may be data: URLs. Page changes that need more must widen this policy.
constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; }

/// A declared length: a decimal integer with an optional sign and blanks around it. A number too
/// large for 64 bits reads as the largest, which every limit refuses.
std::optional<long long> declared_length(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  long long value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    // Once the value is held at the maximum, each further digit lands here again, but the loop
    // still goes on to refuse a non-digit.
    if (value > (std::numeric_limits<long long>::max() - (ch - '0')) / 10) {
      value = std::numeric_limits<long long>::max();
      continue;
    }
    value = value * 10 + (ch - '0');
  }
  return negative ? -value : value;
}

}  // namespace

// A repeated parameter yields its first value; an absent one yields nullopt.
std::optional<std::string> first(const Query& query, const std::string& key) {
  auto it = query.find(key);
  if (it == query.end() || it->second.empty()) return std::nullopt;
  return it->second.front();
}

// Makes a name fit for a quoted header value. Quotes and backslashes would end or alter the
// quoting, and control characters could break the header line. Each replaced code point becomes
// one underscore, however many bytes it had: "relatório.pdf" becomes "relat_rio.pdf".
std::string safe_download_name(std::string_view name) {
  std::string out;
  std::size_t pos = 0;
  while (pos < name.size()) {
    char32_t cp = unicode::next_code_point(name, pos);
    bool plain = cp >= 0x20 && cp < 0x7F && cp != '"' && cp != '\\';
    out += plain ? static_cast<char>(cp) : '_';
  }
  return out;
}

// Reads exactly the declared number of bytes, checking the length before any are read. A missing
// header counts as 0, and zero or negative lengths get the same 413 as an oversized one, so
// callers always receive a non-empty body.
std::string Handler::_read(std::size_t maxsize) {
  auto length = declared_length(exchange().header("Content-Length").value_or("0"));
  if (!length) throw HttpError(400, "Tamanho de requisição inválido.");
  if (*length <= 0 || static_cast<unsigned long long>(*length) > maxsize) {
    throw HttpError(413, "Arquivo/requisição excede o limite (" + std::to_string(maxsize / 1024) + " KB).");
  }
  try {
    return exchange().read_body(static_cast<std::size_t>(*length));
  } catch (const IncompleteBody&) {
    throw HttpError(400, "Transferência incompleta.");
  }
}

// The media type is checked before the body is read. Parameters after ";" are ignored, so
// "application/json; charset=utf-8" passes, but the comparison is case-sensitive and a blank
// before the ";" fails it. Valid JSON that is not an object, such as a list, is refused with 400.
Json Handler::_payload() {
  const auto type = exchange().header("Content-Type");
  const std::string_view media = type ? std::string_view(*type) : std::string_view();
  if (media.substr(0, media.find(';')) != "application/json") throw HttpError(415, "Envie um JSON válido.");
  auto value = parse_json_body(_read());
  if (!value || !value->is_object()) throw HttpError(400, "JSON inválido.");
  return std::move(*value);
}

// A missing, blank or zero length means there is nothing to read. Otherwise the body goes through
// _read, whose limit and refusals apply here too.
void Handler::_discard_body() {
  const std::string text = exchange().header("Content-Length").value_or("0");
  if (unicode::trim(text).empty()) return;
  auto length = declared_length(text);
  if (!length) throw ValidationError("Tamanho de requisição inválido.");
  if (*length != 0) (void)_read();
}

void Handler::_json(const Json& obj, int status) {
  _raw(json_text::dumps(obj), status, "application/json; charset=utf-8");
}

// The head goes out first, with its length taken from the same content that follows.
void Handler::_raw(std::string_view content, int status, std::string_view mime, std::string_view download) {
  _headers(status, content.size(), mime, download);
  exchange().write_body(content);
}

void Handler::_headers(int status, std::size_t length, std::string_view mime, std::string_view download) {
  std::vector<std::pair<std::string, std::string>> fields;
  fields.reserve(10 + _cookies.size());
  fields.emplace_back("Content-Type", mime);
  fields.emplace_back("Content-Length", std::to_string(length));
  fields.emplace_back("Cache-Control", "no-store");
  // Pending cookies are moved into this reply and then cleared, so a later reply by the same
  // handler does not send them again.
  for (auto& cookie : _cookies) fields.emplace_back("Set-Cookie", std::move(cookie));
  _cookies.clear();
  // Whoever wants the connection closed must call set_close before replying, as answer_failure
  // does for HttpError; afterwards the head has already gone out without this field.
  if (exchange().will_close()) fields.emplace_back("Connection", "close");
  fields.emplace_back("X-Content-Type-Options", "nosniff");
  fields.emplace_back("X-Frame-Options", "DENY");
  fields.emplace_back("Referrer-Policy", "no-referrer");
  fields.emplace_back("Content-Security-Policy", CONTENT_SECURITY_POLICY);
  if (!download.empty()) {
    // The name sits inside quotes, which is why it passes through safe_download_name first.
    fields.emplace_back("Content-Disposition", "attachment; filename=\"" + safe_download_name(download) + "\"");
  }
  exchange().write_head(status, fields);
}

// The line is put together in full and handed over in one call, newline included.
void Handler::log_message(std::string_view client_address, std::string_view message) {
  std::string line = "[";
  line.append(server::now()).append("] ").append(client_address).append(" ").append(message).append("\n");
  console::line(console::Stream::out, std::move(line));
}

}  // namespace web
