// The company's name and CNPJ, and its logo.

#include <mutex>
#include <optional>
#include <string_view>

#include "common/errors.h"
#include "common/names.h"
#include "server/http/write_routes.h"
#include "server/logo.h"
#include "server/state.h"
#include "store/data_access.h"

namespace web {

namespace {

/// The image type by its leading bytes only; nothing else of the file is examined.
std::optional<std::string_view> image_type(std::string_view b) {
  using namespace std::string_view_literals;
  if (b.starts_with("\x89PNG\r\n\x1A\n"sv)) return "png";
  if (b.starts_with("\xFF\xD8\xFF"sv)) return "jpeg";
  // RIFF also wraps other formats, so the tag at offset 8 decides; bytes 4 to 7 hold a length and
  // are skipped. The size test goes first because substr(8, 4) throws on fewer than 8 bytes.
  if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return "webp";
  return std::nullopt;
}

}  // namespace

void post_settings(Handler& h, const Query&) {
  Json body = h._payload();
  const std::string company = server::valid_name(sent_or(body, "company", ""), "Empresa", 180);
  const std::string cnpj = server::valid_name(sent_or(body, "cnpj", ""), "CNPJ", 25);
  // Both settings and their audit row share one unit of work, so a failure at the audit row leaves
  // neither value changed.
  server::writing([&](db::Connection& c) {
    server::_set_setting(c, "company", company);
    server::_set_setting(c, "cnpj", cnpj);
    server::audit(c, "Identidade atualizada", "Empresa: " + company);
  });
  h._json(ok_reply());
}

void post_logo(Handler& h, const Query&) {
  const std::string bytes = h._read(static_cast<std::size_t>(server::MAX_IMAGE));
  const auto type = image_type(bytes);
  // The type is taken from the bytes, not from a header the client sent, and without a match
  // nothing is stored.
  if (!type) throw HttpError(415, "A logo deve ser PNG, JPEG ou WebP, com até 3 MB.");
  server::store_logo(bytes, *type);
  h._json(ok_reply());
}

}  // namespace web
