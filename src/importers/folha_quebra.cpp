// The pages of one document read together. Each page is read by itself first; what one page
// measured then helps the others: a page too short, or too wrapped, to show its table's rhythm
// borrows the document's, and a row that a page break cut (its name, or its name and amount,
// going on above the next page's first row) is put back together before both pages are read
// again.
#include <algorithm>
#include <cmath>
#include <optional>

#include "importers/folha_pagina.h"

namespace folha {

namespace {

// A piece of an amount moved to its row stands at most this many line heights from the amount's
// line (well within the reach the amount column's reading gives a piece).
constexpr double PASSO_DO_VALOR = 1.25;

// Copies the words of `linhas` from `de` to `para`, moved by (dx, dy), and marks them to leave
// `de`.
void transplantar(const PaginaLida& de, PaginaLida& para, const std::vector<LinhaDaBorda>& bordas,
                  const std::vector<std::size_t>& linhas, double dx, double dy, std::vector<bool>& sai) {
  for (std::size_t k : linhas)
    for (std::size_t w : bordas[k].palavras) {
      Palavra movida = de.palavras[w];
      movida.movida = true;
      movida.x0 += dx;
      movida.x1 += dx;
      movida.y0 += dy;
      movida.y1 += dy;
      para.palavras.push_back(std::move(movida));
      sai[w] = true;
    }
}

double mediana(std::vector<double> v) {
  if (v.empty()) return -1;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

Contexto do_documento(const std::vector<PaginaLida>& paginas) {
  std::vector<double> ritmos, passos;
  int sobe = 0, desce = 0, ambos = 0;
  for (const PaginaLida& p : paginas) {
    ritmos.insert(ritmos.end(), p.medida.ritmos.begin(), p.medida.ritmos.end());
    if (p.medida.passo >= 0) passos.push_back(p.medida.passo);
    sobe += p.medida.sobe;
    desce += p.medida.desce;
    ambos += p.medida.ambos;
  }
  Contexto c;
  c.ritmo = mediana(std::move(ritmos));
  c.passo = mediana(std::move(passos));
  c.alinhamento = alinhamento_de(sobe, desce, ambos);
  return c;
}

// Whether a line of the next page stands where this page prints a line of its header, with the
// same text: a page header repeated, not the rest of a cell.
bool no_cabecalho(const Medida& m, const LinhaDaBorda& l, double altura) {
  const double centro = (l.topo + l.base) / 2;
  return std::any_of(m.cabecalho.begin(), m.cabecalho.end(), [&](const auto& c) {
    return std::abs(c.first - centro) <= IGUAIS * altura && c.second == l.texto;
  });
}

// The lines at the top of the next page that can be the rest of a cell: name words in the name
// column and pieces of an amount in the amount column, close together, none where the page before
// prints its header; just above the first row, or from the top of a page without rows.
// Positions in acima_da_primeira, top to bottom.
std::vector<std::size_t> cauda(const Medida& antes, const Medida& depois, double altura) {
  const Medida::Ultima& u = antes.ultima;
  const Medida::Primeira& f = depois.primeira;
  const bool tem = depois.tem_registro;
  const double registro_x1 = tem ? f.registro_x1 : u.registro_x1;
  const double fim_do_nome = tem ? f.valor_x0 : u.valor_x0 >= 0 ? u.valor_x0 : 1e300;
  const double fim_do_valor = tem ? f.valor_x1 : u.valor_x1 >= 0 ? u.valor_x1 : 1e300;
  const double folga = FOLGA * altura;
  const auto& acima = depois.acima_da_primeira;
  // Name words between the registration and the amount; a piece of an amount as far as the
  // amount column's right edge.
  auto na_celula = [&](const LinhaDaBorda& l) {
    return l.celula && l.x0 >= registro_x1 - folga && l.x1 <= (l.peca ? fim_do_valor : fim_do_nome) + folga &&
           !no_cabecalho(antes, l, altura);
  };
  auto perto = [&](const LinhaDaBorda& cima, const LinhaDaBorda& baixo) {
    return baixo.topo - cima.base <= MESMA_CELULA * altura;
  };
  std::vector<std::size_t> linhas;
  if (tem) {
    for (std::size_t i = acima.size(); i-- > 0;) {
      if (!na_celula(acima[i]) || (!linhas.empty() && !perto(acima[i], acima[linhas.back()]))) break;
      linhas.push_back(i);
    }
    std::reverse(linhas.begin(), linhas.end());
    return linhas;
  }
  std::size_t i = 0;
  while (i < acima.size() && no_cabecalho(antes, acima[i], altura)) ++i;
  for (; i < acima.size(); ++i) {
    if (!na_celula(acima[i]) || (!linhas.empty() && !perto(acima[linhas.back()], acima[i]))) break;
    linhas.push_back(i);
  }
  return linhas;
}

// Moves the words of `linhas` (lines above `depois`'s first row) below `antes`'s last row, one
// cell's pitch under its lowest line, making room there: the page before reads them as the rest
// of that row's cell.
void mover(PaginaLida& antes, PaginaLida& depois, const std::vector<std::size_t>& linhas, double passo,
           std::vector<bool>& sai) {
  const Medida::Ultima& u = antes.medida.ultima;
  const auto& acima = depois.medida.acima_da_primeira;
  const double topo = acima[linhas.front()].topo;
  const double altura_movida = acima[linhas.back()].base - topo;
  // A piece of an amount goes on under the amount's last piece, where the cell would have set it.
  const bool peca = std::any_of(linhas.begin(), linhas.end(), [&](std::size_t k) { return acima[k].peca; });
  const double ancora = peca ? u.linha_do_valor + std::min(passo, PASSO_DO_VALOR * antes.medida.altura) : u.ultima_linha + passo;
  // Two person-columns or a page in two columns end in the right one and go on in the left one.
  const double dx = depois.medida.tem_registro ? u.registro_x1 - depois.medida.primeira.registro_x1 : 0;
  const double abrir = altura_movida + 3 * passo;
  const double meio = std::min(ancora, u.ultima_linha + passo) - antes.medida.altura / 2;
  for (Palavra& w : antes.palavras)
    if (std::min(w.y0, w.y1) > meio && std::max(w.x0, w.x1) >= u.registro_x0) {
      w.y0 += abrir;
      w.y1 += abrir;
    }
  transplantar(depois, antes, acima, linhas, dx, ancora - topo, sai);
}

// How many lines of the tail, from its top, the last row of the page before claims (none when
// nothing says its cell goes on), and how many, from its bottom, the next page's first row may
// own.
struct Reparto {
  std::size_t ultima = 0;  // lines of the tail, from its top, that the last row claims
  std::size_t primeira = 0;  // lines of the tail, from its bottom, that the next page's first row may own
};

Reparto repartir(const Medida& antes, const Medida& depois, const std::vector<std::size_t>& linhas,
                 Alinhamento alinhamento) {
  const Medida::Ultima& u = antes.ultima;
  const auto& acima = depois.acima_da_primeira;
  Reparto r;
  // The first row's own lines above it: all of them bottom-aligned; otherwise at most as many as
  // below it (a middle-aligned cell; a table's alignment read as top may be a middle one whose
  // wrapped rows happened to show only lines going up); unknown, any.
  if (!depois.tem_registro) r.primeira = 0;
  else if (alinhamento == Alinhamento::Base || alinhamento == Alinhamento::Incerto) r.primeira = linhas.size();
  else r.primeira = std::min(linhas.size(), depois.primeira.abaixo);
  // The last row claims the lines down to the last piece of its amount when the amount is not
  // whole; the whole tail when its name ends at a hyphen or a particle; a middle-aligned cell
  // the lines it lacks below.
  std::size_t ultima_peca = 0;
  for (std::size_t k = 0; k < linhas.size(); ++k)
    if (acima[linhas[k]].peca) ultima_peca = k + 1;
  if (u.incompleta && ultima_peca > 0) {
    r.ultima = ultima_peca;
    // Pieces of an amount belong to the row whose amount is short; only name lines below them
    // may be the next row's.
    r.primeira = std::min(r.primeira, linhas.size() - ultima_peca);
  }
  if (u.continua) r.ultima = std::max(r.ultima, alinhamento == Alinhamento::Topo ? linhas.size() : std::size_t{1});
  if (alinhamento == Alinhamento::Meio && u.acima > u.abaixo)
    r.ultima = std::max(r.ultima, std::min(linhas.size(), u.acima - u.abaixo));
  return r;
}

// The lines below the page's last row that joined no row and can be the first lines of the next
// page's first row: in the last row's columns, close together, from the top. Positions in
// abaixo_da_ultima.
std::vector<std::size_t> cabeca(const Medida& antes, const Medida& depois, double altura) {
  const Medida::Ultima& u = antes.ultima;
  const Medida::Primeira& f = depois.primeira;
  const double folga = FOLGA * altura;
  const double fim_do_nome = u.valor_x0 >= 0 ? u.valor_x0 : 1e300;
  const double fim_do_valor = u.valor_x1 >= 0 ? u.valor_x1 : 1e300;
  std::vector<std::size_t> linhas;
  const auto& abaixo = antes.abaixo_da_ultima;
  if (!antes.tem_registro) {
    // A page without rows: the lines at its foot, in the next page's first row's columns, none
    // where the next page prints its header.
    const auto& todas = antes.acima_da_primeira;
    for (std::size_t i = todas.size(); i-- > 0;) {
      const LinhaDaBorda& l = todas[i];
      if (!l.celula || l.x0 < f.registro_x1 - folga || l.x1 > (l.peca ? f.valor_x1 : f.valor_x0) + folga ||
          no_cabecalho(depois, l, altura))
        break;
      if (!linhas.empty() && todas[linhas.back()].topo - l.base > MESMA_CELULA * altura) break;
      linhas.push_back(i);
    }
    std::reverse(linhas.begin(), linhas.end());
    return linhas;
  }
  for (std::size_t i = 0; i < abaixo.size(); ++i) {
    const LinhaDaBorda& l = abaixo[i];
    if (!l.celula || l.x0 < u.registro_x1 - folga || l.x1 > (l.peca ? fim_do_valor : fim_do_nome) + folga) break;
    if (!linhas.empty() && l.topo - abaixo[linhas.back()].base > MESMA_CELULA * altura) break;
    linhas.push_back(i);
  }
  // A registration printed further down that joined no row: the lines above it are the cell of a
  // person the page could not read, not the next page's first row's.
  for (std::size_t i = linhas.size(); i < abaixo.size(); ++i) {
    const LinhaDaBorda& l = abaixo[i];
    if (l.x0 <= u.registro_x1 + folga && !l.texto.empty() && digito(l.texto.front())) return {};
  }
  return linhas;
}

// The lines at the foot of a page that cabeca chose from.
const std::vector<LinhaDaBorda>& pe_da_pagina(const Medida& m) {
  return m.tem_registro ? m.abaixo_da_ultima : m.acima_da_primeira;
}

// Moves the words of `linhas` (lines below `antes`'s last row) above `depois`'s first row, one
// cell's pitch over its highest line, making room there: the next page reads them as the first
// lines of that row's cell.
void mover_para_baixo(PaginaLida& antes, PaginaLida& depois, const std::vector<std::size_t>& linhas, double passo,
                      std::vector<bool>& sai) {
  const Medida::Primeira& f = depois.medida.primeira;
  const auto& abaixo = pe_da_pagina(antes.medida);
  const double topo = abaixo[linhas.back()].topo;
  const double altura_movida = abaixo[linhas.back()].base - abaixo[linhas.front()].topo;
  const bool peca = std::any_of(linhas.begin(), linhas.end(), [&](std::size_t k) { return abaixo[k].peca; });
  const double ancora = f.primeira_linha - (peca ? std::min(passo, PASSO_DO_VALOR * depois.medida.altura) : passo);
  const double abrir = altura_movida + 3 * passo;
  const double meio = f.primeira_linha - depois.medida.altura / 2;
  const double dx = antes.medida.tem_registro ? f.registro_x1 - antes.medida.ultima.registro_x1 : 0;
  for (Palavra& w : depois.palavras)
    if (std::max(w.y0, w.y1) < meio) {
      w.y0 -= abrir;
      w.y1 -= abrir;
    }
  transplantar(antes, depois, abaixo, linhas, dx, ancora - topo, sai);
}

// The head's lines, from its bottom, that the next page's first row owns: those down from a piece
// of its amount when only its amount is not whole (the piece's line is its cell's); and, unless
// the last row may own them as well (its name goes on, or its middle-aligned cell lacks lines
// below; a bottom-aligned cell ends on its row's line), all of them bottom-aligned or those its
// middle-aligned cell lacks above.
std::size_t da_primeira(const Medida& antes, const Medida& depois, const std::vector<std::size_t>& linhas,
                        Alinhamento alinhamento) {
  const Medida::Primeira& f = depois.primeira;
  const Medida::Ultima& u = antes.ultima;
  const auto& abaixo = pe_da_pagina(antes);
  std::size_t pela_peca = 0;
  for (std::size_t k = 0; k < linhas.size(); ++k)
    if (abaixo[linhas[k]].peca) {
      if (f.incompleta && !u.incompleta) pela_peca = linhas.size() - k;
      break;
    }
  std::size_t pelo_alinhamento = 0;
  if (alinhamento == Alinhamento::Base) pelo_alinhamento = linhas.size();
  else if (alinhamento == Alinhamento::Meio && f.abaixo > f.acima)
    pelo_alinhamento = std::min(linhas.size(), f.abaixo - f.acima);
  const bool ultima_segue = alinhamento != Alinhamento::Base &&
                            (u.continua || (alinhamento == Alinhamento::Meio && u.acima > u.abaixo));
  return ultima_segue ? pela_peca : std::max(pela_peca, pelo_alinhamento);
}

}  // namespace

void costurar(std::vector<PaginaLida>& paginas) {
  if (paginas.empty()) return;
  const Contexto documento = do_documento(paginas);
  std::vector<bool> reler(paginas.size(), false);
  // The words each page gives away, taken out once every page break has been seen: the pages'
  // measures name words by their places.
  std::vector<std::vector<bool>> saem(paginas.size());
  for (std::size_t i = 0; i < paginas.size(); ++i) saem[i].assign(paginas[i].palavras.size(), false);
  for (std::size_t i = 0; i < paginas.size(); ++i) {
    const Medida& m = paginas[i].medida;
    reler[i] = (m.ritmos.empty() && documento.ritmo >= 0) || (m.passo < 0 && documento.passo >= 0) ||
               (alinhamento_de(m.sobe, m.desce, m.ambos) == Alinhamento::Incerto &&
                documento.alinhamento != Alinhamento::Incerto);
  }
  for (std::size_t i = 0; i + 1 < paginas.size(); ++i) {
    PaginaLida& antes = paginas[i];
    PaginaLida& depois = paginas[i + 1];
    const Medida& a = antes.medida;
    const Medida& d = depois.medida;
    if (!a.de_pe || !d.de_pe || (!a.tem_registro && !d.tem_registro)) continue;
    const double altura = a.altura > 0 ? a.altura : d.altura;
    if (altura <= 0) continue;
    double passo = a.passo >= 0 ? a.passo : documento.passo >= 0 ? documento.passo : d.passo;
    if (passo < 0) passo = 1.25 * altura;
    const std::vector<std::size_t> linhas = a.tem_registro ? cauda(a, d, altura) : std::vector<std::size_t>{};
    // The first line of the next page's table a piece of an amount in the amount column, and the
    // last row's amount not whole: unless the piece goes to that row below, its amount is not
    // certain.
    std::size_t inicio = 0;
    while (inicio < d.acima_da_primeira.size() && no_cabecalho(a, d.acima_da_primeira[inicio], altura)) ++inicio;
    const bool peca_no_topo = a.tem_registro && a.ultima.incompleta && inicio < d.acima_da_primeira.size() &&
                              d.acima_da_primeira[inicio].peca && d.acima_da_primeira[inicio].celula &&
                              d.acima_da_primeira[inicio].x1 >= a.ultima.valor_x0 - FOLGA * altura;
    auto incerta = [&] {
      if (!peca_no_topo) return;
      antes.palavras[a.ultima.registro].incerta = true;
      reler[i] = true;
    };
    if (linhas.empty() && d.tem_registro) {
      const std::vector<std::size_t> topo = cabeca(a, d, altura);
      const std::size_t n = da_primeira(a, d, topo, documento.alinhamento);
      incerta();
      if (n == 0) continue;
      // A page without rows may already have given these lines to the page before it.
      const auto& pe = pe_da_pagina(a);
      if (std::any_of(topo.begin(), topo.end(), [&](std::size_t k) {
            return std::any_of(pe[k].palavras.begin(), pe[k].palavras.end(), [&](std::size_t w) { return saem[i][w]; });
          }))
        continue;
      mover_para_baixo(antes, depois, {topo.end() - static_cast<std::ptrdiff_t>(n), topo.end()}, passo, saem[i]);
      reler[i] = reler[i + 1] = true;
      continue;
    }
    if (linhas.empty()) {
      incerta();
      continue;
    }
    const Reparto r = repartir(a, d, linhas, documento.alinhamento);
    auto soltar = [&](std::size_t ate) {
      for (std::size_t k = 0; k < ate; ++k)
        for (std::size_t w : d.acima_da_primeira[linhas[k]].palavras) depois.palavras[w].solta = true;
      reler[i + 1] = reler[i + 1] || ate > 0;
    };
    if (r.ultima == 0) {
      // Nothing says the last row goes on, and the document's alignment says the next page's first
      // row cannot own the upper lines: they are nobody's.
      soltar(linhas.size() - r.primeira);
      incerta();
      continue;
    }
    if (r.ultima + r.primeira > linhas.size()) {
      // Both rows may own the same lines: neither takes them, and each keeps its own line's name.
      soltar(linhas.size());
      incerta();
      continue;
    }
    incerta();
    mover(antes, depois, {linhas.begin(), linhas.begin() + static_cast<std::ptrdiff_t>(r.ultima)}, passo, saem[i + 1]);
    reler[i] = reler[i + 1] = true;
  }
  for (std::size_t i = 0; i < paginas.size(); ++i) {
    if (!reler[i]) continue;
    std::size_t k = 0;
    std::erase_if(paginas[i].palavras, [&](const Palavra&) { return k < saem[i].size() && saem[i][k++]; });
    paginas[i] = ler_pagina(std::move(paginas[i].palavras), documento);
  }
}

}  // namespace folha
