/*
 * Stores the vacation base, reads the company's CNPJ and sends pending error records to the
 * support server. The sending draws on the rest: it gathers address, CNPJ and installation
 * identifier here and leaves delivery to the log object. The address override is shared between
 * threads under its own mutex.
 */
#include "server/settings.h"

#include <mutex>

#include "acesso/error_report.h"
#include "common/errors.h"
#include "common/random.h"
#include "common/text.h"
#include "platform/crypto.h"
#include "platform/environment.h"
#include "server/state.h"
#include "store/data_access.h"

namespace server {

Json salvar_base_ferias(const Json& p) {
  const Json& base = json_util::get(p, "base");
  // Compared as JSON strings, so the number 30 is refused while "30" passes; a refusal comes
  // before the unit of work opens.
  if (base != "30" && base != "mes") throw ValidationError("Base inválida: use 30 dias ou dias do mês.");
  writing([&](db::Connection& c) {
    _set_setting(c, "ferias_base", base.get<std::string>());
    audit(c, "Regra de férias alterada",
          std::string("Proporcional por ") + (base == "30" ? "30 dias comerciais" : "dias reais do mês"));
  });
  return Json{{"ok", true}};
}

std::string cnpj_empresa() {
  return database([](db::Connection& c) { return _setting(c, "cnpj").value_or(""); });
}

acesso::Erros erros() { return acesso::Erros(DATA); }

namespace {
std::mutex suporte_guard;
std::string suporte_override;
}  // namespace

std::string suporte_url() {
  std::lock_guard<std::mutex> lock(suporte_guard);
  return suporte_override.empty() ? std::string(acesso::SUPORTE_URL) : suporte_override;
}

void definir_suporte_url(std::string url) {
  std::lock_guard<std::mutex> lock(suporte_guard);
  suporte_override = std::move(url);
}

std::string identificador_instalacao() {
  try {
    std::string id = unicode::trim(platform::machine_id());
    if (id.empty()) return "";
    // The machine's own id must not leave the machine: only a keyed digest of it is sent,
    // stable for this installation and useless for anything else.
    static constexpr std::string_view key = "kavu-instalacao";
    // The first 16 bytes of the digest become 32 hexadecimal digits.
    return secure_random::to_hex(platform::hmac_sha256(key, id).substr(0, 16));
  } catch (...) {
    return "";
  }
}

// An unreadable machine id only leaves the identifier empty; a failure reading the CNPJ or sending
// is not caught here.
int enviar_erros() {
  std::string instalacao = identificador_instalacao();
  acesso::Erros log = erros();
  std::string cnpj = cnpj_empresa();
  return log.enviar(suporte_url(), cnpj, instalacao);
}

}  // namespace server
