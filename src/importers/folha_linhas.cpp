// A page's printed lines rebuilt from where its words stand. Report engines draw a line's fields
// in any order (amounts first, column by column, bottom up); only the places tell the lines.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>

#include "importers/folha_pdf.h"

namespace folha {

namespace {

// How much two vertical extents must share, as a part of the smaller one, to be one line. A
// half keeps adjacent lines of tight leading apart (they share a sliver at most) while a small
// amount printed on the baseline of a larger name lies wholly inside the name's extent.
constexpr double PARTE_COMUM = 0.5;
// A gap narrower than this part of the height is no space: the library splits a printed word
// where its font changes, and only there leaves two words touching.
constexpr double ENCOSTADAS = 0.1;

// A word's box in the frame of its own text: x along the line, y from one line to the next.
struct Caixa {
  double x0, y0, x1, y1;
  double altura() const { return y1 - y0; }
  double centro() const { return (y0 + y1) / 2; }
};

double finito(double v) { return std::isfinite(v) ? v : 0.0; }

// Text that runs a quarter turn clockwise reads down the page, its next line to the left; and so
// on for the other turns.
Caixa de_pe(const Palavra& p) {
  double x0 = finito(p.x0), y0 = finito(p.y0), x1 = finito(p.x1), y1 = finito(p.y1);
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  switch (((p.rotacao % 4) + 4) % 4) {
    case 1:
      return {y0, -x1, y1, -x0};
    case 2:
      return {-x1, -y1, -x0, -y0};
    case 3:
      return {-y1, x0, -y0, x1};
    default:
      return {x0, y0, x1, y1};
  }
}

struct Linha {
  // The extent of the word that began the line. Kept fixed, so a line never drifts down the
  // page through a chain of words each a little lower than the one before.
  double topo, base, centro;
  std::vector<std::size_t> palavras;
};

// How well a word's extent agrees with a line's, 0 when it does not: the shared part of the
// smaller extent. Boxes of no height agree when they touch.
double acordo(const Caixa& c, const Linha& l) {
  double comum = std::min(c.y1, l.base) - std::max(c.y0, l.topo);
  double menor = std::min(c.altura(), l.base - l.topo);
  if (comum < 0 || comum < PARTE_COMUM * menor) return 0;
  return menor > 0 ? comum / menor : 1;
}

// The lines of words that run one way, top to bottom.
std::vector<Linha> linhas_de(const std::vector<Caixa>& caixas, const std::vector<std::size_t>& grupo) {
  std::vector<std::size_t> ordem = grupo;
  std::stable_sort(ordem.begin(), ordem.end(), [&](std::size_t a, std::size_t b) {
    return caixas[a].centro() < caixas[b].centro();
  });
  double maior = 0;
  for (std::size_t i : ordem) maior = std::max(maior, caixas[i].altura());

  std::vector<Linha> linhas;
  for (std::size_t i : ordem) {
    const Caixa& c = caixas[i];
    // Lines begin in the order of their centres; one whose centre lies more than half the
    // tallest word above this word's top cannot reach it, nor can any line begun before it.
    Linha* melhor = nullptr;
    double melhor_acordo = 0;
    for (auto l = linhas.rbegin(); l != linhas.rend() && l->centro + maior / 2 >= c.y0; ++l) {
      double a = acordo(c, *l);
      if (a > melhor_acordo ||
          (a > 0 && a == melhor_acordo && std::abs(l->centro - c.centro()) < std::abs(melhor->centro - c.centro()))) {
        melhor = &*l;
        melhor_acordo = a;
      }
    }
    if (!melhor) melhor = &linhas.emplace_back(Linha{c.y0, c.y1, c.centro(), {}});
    melhor->palavras.push_back(i);
  }
  return linhas;
}

void escrever(std::string& out, const Linha& linha, const std::vector<Caixa>& caixas,
              const std::vector<Palavra>& palavras) {
  std::vector<std::size_t> ordem = linha.palavras;
  std::stable_sort(ordem.begin(), ordem.end(), [&](std::size_t a, std::size_t b) { return caixas[a].x0 < caixas[b].x0; });
  for (std::size_t k = 0; k < ordem.size(); ++k) {
    if (k > 0) {
      const Caixa& antes = caixas[ordem[k - 1]];
      const Caixa& agora = caixas[ordem[k]];
      double folga = agora.x0 - antes.x1;
      double limite = ENCOSTADAS * std::min(antes.altura(), agora.altura());
      if (std::abs(folga) > limite) out.push_back(' ');
    }
    out += palavras[ordem[k]].texto;
  }
}

}  // namespace

std::string linhas_impressas(std::vector<Palavra> palavras) {
  std::erase_if(palavras, [](const Palavra& p) { return p.texto.empty(); });
  std::vector<Caixa> caixas;
  caixas.reserve(palavras.size());
  // Words are read in the frame of their own rotation; a page turned as a whole reads as if
  // upright. Where directions mix, the most common one comes first (the body of the page), then
  // the others (a vertical margin note), each by itself.
  std::map<int, std::vector<std::size_t>> por_rotacao;
  for (std::size_t i = 0; i < palavras.size(); ++i) {
    caixas.push_back(de_pe(palavras[i]));
    por_rotacao[((palavras[i].rotacao % 4) + 4) % 4].push_back(i);
  }
  std::vector<const std::vector<std::size_t>*> grupos;
  for (const auto& [rotacao, grupo] : por_rotacao) grupos.push_back(&grupo);
  std::stable_sort(grupos.begin(), grupos.end(), [](auto* a, auto* b) { return a->size() > b->size(); });

  std::string out;
  for (const auto* grupo : grupos) {
    for (const Linha& linha : linhas_de(caixas, *grupo)) {
      if (!out.empty()) out.push_back('\n');
      escrever(out, linha, caixas, palavras);
    }
  }
  return out;
}

}  // namespace folha
