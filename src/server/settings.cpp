#include "server/settings.h"

#include "common/errors.h"
#include "payroll/data_access.h"

namespace server {

Json salvar_base_ferias(const Json& p) {
  const Json& base = json_util::get(p, "base");
  if (base != "30" && base != "mes") throw ValidationError("Base inválida: use 30 dias ou dias do mês.");
  database([&](db::Connection& c) {
    _set_setting(c, "ferias_base", base.get<std::string>());
    audit(c, "Regra de férias alterada",
          std::string("Proporcional por ") + (base == "30" ? "30 dias comerciais" : "dias reais do mês"));
  });
  return Json{{"ok", true}};
}

std::string cnpj_empresa() {
  return database([](db::Connection& c) { return _setting(c, "cnpj").value_or(""); });
}

}  // namespace server
