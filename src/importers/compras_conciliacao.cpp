// Matching the people of the purchases sheet to the registered employees by name.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>

#include "common/difflib.h"
#include "importers/compras.h"

namespace compras {

namespace {

struct Candidata {
  std::string chave;
  difflib::Matcher matcher;  // the key prepared once as the second sequence
  std::vector<const Json*> funcionarios;
};

struct Sugestao {
  const Candidata* candidata = nullptr;
  double ratio = 0;
};

// Whether a ratio whose matching characters are at most `m` can reach 0.80. A key that cannot
// can neither be the suggestion (0.85 at least) nor come within 0.05 of it, so comparing it
// changes nothing and it is left out: first by length (m is at most the shorter key), which
// also keeps a name of thousands of characters from costing a comparison with every key, then
// by the characters the keys share.
bool pode_pesar(std::size_t m, std::size_t la, std::size_t lb) {
  return 2.0 * static_cast<double>(m) >= (LIMIAR_SIMILARIDADE - VANTAGEM_MINIMA) * static_cast<double>(la + lb);
}

// The most similar key when it is similar enough and clearly ahead of the runner-up (equal
// best ratios give no lead, so a tie at the top never suggests).
Sugestao sugerir(const std::u32string& chave, const std::vector<Candidata>& candidatas) {
  Sugestao melhor;
  double segundo = -std::numeric_limits<double>::infinity();
  for (const Candidata& c : candidatas) {
    const std::size_t la = chave.size(), lb = c.matcher.size();
    if (!pode_pesar(std::min(la, lb), la, lb) || !pode_pesar(c.matcher.common_characters(chave), la, lb)) continue;
    double r = c.matcher.ratio(chave);
    if (!melhor.candidata || r > melhor.ratio) {
      if (melhor.candidata) segundo = melhor.ratio;
      melhor = {&c, r};
    } else if (r > segundo) {
      segundo = r;
    }
  }
  if (!melhor.candidata || melhor.ratio < LIMIAR_SIMILARIDADE) return {};
  if (candidatas.size() > 1 && melhor.ratio - segundo < VANTAGEM_MINIMA) return {};
  if (melhor.candidata->funcionarios.size() != 1) return {};
  return melhor;
}

}  // namespace

Json conciliar(const Json& pessoas, const Json& funcionarios) {
  std::vector<Candidata> candidatas;
  std::unordered_map<std::string, std::size_t> por_chave;
  for (const Json& f : funcionarios) {
    std::string chave = norm(f.at("full_name").get_ref<const std::string&>());
    auto [it, nova] = por_chave.try_emplace(chave, candidatas.size());
    if (nova) candidatas.push_back({chave, difflib::Matcher(chave), {}});
    candidatas[it->second].funcionarios.push_back(&f);
  }

  Json resultado = Json::array();
  std::unordered_map<std::int64_t, int> vinculos;  // employee id to the people tied to it
  for (std::size_t i = 0; i < pessoas.size(); ++i) {
    Json registro = pessoas[i];
    const Json* escolhido = nullptr;
    std::string status = "unmatched";
    std::int64_t similaridade = 0;
    std::string chave = norm(pessoas[i].at("nome").get_ref<const std::string&>());
    auto exata = por_chave.find(chave);
    if (exata != por_chave.end()) {
      const Candidata& c = candidatas[exata->second];
      if (c.funcionarios.size() == 1) {
        escolhido = c.funcionarios.front(), status = "matched", similaridade = 100;
      } else {
        status = "homonimo";
      }
    } else if (Sugestao s = sugerir(std::u32string(chave.begin(), chave.end()), candidatas); s.candidata) {
      escolhido = s.candidata->funcionarios.front(), status = "review";
      similaridade = static_cast<std::int64_t>(std::nearbyint(s.ratio * 100.0));  // half to even
    }
    registro["index"] = i;
    registro["employee_id"] = escolhido ? escolhido->at("id") : Json(nullptr);
    registro["employee_name"] = escolhido ? escolhido->at("full_name") : Json(nullptr);
    registro["status"] = status;
    registro["similaridade"] = similaridade;
    if (escolhido) ++vinculos[escolhido->at("id").get<std::int64_t>()];
    resultado.push_back(std::move(registro));
  }

  for (Json& r : resultado)
    if (!r["employee_id"].is_null() && vinculos[r["employee_id"].get<std::int64_t>()] > 1) r["status"] = "duplicate";
  return resultado;
}

namespace {

// A purchase as two postings of it are compared: who, on what day, how much.
using Chave = std::tuple<std::int64_t, std::string, std::int64_t>;

std::int64_t inteiro(const Json& v) { return v.is_number_integer() ? v.get<std::int64_t>() : 0; }

std::string texto(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

}  // namespace

Json ja_lancadas(const Json& linhas, const std::vector<Json>& guardadas) {
  std::map<Chave, std::int64_t> planilha;
  std::int64_t comparadas = 0;
  for (const Json& linha : linhas) {
    const Json& funcionario = linha.at("employee_id");
    if (!funcionario.is_number_integer()) continue;
    for (const Json& compra : linha.at("compras")) {
      ++planilha[{funcionario.get<std::int64_t>(), texto(compra.at("data")), inteiro(compra.at("cents"))}];
      ++comparadas;
    }
  }

  // The stored items of each import (month, time, file) that the sheet also holds, and of all.
  using Importacao = std::tuple<std::string, std::string, std::string>;
  std::map<Importacao, std::map<Chave, std::int64_t>> por_importacao;
  std::map<Chave, std::int64_t> todas;
  for (const Json& item : guardadas) {
    Chave chave{inteiro(item.at("employee_id")), texto(item.at("data")), inteiro(item.at("cents"))};
    if (!planilha.contains(chave)) continue;
    ++por_importacao[{texto(item.at("competence")), texto(item.at("importado_em")), texto(item.at("arquivo"))}][chave];
    ++todas[chave];
  }
  const auto iguais = [&](const std::map<Chave, std::int64_t>& guardado) {
    std::int64_t n = 0;
    for (const auto& [chave, vezes] : guardado) n += std::min(vezes, planilha.at(chave));
    return n;
  };

  Json lancamentos = Json::array();
  for (const auto& [importacao, guardado] : por_importacao) {
    Json entrada = Json::object();
    entrada["competencia"] = std::get<0>(importacao);
    entrada["importado_em"] = std::get<1>(importacao);
    entrada["arquivo"] = std::get<2>(importacao);
    entrada["iguais"] = iguais(guardado);
    lancamentos.push_back(std::move(entrada));
  }
  Json out = Json::object();
  out["compras"] = comparadas;
  out["iguais"] = iguais(todas);
  out["lancamentos"] = std::move(lancamentos);
  return out;
}

}  // namespace compras
