// A page's printed records rebuilt from where its words stand. Report engines draw a line's fields
// in any order (amounts first, column by column, bottom up), set two people side by side or the
// page in two columns, and wrap a long name inside its cell: only the places tell which words make
// one person's line.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>

#include "common/utf8.h"
#include "importers/folha_pagina.h"

namespace folha {

namespace {

// How much two vertical extents must share, as a part of the smaller one, to be one line. A
// half keeps adjacent lines of tight leading apart (they share a sliver at most) while a small
// amount printed on the baseline of a larger name lies wholly inside the name's extent.
constexpr double PARTE_COMUM = 0.5;
// A gap narrower than this part of the height is no space: the library splits a printed word
// where its font changes, and only there leaves two words touching.
constexpr double ENCOSTADAS = 0.1;
// The most columns of records a page is split into: reports set two or three people side by
// side; a line of hundreds of them is no table to split (and would cost its square to read).
constexpr std::size_t MAIS_COLUNAS = 6;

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

// How well a word's extent agrees with a line's, 0 when it does not: the shared part of the
// smaller extent. Boxes of no height agree when they touch.
double acordo(const Caixa& c, const Linha& l) {
  double comum = std::min(c.y1, l.base) - std::max(c.y0, l.topo);
  double menor = std::min(c.altura(), l.base - l.topo);
  if (comum < 0 || comum < PARTE_COMUM * menor) return 0;
  return menor > 0 ? comum / menor : 1;
}

// The lines of `grupo`'s words, top to bottom, each line's words left to right.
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
  for (Linha& l : linhas)
    std::stable_sort(l.palavras.begin(), l.palavras.end(),
                     [&](std::size_t a, std::size_t b) { return caixas[a].x0 < caixas[b].x0; });
  return linhas;
}

// ---- Columns of records ---------------------------------------------------------------------
// Two people printed side by side, or a page set in two columns, put records next to each other
// with a gutter between them. Records whose horizontal extents overlap belong to one column; a
// run of lines whose records keep to the same columns, and whose other words cross no gutter, is
// read one column after the other.

// A record's extent, or a column's (the union of its records'), with where its registrations end.
struct Faixa {
  double x0, x1, registro;
};

struct LinhaDaPagina {
  const Linha* linha;
  std::vector<Faixa> registros;  // the extents of its records, left to right
};

// The columns with the line's records added; none when a record spans two columns, two records
// fall in one, or there would be more than MAIS_COLUNAS.
std::optional<std::vector<Faixa>> com_registros(std::vector<Faixa> colunas, const std::vector<Faixa>& registros) {
  std::vector<bool> tomada(colunas.size(), false);
  std::vector<Faixa> novas;
  for (const Faixa& r : registros) {
    std::optional<std::size_t> achada;
    for (std::size_t c = 0; c < colunas.size(); ++c) {
      if (r.x1 < colunas[c].x0 || r.x0 > colunas[c].x1) continue;
      if (achada || tomada[c]) return std::nullopt;
      achada = c;
    }
    if (achada) {
      tomada[*achada] = true;
      colunas[*achada] = {std::min(colunas[*achada].x0, r.x0), std::max(colunas[*achada].x1, r.x1),
                          std::max(colunas[*achada].registro, r.registro)};
    } else {
      novas.push_back(r);
    }
  }
  for (const Faixa& r : novas) {
    for (const Faixa& c : colunas)
      if (!(r.x1 < c.x0 || r.x0 > c.x1)) return std::nullopt;
    colunas.push_back(r);
  }
  if (colunas.size() > MAIS_COLUNAS) return std::nullopt;
  std::sort(colunas.begin(), colunas.end(), [](const Faixa& a, const Faixa& b) { return a.x0 < b.x0; });
  for (std::size_t c = 1; c < colunas.size(); ++c)
    if (colunas[c].x0 <= colunas[c - 1].x1) return std::nullopt;
  return colunas;
}

// The column of a word: the one whose side of the gutters its middle lies on.
std::size_t coluna_de(const std::vector<Faixa>& colunas, const Caixa& c) {
  std::size_t k = 0;
  double meio = (c.x0 + c.x1) / 2;
  while (k + 1 < colunas.size() && meio > (colunas[k].x1 + colunas[k + 1].x0) / 2) ++k;
  return k;
}

// Whether the line can be read column by column: no word crosses a gutter, and a line without
// records holds words of one column only, or only name words right of each column's
// registrations (the next lines of names wrapped side by side; a title or a header row across
// the columns begins at their left edge).
bool cabe(const Pagina& p, const LinhaDaPagina& l, const std::vector<Faixa>& colunas) {
  if (colunas.size() < 2) return true;
  bool so_nomes = true;
  std::optional<std::size_t> uma;
  bool varias = false;
  for (std::size_t i : l.linha->palavras) {
    const Caixa& c = p.caixas[i];
    for (std::size_t k = 0; k + 1 < colunas.size(); ++k)
      if (c.x0 < colunas[k].x1 && c.x1 > colunas[k + 1].x0) return false;
    std::size_t k = coluna_de(colunas, c);
    so_nomes = so_nomes && p.tipos[i] == Tipo::Nome && c.x0 >= colunas[k].registro;
    varias = varias || (uma && *uma != k);
    uma = k;
  }
  return !l.registros.empty() || !varias || so_nomes;
}

struct Bloco {
  std::vector<std::size_t> linhas;  // positions in the page's lines
  std::vector<Faixa> colunas;
};

std::optional<std::vector<Faixa>> colunas_das(const std::vector<LinhaDaPagina>& lidas,
                                              const std::vector<std::size_t>& linhas) {
  std::vector<Faixa> colunas;
  for (std::size_t i : linhas) {
    auto novas = com_registros(colunas, lidas[i].registros);
    if (!novas) return std::nullopt;
    colunas = std::move(*novas);
  }
  return colunas;
}

std::vector<Bloco> blocos_de(const Pagina& p, const std::vector<LinhaDaPagina>& lidas) {
  std::vector<Bloco> blocos;
  Bloco atual;
  auto fechar = [&] {
    if (!atual.linhas.empty()) blocos.push_back(std::move(atual));
    atual = Bloco{};
  };
  for (std::size_t i = 0; i < lidas.size(); ++i) {
    const LinhaDaPagina& l = lidas[i];
    if (l.registros.empty()) {
      if (!cabe(p, l, atual.colunas)) fechar();
      atual.linhas.push_back(i);
      continue;
    }
    auto colunas = com_registros(atual.colunas, l.registros);
    if (!colunas) {
      fechar();
      colunas = com_registros({}, l.registros);
    }
    if (colunas && colunas->size() > atual.colunas.size() && colunas->size() >= 2) {
      // A new gutter: the lines before it that cross it, or do not keep to its columns, end a
      // block of their own.
      std::size_t corte = 0;
      for (std::size_t k = 0; k < atual.linhas.size(); ++k)
        if (!cabe(p, lidas[atual.linhas[k]], *colunas)) corte = k + 1;
      if (corte > 0) {
        Bloco antes{{atual.linhas.begin(), atual.linhas.begin() + static_cast<std::ptrdiff_t>(corte)}, {}};
        antes.colunas = colunas_das(lidas, antes.linhas).value_or(std::vector<Faixa>{});
        std::vector<std::size_t> resto(atual.linhas.begin() + static_cast<std::ptrdiff_t>(corte), atual.linhas.end());
        blocos.push_back(std::move(antes));
        atual = Bloco{std::move(resto), {}};
        auto restantes = colunas_das(lidas, atual.linhas);
        colunas = restantes ? com_registros(*restantes, l.registros) : std::nullopt;
        if (!colunas) {
          fechar();
          colunas = com_registros({}, l.registros);
        }
      }
    }
    if (colunas && !cabe(p, l, *colunas)) {
      fechar();
      colunas = com_registros({}, l.registros);
    }
    // Records that overlap one another on their own line give no columns: read as one.
    atual.colunas = colunas.value_or(std::vector<Faixa>{});
    atual.linhas.push_back(i);
  }
  fechar();
  return blocos;
}

// The words of one direction of text: blocks top to bottom, each read column after column.
void ler_grupo(std::string& out, const Pagina& p, const std::vector<std::size_t>& grupo) {
  const std::vector<Linha> linhas = linhas_de(p.caixas, grupo);
  std::vector<LinhaDaPagina> lidas;
  lidas.reserve(linhas.size());
  for (const Linha& l : linhas) {
    LinhaDaPagina lida{&l, {}};
    for (const Registro& r : registros(p, l.palavras))
      lida.registros.push_back({p.caixas[l.palavras[r.registro]].x0, p.caixas[l.palavras[r.valor]].x1,
                                p.caixas[l.palavras[r.registro]].x1});
    lidas.push_back(std::move(lida));
  }
  for (const Bloco& bloco : blocos_de(p, lidas)) {
    if (bloco.colunas.size() < 2) {
      std::vector<const Linha*> suas;
      for (std::size_t i : bloco.linhas) suas.push_back(&linhas[i]);
      ler_coluna(out, p, suas);
      continue;
    }
    // Each column's lines formed again from its words alone: columns of a page need not share
    // their baselines.
    std::vector<std::vector<std::size_t>> por_coluna(bloco.colunas.size());
    for (std::size_t i : bloco.linhas)
      for (std::size_t w : linhas[i].palavras) por_coluna[coluna_de(bloco.colunas, p.caixas[w])].push_back(w);
    for (const auto& palavras : por_coluna) {
      const std::vector<Linha> suas = linhas_de(p.caixas, palavras);
      std::vector<const Linha*> ponteiros;
      for (const Linha& l : suas) ponteiros.push_back(&l);
      ler_coluna(out, p, ponteiros);
    }
  }
}

}  // namespace

