// Reading the purchases sheet.
#include <fmt/format.h>

#include <map>
#include <unordered_map>

#include "common/errors.h"
#include "common/regex.h"
#include "common/text.h"
#include "importers/compras.h"
#include "importers/importacao.h"
#include "payroll/constants.h"

namespace compras {

namespace {

// Turns the raw sheet into one JSON summary in a single pass. The bytes become text, then records,
// and the header record fixes which column plays which part. Each later record goes, in sheet
// order, through one working state that gathers purchases by person and sums the current run of
// lines for one person, so that a subtotal line can be checked against the run just above it.
// Order matters: the same lines shuffled would give the same totals but other subtotal results.
// Problems with a single line are collected and reading goes on, while problems with the sheet or
// an amount over the ceiling throw.
constexpr std::string_view MSG_VAZIA = "Planilha vazia.";
constexpr std::string_view MSG_GRANDE = "Planilha grande demais.";
constexpr std::string_view MSG_CABECALHO =
    "Cabeçalho não reconhecido: a planilha precisa das colunas \"Funcionário\" e \"Valor\".";
constexpr std::string_view MSG_NENHUMA = "Nenhuma compra reconhecida na planilha.";

// Compiled on the first call and shared by the date conversion and the month count. Groups 1, 2
// and 3 are day, month and year.
const regex::Pattern& padrao_data() {
  static const regex::Pattern p(R"((\d{2})/(\d{2})/(\d{4}))");
  return p;
}

// An absent column and a record too short to reach it both give an empty string, so optional cells
// need no check by the caller.
std::string campo(const csv::Record& l, std::optional<std::size_t> i, std::size_t limite = 120) {
  if (!i || *i >= l.size()) return {};
  return unicode::cut(unicode::trim(l[*i]), limite);
}

bool em_branco(const csv::Record& l) {
  for (const std::string& c : l)
    if (!unicode::trim(c).empty()) return false;
  return true;
}

// Positions in the header, empty when the sheet lacks the column. Only `pessoa` and `valor` are
// required.
struct Colunas {
  std::optional<std::size_t> pessoa, valor, emissao, historico, origem, baixa;
};

struct Pessoa {
  std::string nome;   // as first written
  std::string chave;  // its norm
  std::int64_t cents = 0;
  // Stays empty until a subtotal line closes one of this person's runs, which keeps "no subtotal"
  // apart from a subtotal of zero.
  std::optional<std::int64_t> subtotal;
  std::vector<std::int64_t> linhas_divergentes;
  std::int64_t primeira_linha = 0;
  Json itens = Json::array();
};

// The walk over the records after the header, one sheet's working state.
class Leitura {
 public:
  explicit Leitura(const Colunas& col) : col_(col) {}

