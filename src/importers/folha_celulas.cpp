// One column of records read from its lines, where a record's cells may wrap. A name too long for
// its cell goes on over more lines that hold nothing but name words in the space between the
// row's registration and its amount; an amount too wide for a narrow cell goes on under itself.
// Top-aligned cells print the registration on the first line of the name, middle-aligned ones on
// its middle line (or on a line of their own between two halves), bottom-aligned ones on its
// last. Which lines belong to which row is told by the rows' rhythm (how far apart the rows of
// one line stand) and, where the gaps say nothing (tables without cell padding), by the
// alignment the column shows at its edges.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "importers/folha_pagina.h"

namespace folha {

namespace {

// Lines nearer than this many line heights are a registration set between two lines of a name.
constexpr double MEIO_PASSO = 0.75;
// A piece of an amount lies at most this many line heights from its row's line.
constexpr double PERTO_DO_VALOR = 1.6;

enum class Papel { Registro, Continuacao, Outra };

struct LinhaDaColuna {
  const Linha* linha = nullptr;
  std::vector<std::size_t> palavras;  // the line's words, less the pieces of an amount taken from it
  Papel papel = Papel::Outra;
  Registro registro{0, 0};
  double topo = 0, base = 0;
  std::vector<std::size_t> acima, abaixo;  // lines of the name joined to this row, top to bottom
  bool juntada = false;                    // a line joined to a row, or a piece of its amount
  bool sem_valor = false;   // a registration and a name whose amount stands on lines of its own
  double valor_x0 = 0;      // where the amount begins (its cell's left edge for sem_valor)
  std::vector<std::pair<double, std::string>> pecas;  // the amount's pieces: centre, text
  std::string valor;        // the amount joined from its pieces
  char a_parte = 0;         // why the amount is not certain (A_PARTE_*), 0 when it is
  const Linha* dono = nullptr;  // the row whose amount piece this line also held
  bool solta = false;           // the other pages found it nobody's: joined to no row
  bool tomou_movida = false;    // took a piece of its amount moved from the next page
  bool sem_valor_sozinha = false;  // a registration and a name with no amount anywhere near
  double centro() const { return (topo + base) / 2; }
};

bool tem(const LinhaDaColuna& l, std::size_t palavra) { return palavra < l.palavras.size(); }

// Whether line `c` can hold the next words of row `r`'s name: within the name's cell and, where
// the row's line prints some of the name, in the name's size (a heading in a larger type is no
// name's next line, wherever it stands).
bool cabe_no_nome(const Pagina& p, const LinhaDaColuna& c, const LinhaDaColuna& r, double altura) {
  const auto& palavras = r.palavras;
  double de = p.caixas[palavras[r.registro.registro]].x1 - FOLGA * altura;
  double ate = r.valor_x0 + FOLGA * altura;
  const std::size_t nome = r.registro.registro + 1;
  const bool medida = nome < std::min(r.registro.valor, palavras.size()) && p.tipos[palavras[nome]] == Tipo::Nome;
  const double tamanho = medida ? p.caixas[palavras[nome]].altura() : 0;
  for (std::size_t i : c.palavras) {
    if (p.caixas[i].x0 < de || p.caixas[i].x1 > ate) return false;
    if (medida && std::abs(p.caixas[i].altura() - tamanho) > IGUAIS * tamanho) return false;
  }
  return true;
}

// Whether the row's amount may go on in another piece: missing, cut short, or of one decimal. An
// amount of two decimals is whole and is never extended.
bool incompleto(const Pagina& p, const LinhaDaColuna& r) {
  if (r.sem_valor) return true;
  std::size_t w = r.palavras[r.registro.valor];
  return p.tipos[w] == Tipo::Parcial || decimais(p.palavras[w].texto) == 1;
}

// Whether pieces in printed order read as one amount wrapped in its cell: a cell goes on to its
// next line only when the line is full, so no piece with digits is shorter than the last. A lone
// digit over a whole amount is the ends of two rows' amounts ("6" over "7.795,7" is no 67.795,7).
bool como_quebra(const std::vector<std::pair<double, std::string>>& pecas) {
  auto digitos = [](const std::string& t) { return std::any_of(t.begin(), t.end(), digito); };
  const auto ultima = std::find_if(pecas.rbegin(), pecas.rend(), [&](const auto& x) { return digitos(x.second); });
  if (ultima == pecas.rend()) return true;
  return std::all_of(pecas.begin(), ultima.base(), [&](const auto& x) {
    return !digitos(x.second) || x.second.size() >= ultima->second.size();
  });
}

// Pieces of amounts standing under (or over) their row's amount in the amount column are joined
// to it in printed order, when only that row can own them and the joined text is an amount;
// otherwise the row is set apart. The pieces' lines are taken out of the column.
void juntar_valores(const Pagina& p, std::vector<LinhaDaColuna>& ls, double altura) {
  double de = 1e300, ate = -1e300;
  for (const LinhaDaColuna& l : ls) {
    // A row's amount, or the last piece of one that a bottom-aligned cell set on the row's line.
    if (l.papel != Papel::Registro || (l.sem_valor && l.pecas.empty())) continue;
    const Caixa& c = p.caixas[l.sem_valor ? l.palavras.back() : l.palavras[l.registro.valor]];
    de = std::min(de, c.x0);
    ate = std::max(ate, c.x1);
  }
  if (de > ate) return;
  const double folga = FOLGA * altura;
  for (std::size_t f = 0; f < ls.size(); ++f) {
    LinhaDaColuna& peca = ls[f];
    if (peca.papel == Papel::Registro) continue;
    // The words of the line that stand in the amount column and are pieces of amounts; the
    // others, if any, must be a name's (a name's next line beside an amount's).
    std::vector<std::size_t> suas, resto;
    for (std::size_t i : peca.palavras) {
      const Tipo t = p.tipos[i];
      const bool de_valor = t == Tipo::Registro || t == Tipo::Parcial || t == Tipo::Valor || t == Tipo::Sinal ||
                            t == Tipo::Moeda;
      const bool na_coluna = p.caixas[i].x1 >= de - folga && p.caixas[i].x0 <= ate + folga;
      (de_valor && na_coluna ? suas : resto).push_back(i);
    }
    if (suas.empty() || !std::all_of(resto.begin(), resto.end(), [&](std::size_t i) { return p.tipos[i] == Tipo::Nome; }) ||
        std::none_of(suas.begin(), suas.end(), [&](std::size_t i) { return p.tipos[i] != Tipo::Sinal && p.tipos[i] != Tipo::Moeda; }))
      continue;
    std::string texto;
    for (std::size_t i : suas) texto += p.palavras[i].texto;
    // The nearest rows that may take it. An amount printed whole on its row's line begins there,
    // so its cell goes on below it; a piece that begins with the comma ends its cell. Joined in
    // printed order, the pieces must still make an amount, or the start of one.
    const double centro = peca.centro();
    auto pode_ter = [&](const LinhaDaColuna& r) {
      if (r.papel != Papel::Registro || !incompleto(p, r)) return false;
      if (r.sem_valor) return true;
      const std::string& proprio = p.palavras[r.palavras[r.registro.valor]].texto;
      const bool depois = proprio.front() != ',';
      if (depois != (centro > r.centro())) return false;
      const std::string junto = depois ? proprio + texto : texto + proprio;
      return eh_valor(junto) || eh_valor(junto + "0") || eh_valor(junto + "00") || eh_valor(junto + ",00");
    };
    double melhor = PERTO_DO_VALOR * altura;
    for (const LinhaDaColuna& r : ls)
      if (pode_ter(r)) melhor = std::min(melhor, std::abs(r.centro() - centro));
    std::vector<std::size_t> donos;
    for (std::size_t r = 0; r < ls.size(); ++r)
      if (pode_ter(ls[r]) && std::abs(ls[r].centro() - centro) <= melhor + IGUAIS * altura) donos.push_back(r);
    if (donos.empty()) continue;
    const bool movida = std::any_of(suas.begin(), suas.end(), [&](std::size_t i) { return p.palavras[i].movida; });
    for (std::size_t r : donos) {
      ls[r].pecas.emplace_back(centro, texto);
      ls[r].tomou_movida = ls[r].tomou_movida || movida;
      if (donos.size() > 1) ls[r].a_parte = A_PARTE_AMBIGUO;
      if (ls[r].sem_valor) ls[r].valor_x0 = std::min(ls[r].valor_x0, p.caixas[suas.front()].x0);
    }
    peca.palavras = std::move(resto);
    if (peca.palavras.empty()) peca.juntada = true;
    else peca.papel = Papel::Continuacao;
    // Name words beside the only owner's amount piece are of that row's cell too.
    if (donos.size() == 1) peca.dono = ls[donos.front()].linha;
  }
  for (LinhaDaColuna& r : ls) {
    if (r.papel != Papel::Registro || !incompleto(p, r)) continue;
    if (r.pecas.empty() || (r.sem_valor && r.pecas.size() == 1 && p.tipos[r.palavras.back()] == Tipo::Registro &&
                            r.registro.valor + 1 == r.palavras.size())) {
      r.pecas.clear();
      if (r.sem_valor) {
        r.papel = Papel::Outra;  // no amount near: a line like any other
        r.sem_valor_sozinha = true;
      }
      else if (p.tipos[r.palavras[r.registro.valor]] == Tipo::Parcial) r.a_parte = A_PARTE_INCOMPLETO;
      if (!r.sem_valor && r.a_parte) r.pecas.emplace_back(r.centro(), p.palavras[r.palavras[r.registro.valor]].texto);
      continue;
    }
    if (!r.sem_valor) r.pecas.emplace_back(r.centro(), p.palavras[r.palavras[r.registro.valor]].texto);
    std::stable_sort(r.pecas.begin(), r.pecas.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string junto;
    for (const auto& [centro, texto] : r.pecas) junto += texto;
    if (!r.a_parte && !como_quebra(r.pecas)) r.a_parte = A_PARTE_AMBIGUO;
    if (!r.a_parte && !eh_valor(junto)) r.a_parte = A_PARTE_INVALIDO;
    if (!r.a_parte) r.valor = std::move(junto);
  }
  std::erase_if(ls, [](const LinhaDaColuna& l) { return l.juntada; });
}

// One of the lines read into roles, and the middle of their heights.
double papeis(const Pagina& p, std::vector<LinhaDaColuna>& ls, const std::vector<const Linha*>& linhas) {
  std::vector<double> alturas;
  for (const Linha* linha : linhas) {
    if (linha->palavras.empty()) continue;
    LinhaDaColuna l;
    l.linha = linha;
    l.palavras = linha->palavras;
    l.topo = p.caixas[linha->palavras.front()].y0;
    l.base = p.caixas[linha->palavras.front()].y1;
    bool so_nomes = true;
    for (std::size_t i : linha->palavras) {
      l.solta = l.solta || p.palavras[i].solta;
      l.topo = std::min(l.topo, p.caixas[i].y0);
      l.base = std::max(l.base, p.caixas[i].y1);
      so_nomes = so_nomes && p.tipos[i] == Tipo::Nome;
    }
    std::vector<Registro> rs = registros(p, linha->palavras);
    const auto& ws = linha->palavras;
    if (!rs.empty()) {
      l.papel = Papel::Registro;
      l.registro = rs.front();
      l.valor_x0 = p.caixas[ws[l.registro.valor]].x0;
    } else if (so_nomes) {
      l.papel = Papel::Continuacao;
    } else if (ws.size() >= 2 && p.tipos[ws[0]] == Tipo::Registro &&
               std::all_of(ws.begin() + 1, ws.end(), [&](std::size_t i) { return p.tipos[i] == Tipo::Nome; })) {
      // A registration and a name: the amount may stand on lines of its own beside them.
      l.papel = Papel::Registro;
      l.sem_valor = true;
      l.registro = {0, ws.size()};
      l.valor_x0 = 1e300;
    } else if (ws.size() >= 3 && p.tipos[ws[0]] == Tipo::Registro && p.tipos[ws.back()] == Tipo::Registro &&
               std::all_of(ws.begin() + 1, ws.end() - 1, [&](std::size_t i) { return p.tipos[i] == Tipo::Nome; })) {
      // The same, with the last piece of a wrapped amount on the row's line (a bottom-aligned cell).
      l.papel = Papel::Registro;
      l.sem_valor = true;
      l.registro = {0, ws.size() - 1};
      l.valor_x0 = p.caixas[ws.back()].x0;
      l.pecas.emplace_back((l.topo + l.base) / 2, p.palavras[ws.back()].texto);
    }
    alturas.push_back(l.base - l.topo);
    ls.push_back(std::move(l));
  }
  if (alturas.empty()) return 0;
  std::nth_element(alturas.begin(), alturas.begin() + static_cast<std::ptrdiff_t>(alturas.size() / 2), alturas.end());
  return alturas[alturas.size() / 2];
}

// Appends a space before the next piece of a name, unless the name so far ends at a hyphen that
// follows a letter: a name wrapped at its hyphen joins without a blank.
void espaco(std::string& out) {
  if (out.size() >= 2 && out.back() == '-' && out[out.size() - 2] != ' ' && out[out.size() - 2] != '-') return;
  out.push_back(' ');
}

void escrever_nome(std::string& out, const Pagina& p, const std::vector<LinhaDaColuna>& ls, const LinhaDaColuna& l) {
  const auto& palavras = l.palavras;
  std::string nome;
  auto mais = [&](const std::vector<std::size_t>& ws, std::size_t de, std::size_t ate) {
    if (de >= ate) return;
    if (!nome.empty()) espaco(nome);
    escrever(nome, p, ws, de, ate);
  };
  for (std::size_t c : l.acima) mais(ls[c].palavras, 0, ls[c].palavras.size());
  mais(palavras, l.registro.registro + 1, std::min(l.registro.valor, palavras.size()));
  for (std::size_t c : l.abaixo) mais(ls[c].palavras, 0, ls[c].palavras.size());
  out += nome;
}

// A line of the column as the other pages' reading needs it.
LinhaDaBorda borda(const Pagina& p, const LinhaDaColuna& l) {
  const std::vector<std::size_t>& palavras = l.linha->palavras;
  LinhaDaBorda b;
  b.topo = l.topo;
  b.base = l.base;
  escrever(b.texto, p, palavras, 0, palavras.size());
  b.celula = true;
  b.x0 = 1e300;
  b.x1 = -1e300;
  for (std::size_t w : palavras) {
    const bool peca = p.tipos[w] == Tipo::Registro || p.tipos[w] == Tipo::Parcial || p.tipos[w] == Tipo::Valor;
    b.palavras.push_back(p.origem[w]);
    b.celula = b.celula && (peca || p.tipos[w] == Tipo::Nome);
    b.peca = b.peca || peca;
    b.x0 = std::min(b.x0, p.caixas[w].x0);
    b.x1 = std::max(b.x1, p.caixas[w].x1);
  }
  return b;
}

// Whether a record's amount may go on on another page: missing, cut short, or of one decimal.
bool valor_em_aberto(const Pagina& p, const LinhaDaColuna& l) {
  return l.sem_valor_sozinha || l.a_parte == A_PARTE_INCOMPLETO ||
         (l.a_parte == 0 && (l.valor.empty() ? incompleto(p, l) : decimais(l.valor) == 1));
}

// Whether a line holds a record: a row, or a registration and a name whose amount is nowhere near.
bool de_registro(const LinhaDaColuna& l) { return l.papel == Papel::Registro || l.sem_valor_sozinha; }

// What the column tells the reading of the document's other pages (see Medida): the lines above
// its first row (while no column before it had rows), its last row and the lines below it.
void medir(Medida& m, const Pagina& p, const std::vector<LinhaDaColuna>& ls, double altura, const auto& continua) {
  if (m.altura <= 0) m.altura = altura;
  std::size_t f = 0;
  while (f < ls.size() && !de_registro(ls[f])) ++f;
  if (!m.tem_registro) {
    for (std::size_t i = 0; i < f; ++i) {
      LinhaDaBorda b = borda(p, ls[i]);
      m.cabecalho.emplace_back(ls[i].centro(), b.texto);
      m.acima_da_primeira.push_back(std::move(b));
    }
    if (f < ls.size()) {
      const LinhaDaColuna& l = ls[f];
      m.primeira.registro_x1 = p.caixas[l.palavras[l.registro.registro]].x1;
      m.primeira.valor_x0 = l.valor_x0;
      m.primeira.valor_x1 = l.sem_valor ? std::max(l.valor_x0, p.caixas[l.palavras.back()].x1)
                                        : p.caixas[l.palavras[l.registro.valor]].x1;
      m.primeira.acima = l.acima.size();
      m.primeira.abaixo = l.abaixo.size();
      m.primeira.primeira_linha = l.acima.empty() ? l.topo : ls[l.acima.front()].topo;
      m.primeira.incompleta = valor_em_aberto(p, l);
      m.tem_registro = true;
    }
  }
  std::size_t u = ls.size();
  for (std::size_t i = ls.size(); i-- > 0;)
    if (de_registro(ls[i])) {
      u = i;
      break;
    }
  if (u == ls.size()) return;
  const LinhaDaColuna& l = ls[u];
  Medida::Ultima& x = m.ultima;
  const std::size_t fim = l.abaixo.empty() ? u : l.abaixo.back();
  x.continua = continua(fim);
  x.sem_valor = l.sem_valor;
  x.incompleta = valor_em_aberto(p, l);
  x.acima = l.acima.size();
  x.abaixo = l.abaixo.size();
  x.ultima_linha = ls[fim].topo;
  double centro_do_valor = l.centro();
  for (const auto& [centro, texto] : l.pecas) centro_do_valor = std::max(centro_do_valor, centro);
  x.linha_do_valor = centro_do_valor - (l.base - l.topo) / 2;
  x.registro = p.origem[l.palavras[l.registro.registro]];
  x.registro_x0 = p.caixas[l.palavras[l.registro.registro]].x0;
  x.registro_x1 = p.caixas[l.palavras[l.registro.registro]].x1;
  x.valor_x0 = l.sem_valor ? -1 : l.valor_x0;
  x.valor_x1 = l.sem_valor ? -1 : p.caixas[l.palavras[l.registro.valor]].x1;
  m.abaixo_da_ultima.clear();
  for (std::size_t i = fim + 1; i < ls.size(); ++i)
    if (!ls[i].juntada) m.abaixo_da_ultima.push_back(borda(p, ls[i]));
}

}  // namespace

Alinhamento alinhamento_de(int sobe, int desce, int ambos) {
  if (ambos > 0 || (sobe > 0 && desce > 0 && sobe < 2 * desce && desce < 2 * sobe)) return Alinhamento::Meio;
  if (sobe > 0 && sobe >= 2 * desce) return Alinhamento::Topo;
  if (desce > 0 && desce >= 2 * sobe) return Alinhamento::Base;
  return Alinhamento::Incerto;
}

void ler_coluna(std::string& out, const Pagina& p, const std::vector<const Linha*>& linhas) {
  std::vector<LinhaDaColuna> ls;
  const double altura = papeis(p, ls, linhas);
  juntar_valores(p, ls, altura);
  for (LinhaDaColuna& l : ls)
    if (l.sem_valor && l.papel == Papel::Registro && l.valor_x0 > 1e299) l.valor_x0 = p.caixas[l.palavras.back()].x1;

  // The rhythm: the gap between rows of one line each. A name's next line stands no farther
  // from the line before it in its cell; a heading or a page header above a row stands farther.
  auto folga = [&](std::size_t de, std::size_t ate) { return ls[ate].topo - ls[de].base; };
  std::vector<double> ritmo;
  // Rows set tighter than their font's box overlap a little: they touch, a rhythm of nothing (a
  // negative one would read as none measured, and let a page header join the row below it).
  for (std::size_t i = 0; i + 1 < ls.size(); ++i)
    if (ls[i].papel == Papel::Registro && ls[i + 1].papel == Papel::Registro)
      ritmo.push_back(std::max(0.0, folga(i, i + 1)));
  Medida* medida = p.medida;
  if (medida) medida->ritmos.insert(medida->ritmos.end(), ritmo.begin(), ritmo.end());
  // A page with no rows of one line side by side takes the rhythm the document's other pages show.
  double ritmo_medio = p.contexto.ritmo;
  if (!ritmo.empty()) {
    std::nth_element(ritmo.begin(), ritmo.begin() + static_cast<std::ptrdiff_t>(ritmo.size() / 2), ritmo.end());
    ritmo_medio = ritmo[ritmo.size() / 2];
  }
  double perto = MESMA_CELULA * altura;
  if (ritmo_medio >= 0) perto = std::min(perto, ritmo_medio + IGUAIS * altura);
  // The pitch of a cell's lines: the least distance from a row's line to a name line next to it
  // (a registration set between two halves of a name stands half a pitch from each: not
  // counted). A heading stands farther from the row below it than the lines of a cell.
  double passo = 1e300;
  for (std::size_t i = 0; i + 1 < ls.size(); ++i)
    if ((ls[i].papel == Papel::Continuacao && ls[i + 1].papel == Papel::Registro) ||
        (ls[i].papel == Papel::Registro && ls[i + 1].papel == Papel::Continuacao)) {
      const double d = ls[i + 1].centro() - ls[i].centro();
      if (d >= MEIO_PASSO * altura) passo = std::min(passo, d);
    }
  if (medida && passo < 1e299 && (medida->passo < 0 || passo < medida->passo)) medida->passo = passo;
  if (passo > 1e299 && p.contexto.passo >= 0) passo = p.contexto.passo;
  auto pode = [&](std::size_t c, std::size_t r, std::size_t vizinha) {
    const std::size_t de = std::min(c, vizinha), ate = std::max(c, vizinha);
    return !ls[c].solta && folga(de, ate) <= perto && ls[ate].centro() - ls[de].centro() <= passo + IGUAIS * altura &&
           cabe_no_nome(p, ls[c], ls[r], altura);
  };

  // Each run of name lines between two rows (or before the first, after the last).
  std::vector<std::pair<std::size_t, std::size_t>> corridas;
  for (std::size_t i = 0; i < ls.size();) {
    if (ls[i].papel != Papel::Continuacao) {
      ++i;
      continue;
    }
    std::size_t fim = i;
    while (fim < ls.size() && ls[fim].papel == Papel::Continuacao) ++fim;
    corridas.emplace_back(i, fim);
    i = fim;
  }

  // How many lines of the run `de`..`ate` may go up to the row above: the places of its widest
  // gaps (one when the gaps tell, several when they are alike).
  auto divisao = [&](std::size_t de, std::size_t ate) {
    const std::size_t n = ate - de;
    double maior = -1e300;
    for (std::size_t s = 0; s <= n; ++s) maior = std::max(maior, folga(de + s - 1, de + s));
    std::vector<std::size_t> empatadas;
    for (std::size_t s = 0; s <= n; ++s)
      if (folga(de + s - 1, de + s) >= maior - IGUAIS * altura) empatadas.push_back(s);
    return empatadas;
  };

  // The alignment the column shows: lines that go up to a row (name lines that fit right below
  // the last row, runs between rows that a clear gap gives upwards) say it is not bottom-aligned;
  // lines that go down say it is not top-aligned; both, middle. A heading above a group reads as
  // a line going down: where the lines going one way are at least twice the others, the others
  // are taken for such headings.
  std::size_t primeira = ls.size(), ultima = ls.size();
  for (std::size_t i = 0; i < ls.size(); ++i)
    if (ls[i].papel == Papel::Registro) {
      if (primeira == ls.size()) primeira = i;
      ultima = i;
    }
  // A line whose name ends at a hyphen or at a particle ("DA", "DE") goes on in the next line of
  // its cell.
  auto continua = [&](std::size_t i) {
    const LinhaDaColuna& l = ls[i];
    std::size_t ultima_palavra = l.palavras.size();
    if (l.papel == Papel::Registro) {
      if (l.registro.valor <= l.registro.registro + 1) return false;
      ultima_palavra = std::min(l.registro.valor, l.palavras.size());
    }
    if (ultima_palavra == 0) return false;
    const std::string& t = p.palavras[l.palavras[ultima_palavra - 1]].texto;
    if (t.size() >= 2 && t.back() == '-' && t[t.size() - 2] != '-') return true;
    std::string upper;
    for (char c : t) upper.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
    for (std::string_view particula : {"DA", "DE", "DO", "DAS", "DOS", "E", "DI", "DU", "D'"})
      if (upper == particula) return true;
    return false;
  };
  int sobe = 0, desce = 0, ambos = 0;
  for (const auto& [de, ate] : corridas) {
    if (de == 0 || ate == ls.size() || ls[de - 1].papel != Papel::Registro || ls[ate].papel != Papel::Registro) continue;
    if (continua(de - 1)) ++sobe;
    if (continua(ate - 1)) ++desce;
  }
  // A registration set half a line from a name line stands between two halves of a name.
  bool entre_metades = false;
  for (std::size_t i = 0; i + 1 < ls.size(); ++i)
    if ((ls[i].papel == Papel::Registro) != (ls[i + 1].papel == Papel::Registro) &&
        (ls[i].papel == Papel::Continuacao || ls[i + 1].papel == Papel::Continuacao) &&
        ls[i + 1].centro() - ls[i].centro() < MEIO_PASSO * altura)
      entre_metades = true;
  if (primeira < ls.size() && primeira > 0 && ls[primeira - 1].papel == Papel::Continuacao &&
      pode(primeira - 1, primeira, primeira))
    ++desce;
  if (ultima < ls.size() && ultima + 1 < ls.size() && ls[ultima + 1].papel == Papel::Continuacao &&
      pode(ultima + 1, ultima, ultima))
    ++sobe;
  for (const auto& [de, ate] : corridas) {
    if (de == 0 || ate == ls.size() || ls[de - 1].papel != Papel::Registro || ls[ate].papel != Papel::Registro) continue;
    const std::vector<std::size_t> empatadas = divisao(de, ate);
    if (empatadas.size() != 1) continue;
    const std::size_t s = empatadas.front();
    if (s > 0 && s < ate - de) ++ambos;
    else if (s > 0) ++sobe;
    else ++desce;
  }
  if (entre_metades) ++ambos;
  if (medida) {
    medida->sobe += sobe;
    medida->desce += desce;
    medida->ambos += ambos;
  }
  Alinhamento alinhamento = alinhamento_de(sobe, desce, ambos);
  if (alinhamento == Alinhamento::Incerto) alinhamento = p.contexto.alinhamento;

  for (const auto& [de, ate] : corridas) {
    const bool tem_acima = de > 0 && ls[de - 1].papel == Papel::Registro;
    const bool tem_abaixo = ate < ls.size() && ls[ate].papel == Papel::Registro;
    if (!tem_acima && !tem_abaixo) continue;
    const std::size_t n = ate - de;
    std::size_t sobem = 0;
    std::size_t descem_ate = n;  // lines from here on may go down
    if (tem_acima && tem_abaixo) {
      const std::vector<std::size_t> empatadas = divisao(de, ate);
      if (alinhamento == Alinhamento::Topo) {
        // Lines above a top-aligned row are never its own.
        sobem = empatadas.back();
        descem_ate = n;
      } else if (alinhamento == Alinhamento::Base) {
        sobem = 0;
        descem_ate = empatadas.front();
      } else if (empatadas.size() == 1) {
        sobem = descem_ate = empatadas.front();
      } else if (alinhamento == Alinhamento::Meio) {
        // A middle-aligned cell has as many lines below its row as above it.
        const double simetria = static_cast<double>(std::min(n, ls[de - 1].acima.size()));
        sobem = descem_ate = *std::min_element(empatadas.begin(), empatadas.end(), [&](std::size_t a, std::size_t b) {
          return std::abs(static_cast<double>(a) - simetria) < std::abs(static_cast<double>(b) - simetria);
        });
      } else {
        // Nothing tells whose the lines are: each row keeps its own line's name.
        sobem = 0;
        descem_ate = n;
      }
    } else if (tem_acima) {
      sobem = alinhamento == Alinhamento::Topo || alinhamento == Alinhamento::Meio ? n : 0;
    } else {
      descem_ate = alinhamento == Alinhamento::Base || alinhamento == Alinhamento::Meio ? 0 : n;
    }
    // A line that held a piece of a row's amount is that row's, and so are the lines between.
    for (std::size_t k = 0; k < n; ++k) {
      if (tem_acima && ls[de + k].dono == ls[de - 1].linha) sobem = std::max(sobem, k + 1);
      if (tem_abaixo && ls[de + k].dono == ls[ate].linha) descem_ate = std::min(descem_ate, k);
    }
    descem_ate = std::max(descem_ate, sobem);
    // A name that goes on keeps its next line, whatever else was decided.
    if (tem_acima && sobem == 0 && descem_ate > 0 && continua(de - 1)) sobem = 1;
    if (tem_abaixo && descem_ate == n && sobem < n && continua(ate - 1)) descem_ate = n - 1;
    const std::size_t r_acima = de - 1;
    for (std::size_t k = 0; k < sobem; ++k) {
      std::size_t c = de + k;
      if (!pode(c, r_acima, c - 1)) break;
      ls[r_acima].abaixo.push_back(c);
      ls[c].juntada = true;
    }
    std::vector<std::size_t> descem;
    for (std::size_t k = n; k > descem_ate; --k) {
      std::size_t c = de + k - 1;
      if (!pode(c, ate, c + 1)) break;
      descem.push_back(c);
      ls[c].juntada = true;
    }
    if (tem_abaixo) ls[ate].acima.assign(descem.rbegin(), descem.rend());
  }

  // Lines above the first row that the alignment gave to nobody: they join it when they lie inside
  // its row (a cell's pitch from it and nearer than rows stand to each other, which the rhythm
  // tells) and it has as many lines below as they are (a middle-aligned cell); a page header or a
  // column label stands a row's gap away or more.
  if (primeira < ls.size() && ls[primeira].acima.empty() && ritmo_medio >= 0 && passo < 1e299) {
    std::vector<std::size_t> descem;
    for (std::size_t c = primeira; c > 0 && descem.size() < ls[primeira].abaixo.size();) {
      --c;
      const std::size_t abaixo = descem.empty() ? primeira : descem.back();
      if (ls[c].papel != Papel::Continuacao || ls[c].juntada || !pode(c, primeira, abaixo) ||
          std::abs(ls[abaixo].centro() - ls[c].centro() - passo) > IGUAIS * altura ||
          folga(c, abaixo) > ritmo_medio - IGUAIS * altura)
        break;
      descem.push_back(c);
    }
    for (std::size_t c : descem) ls[c].juntada = true;
    ls[primeira].acima.assign(descem.rbegin(), descem.rend());
  }
  if (medida) medir(*medida, p, ls, altura, continua);

  // A row whose amount the next page may go on in, where it could not be joined, is set apart.
  for (LinhaDaColuna& l : ls)
    if (l.papel == Papel::Registro && !l.a_parte && !l.tomou_movida && p.palavras[l.palavras[l.registro.registro]].incerta) {
      l.a_parte = A_PARTE_AMBIGUO;
      if (l.pecas.empty() && !l.sem_valor) l.pecas.emplace_back(l.centro(), p.palavras[l.palavras[l.registro.valor]].texto);
    }
  for (const LinhaDaColuna& l : ls) {
    if (l.juntada) continue;
    if (!out.empty()) out.push_back('\n');
    const auto& palavras = l.palavras;
    if (l.papel != Papel::Registro) {
      escrever(out, p, palavras, 0, palavras.size());
      continue;
    }
    if (l.a_parte) {
      out.push_back(MARCA_A_PARTE);
      out.push_back(l.a_parte);
      out.push_back('\t');
      out += p.palavras[palavras[l.registro.registro]].texto;
      out.push_back('\t');
      escrever_nome(out, p, ls, l);
      for (const auto& [centro, texto] : l.pecas) out += "\t" + texto;
      continue;
    }
    // The row with its name whole: the fragments above, its own, those below, in printed order;
    // then its amount, joined from its pieces when its cell wrapped it.
    escrever(out, p, palavras, 0, l.registro.registro + 1);
    out.push_back(' ');
    escrever_nome(out, p, ls, l);
    out.push_back(' ');
    if (!l.valor.empty()) {
      out += l.valor;
      if (tem(l, l.registro.valor + 1)) {
        out.push_back(' ');
        escrever(out, p, palavras, l.registro.valor + 1, palavras.size());
      }
    } else {
      escrever(out, p, palavras, l.registro.valor, palavras.size());
    }
  }
}

}  // namespace folha