// The words `de` to `ate` (exclusive) of a line, with a space wherever they do not touch.
void escrever(std::string& out, const Pagina& p, const std::vector<std::size_t>& palavras, std::size_t de,
              std::size_t ate) {
  for (std::size_t k = de; k < ate; ++k) {
    if (k > de) {
      const Caixa& antes = p.caixas[palavras[k - 1]];
      const Caixa& agora = p.caixas[palavras[k]];
      double folga = agora.x0 - antes.x1;
      double limite = ENCOSTADAS * std::min(antes.altura(), agora.altura());
      if (std::abs(folga) > limite) out.push_back(' ');
    }
    out += p.palavras[palavras[k]].texto;
  }
}

std::vector<Registro> registros(const Pagina& p, const std::vector<std::size_t>& palavras) {
  std::vector<Registro> out;
  std::optional<std::size_t> aberto;
  for (std::size_t k = 0; k < palavras.size(); ++k) {
    switch (p.tipos[palavras[k]]) {
      case Tipo::Registro:
        aberto = k;
        break;
      case Tipo::Valor:
      case Tipo::Parcial:
        if (aberto) out.push_back({*aberto, k});
        aberto.reset();
        break;
      case Tipo::Nome:
      case Tipo::Moeda:
      case Tipo::Sinal:
        break;
      case Tipo::Outro:
        aberto.reset();
        break;
    }
  }
  return out;
}