  void linha(const csv::Record& l, std::int64_t numero) {
    if (l.empty() || em_branco(l)) return;
    std::string nome = col_.pessoa && *col_.pessoa < l.size() ? unicode::trim(l[*col_.pessoa]) : std::string();
    std::optional<std::int64_t> cents =
        valor(col_.valor && *col_.valor < l.size() ? std::string_view(l[*col_.valor]) : std::string_view());
    std::string chave = norm(nome);

    // Tested before the missing name and amount checks, so a total line with an unreadable amount
    // still ends the run and is not listed as a problem.
    if (chave == "SUBTOTAL" || chave == "TOTAL" || chave == "TOTAL GERAL") {
      if (chave == "SUBTOTAL" && grupo_ && cents) {
        Pessoa& p = pessoas_[*grupo_];
        ++subtotais_;
        if (soma_grupo_ != *cents) {
          ++divergentes_;
          p.linhas_divergentes.push_back(numero);
        }
        // A person may have several runs, each with its own subtotal. Runs of 3000 and 500 cents
        // closed by subtotals of 3000 and 600 give 3600 here against 3500 in `cents`, and only the
        // second line is recorded as divergent.
        p.subtotal = p.subtotal.value_or(0) + *cents;
      }
      grupo_.reset();
      soma_grupo_ = 0;
      return;
    }
    // The run stays open after a problem line, so the next subtotal is compared with a sum that
    // lacks this line's amount.
    if (nome.empty() || !cents) {
      if (problemas_.size() < MAX_PROBLEMAS)
        problemas_.push_back({{"linha", numero}, {"motivo", nome.empty() ? "sem nome" : "valor ilegível"}});
      return;
    }
    // A new name ends the previous run even with no subtotal line between them.
    if (grupo_ && pessoas_[*grupo_].chave != chave) {
      grupo_.reset();
      soma_grupo_ = 0;
    }
    // Refused here, at the preview, rather than by the database at the commit: the store keeps
    // no amount, item or person's total, beyond its one ceiling.
    if (*cents > payroll::LIMIT || *cents < -payroll::LIMIT)
      throw ValidationError(fmt::format("Linha {}: valor acima de {}, o maior que o sistema guarda.", numero,
                                        payroll::LIMIT_REAIS));
    // The map holds positions, not pointers, because `pessoas_` may move its elements as it grows.
    auto [it, nova] = por_chave_.try_emplace(chave, pessoas_.size());
    if (nova) {
      Pessoa p;
      p.nome = nome;
      p.chave = chave;
      p.primeira_linha = numero;
      pessoas_.push_back(std::move(p));
    }
    Pessoa& p = pessoas_[it->second];
    p.cents += *cents;  // at most 20000 amounts within the ceiling: no overflow
    if (p.cents > payroll::LIMIT || p.cents < -payroll::LIMIT)
      throw ValidationError(fmt::format("Linha {}: com este valor, o total de {} passa de {}, o maior que o sistema "
                                        "guarda.",
                                        numero, p.nome, payroll::LIMIT_REAIS));
    // Filled key by key: a brace list would build every pair as an array first.
    Json& item = p.itens.emplace_back(Json::object());
    item["data"] = data_iso(campo(l, col_.emissao));
    item["baixa"] = data_iso(campo(l, col_.baixa));
    item["origem"] = campo(l, col_.origem, 60);
    item["historico"] = campo(l, col_.historico);
    item["cents"] = *cents;
    item["linha"] = numero;
    // `grupo_` and `soma_grupo_` change together: with no open run the sum is 0, so the first
    // purchase starts it cleanly.
    if (!grupo_) grupo_ = it->second;
    soma_grupo_ += *cents;
    // Only accepted purchases get here, so problem and total lines do not weigh on the detected
    // month.
    if (col_.emissao && *col_.emissao < l.size()) {
      if (auto m = padrao_data().search(l[*col_.emissao])) contar_mes(std::string((*m)[3]) + "-" + std::string((*m)[2]));
    }
  }

  // Callable only on an expiring object, since it moves names, purchases and problems out of the
  // state.
  Json resultado() && {
    if (pessoas_.empty()) throw ValidationError(std::string(MSG_NENHUMA));
    Json lista = Json::array();
    std::int64_t total = 0, compras = 0;
    for (Pessoa& p : pessoas_) {
      total += p.cents;
      auto itens = static_cast<std::int64_t>(p.itens.size());
      compras += itens;
      // Key by key, so the purchases move in: a brace list would copy them.
      Json& pessoa = lista.emplace_back(Json::object());
      pessoa["nome"] = std::move(p.nome);
      pessoa["cents"] = p.cents;
      // Here `itens` is the number of purchases and `compras` the list of them, while the sheet's
      // own `compras` is a number.
      pessoa["itens"] = itens;
      pessoa["subtotal_cents"] = p.subtotal ? Json(*p.subtotal) : Json(nullptr);
      pessoa["subtotal_diverge"] = !p.linhas_divergentes.empty();
      pessoa["linhas_subtotal"] = p.linhas_divergentes;
      pessoa["primeira_linha"] = p.primeira_linha;
      pessoa["compras"] = std::move(p.itens);
    }
    Json encontradas = Json::array();
    // Months are written year first, so the map's text order is also order of time.
    for (const auto& [mes, contagem] : meses_) encontradas.push_back(mes);
    Json planilha = Json::object();
    planilha["pessoas"] = std::move(lista);
    planilha["total_cents"] = total;
    planilha["compras"] = compras;
    planilha["subtotais"] = subtotais_;
    planilha["subtotais_divergentes"] = divergentes_;
    planilha["linhas_com_problema"] = std::move(problemas_);
    planilha["competencia_detectada"] = mes_mais_contado();
    planilha["competencias_encontradas"] = std::move(encontradas);
    planilha["colunas"] = {{"historico", col_.historico.has_value()}, {"origem", col_.origem.has_value()}};
    return planilha;
  }

 private:
  struct Contagem {
    std::int64_t vezes = 0;
    std::size_t ordem = 0;  // when the month was first counted
  };

  void contar_mes(std::string mes) {
    // The size is taken before the insertion, so the months get 0, 1, 2 in order of appearance. A
    // month already present keeps its first `ordem`.
    auto [it, novo] = meses_.try_emplace(std::move(mes), Contagem{0, meses_.size()});
    ++it->second.vezes;
  }

