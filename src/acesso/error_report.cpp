/*
 * Builds one JSON report from the pending log records and posts it, then marks those records as
 * sent by their ids. The log is read before the request and updated after it, so a record written
 * in between stays pending.
 */
#include "acesso/error_report.h"

#include "acesso/error_log.h"
#include "common/json_text.h"

namespace acesso {

std::string _endereco_relatorio(std::string_view url_servidor) {
  while (!url_servidor.empty() && url_servidor.back() == '/') url_servidor.remove_suffix(1);
  return std::string(url_servidor) + "/kavu/erros";
}

std::string _corpo_relatorio(std::string_view cnpj, std::string_view instalacao, const std::vector<Json>& registros) {
  Json corpo = Json::object();
  corpo["produto"] = "kavu";
  corpo["versao"] = VERSAO;
  // _texto turns invalid UTF-8 bytes into U+FFFD, so a damaged setting still gives text that can
  // be serialised.
  corpo["cnpj"] = _texto(std::string(cnpj));
  corpo["instalacao"] = _texto(std::string(instalacao));
  corpo["erros"] = registros;
  return json_text::dumps(corpo, true);
}

int Erros::enviar(std::string_view url_servidor, std::string_view cnpj, std::string_view instalacao) const {
  std::vector<Json> registros = pendentes();
  // pendentes returns the newest first, so the cut drops the oldest: with 60 pending, 50 go now
  // and 10 wait for a later call.
  if (registros.size() > ENVIO_MAXIMO) registros.resize(ENVIO_MAXIMO);
  if (registros.empty()) return 0;

  int status = http_post(_endereco_relatorio(url_servidor), _corpo_relatorio(cnpj, instalacao, registros),
                         {"Content-Type: application/json", "User-Agent: KAVU/" + std::string(VERSAO)},
                         std::chrono::duration_cast<std::chrono::milliseconds>(ENVIO_PRAZO));
  if (status == 200) {
    std::vector<std::string> ids;
    for (const Json& r : registros) {
      const Json& id = json_util::get(r, "id");
      if (id.is_string()) ids.push_back(id.get<std::string>());
    }
    marcar_enviados(ids);
    return static_cast<int>(registros.size());
  }
  // A 202, for example, does not confirm acceptance: no record is marked and nothing is thrown.
  if (status >= 200 && status < 300) return 0;
  // Redirects are errors too: following one would turn the POST into a GET.
  throw FalhaEnvio("the support server answered with status " + std::to_string(status));
}

}  // namespace acesso