PaginaLida ler_pagina(std::vector<Palavra> palavras, const Contexto& contexto) {
  PaginaLida lida;
  // Leaders and rules are no text of a record; "R$" and leader dots are taken off an amount.
  Pagina p;
  p.contexto = contexto;
  p.medida = &lida.medida;
  p.caixas.reserve(palavras.size());
  p.tipos.reserve(palavras.size());
  p.palavras.reserve(palavras.size());
  p.origem.reserve(palavras.size());
  // Words are read in the frame of their own rotation; a page turned as a whole reads as if
  // upright. Where directions mix, the most common one comes first (the body of the page), then
  // the others (a vertical margin note), each by itself.
  std::map<int, std::vector<std::size_t>> por_rotacao;
  for (std::size_t i = 0; i < palavras.size(); ++i) {
    const Palavra& palavra = palavras[i];
    PalavraLida texto = ler_palavra(palavra.texto);
    if (texto.texto.empty() || texto.enfeite) continue;
    const int rotacao = ((palavra.rotacao % 4) + 4) % 4;
    lida.medida.de_pe = lida.medida.de_pe && rotacao == 0;
    p.caixas.push_back(de_pe(palavra));
    p.tipos.push_back(texto.tipo);
    por_rotacao[rotacao].push_back(p.palavras.size());
    p.palavras.push_back(palavra);
    p.palavras.back().texto = std::move(texto.texto);
    p.origem.push_back(i);
  }
  std::vector<const std::vector<std::size_t>*> grupos;
  for (const auto& [rotacao, grupo] : por_rotacao) grupos.push_back(&grupo);
  std::stable_sort(grupos.begin(), grupos.end(), [](auto* a, auto* b) { return a->size() > b->size(); });

  for (const auto* grupo : grupos) ler_grupo(lida.texto, p, *grupo);
  lida.palavras = std::move(palavras);
  return lida;
}

std::string linhas_impressas(std::vector<Palavra> palavras) { return ler_pagina(std::move(palavras)).texto; }

}  // namespace folha