  Json mes_mais_contado() const {
    const std::pair<const std::string, Contagem>* melhor = nullptr;
    for (const auto& par : meses_) {
      // A tie goes to the month seen first in the sheet: with three purchases each, "2024-02" wins
      // over "2024-01" if it appeared earlier.
      if (!melhor || par.second.vezes > melhor->second.vezes ||
          (par.second.vezes == melhor->second.vezes && par.second.ordem < melhor->second.ordem))
        melhor = &par;
    }
    return melhor ? Json(melhor->first) : Json(nullptr);
  }

  // A reference, so the columns must outlive this object.
  const Colunas& col_;
  std::vector<Pessoa> pessoas_;
  std::unordered_map<std::string, std::size_t> por_chave_;
  Json problemas_ = Json::array();
  std::map<std::string, Contagem> meses_;  // in text order
  std::optional<std::size_t> grupo_;       // the person whose run is being summed
  std::int64_t soma_grupo_ = 0;
  std::int64_t subtotais_ = 0;
  std::int64_t divergentes_ = 0;
};

}  // namespace

std::optional<std::int64_t> valor(std::string_view txt) {
  std::string t = importacao::sem(txt, "R$");
  t = importacao::sem(t, "\u00a0");
  t = importacao::sem(t, " ");
  t = unicode::trim(t);
  // The sign is read after the currency mark and spaces are gone, so "R$ (10,00)" counts as
  // negative.
  bool negativo = (!t.empty() && t.front() == '-') || (t.size() >= 2 && t.front() == '(' && t.back() == ')');
  std::size_t inicio = t.find_first_not_of("-()");
  // Nothing but signs and parentheses, or an empty cell, is unreadable rather than zero.
  if (inicio == std::string::npos) return std::nullopt;
  std::size_t fim = t.find_last_not_of("-()");
  std::optional<std::int64_t> cents = importacao::centavos_de_texto(std::string_view(t).substr(inicio, fim - inicio + 1));
  if (cents && negativo) *cents = -*cents;
  return cents;
}

std::string _texto(std::string_view raw) { return importacao::texto(raw); }

std::optional<std::size_t> _coluna(const std::vector<std::string>& cab, std::initializer_list<std::string_view> nomes) {
  // Cells are the outer loop, so position in the header decides and the order of `nomes` does not.
  for (std::size_t i = 0; i < cab.size(); ++i) {
    std::string chave = norm(cab[i]);
    for (std::string_view nome : nomes)
      if (chave == nome) return i;
  }
  return std::nullopt;
}

std::string data_iso(std::string_view txt) {
  auto m = padrao_data().search(txt);
  if (!m) return {};
  return std::string((*m)[3]) + "-" + std::string((*m)[2]) + "-" + std::string((*m)[1]);
}

Json ler_csv(std::string_view raw) {
  importacao::recusar_xlsx(raw);
  std::string texto = _texto(raw);
  // One record beyond the limit is asked for, so that a sheet too large can be told from one of
  // exactly 20000.
  std::vector<csv::Record> registros = csv::read(texto, importacao::separador(texto), MAX_LINHAS + 1);
  // A header alone counts as empty.
  if (registros.size() < 2) throw ValidationError(std::string(MSG_VAZIA));
  if (registros.size() > MAX_LINHAS) throw ValidationError(std::string(MSG_GRANDE));

  const csv::Record& cab = registros.front();
  // Names are compared as `norm` leaves them: "Valor R$" becomes "VALOR R", hence that spelling.
  Colunas col{
      .pessoa = _coluna(cab, {"FUNCIONARIO", "NOME", "COLABORADOR", "CLIENTE"}),
      .valor = _coluna(cab, {"VALOR", "VALOR R", "TOTAL"}),
      .emissao = _coluna(cab, {"EMISSAO", "DATA"}),
      .historico = _coluna(cab, {"HISTORICO", "DESCRICAO"}),
      .origem = _coluna(cab, {"ORIGEM", "PDV", "CAIXA"}),
      .baixa = _coluna(cab, {"BAIXA", "VENCIMENTO"}),
  };
  if (!col.pessoa || !col.valor) throw ValidationError(std::string(MSG_CABECALHO));

  Leitura leitura(col);
  // Records are numbered from 1 with the header as 1, so the first one after it is reported as 2.
  for (std::size_t i = 1; i < registros.size(); ++i) leitura.linha(registros[i], static_cast<std::int64_t>(i + 1));
  return std::move(leitura).resultado();
}

}  // namespace compras
