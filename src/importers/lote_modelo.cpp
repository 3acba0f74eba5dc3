// The employee sheet template.
#include "common/csv.h"
#include "importers/lote.h"

namespace lote {

// Each title must reduce through _norm to a key in CHAVES (lote.cpp), or the reader would not find
// that column in a filled template.
const std::array<std::string_view, 8> COLUNAS = {
    "Registro", "Nome completo", "Nome abreviado", "Contrato", "Setor", "Função", "Diária (R$)", "Início do contrato",
};

// Cells follow the order of COLUNAS. The second row's empty short name would be read back as
// "Bruno M. Souza".
const std::array<std::array<std::string_view, 8>, 2> EXEMPLOS = {{
    {"101", "Ana Exemplo da Silva", "Ana E. Silva", "CLT", "Caixa", "Operadora de caixa", "", "01/03/2024"},
    {"102", "Bruno Modelo Souza", "", "FREELANCER", "Açougue", "Auxiliar", "120,00", ""},
}};

std::string modelo_csv() {
  std::string out = "\xEF\xBB\xBF";
  auto linha = [&](const std::array<std::string_view, 8>& cells) {
    csv::write_record(out, std::vector<std::string>(cells.begin(), cells.end()), ';', "\r\n");
  };
  linha(COLUNAS);
  for (const auto& exemplo : EXEMPLOS) linha(exemplo);
  return out;
}

}  // namespace lote
