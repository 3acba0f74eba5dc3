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

#include "importers/folha_pagina.h"

namespace folha {

namespace {

// How far, as a part of the line height, a name's next line may stand out of the space between
// its row's registration and amount, and an amount's next piece out of the amount column.
constexpr double FOLGA = 0.5;
// With no rhythm to measure, the next line of a wrapped name lies at most this many line
// heights from the line before it in its cell; farther away it is other text.
constexpr double MESMA_CELULA = 2.0;
// Two gaps or distances this close, as a part of the line height, are alike.
constexpr double IGUAIS = 0.2;
// A piece of an amount lies at most this many line heights from its row's line.
constexpr double PERTO_DO_VALOR = 1.6;

enum class Papel { Registro, Continuacao, Outra };
enum class Alinhamento { Topo, Meio, Base, Incerto };

struct LinhaDaColuna {
  const Linha* linha = nullptr;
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
  double centro() const { return (topo + base) / 2; }
};

bool tem(const LinhaDaColuna& l, std::size_t palavra) { return palavra < l.linha->palavras.size(); }

// Whether line `c` can hold the next words of row `r`'s name.
bool cabe_no_nome(const Pagina& p, const LinhaDaColuna& c, const LinhaDaColuna& r, double altura) {
  const auto& palavras = r.linha->palavras;
  double de = p.caixas[palavras[r.registro.registro]].x1 - FOLGA * altura;
  double ate = r.valor_x0 + FOLGA * altura;
  for (std::size_t i : c.linha->palavras)
    if (p.caixas[i].x0 < de || p.caixas[i].x1 > ate) return false;
  return true;
}

// A line of nothing but digits, amounts and their pieces and signs: what an amount's cell
// holds when it wraps.
bool so_valores(const Pagina& p, const LinhaDaColuna& l) {
  bool algum = false;
  for (std::size_t i : l.linha->palavras) {
    Tipo t = p.tipos[i];
    if (t == Tipo::Registro || t == Tipo::Parcial || t == Tipo::Valor) algum = true;
    else if (t != Tipo::Sinal && t != Tipo::Moeda) return false;
  }
  return algum;
}

// Whether the row's amount may go on in another piece: missing, cut short, or of one decimal. An
// amount of two decimals is whole and is never extended.
bool incompleto(const Pagina& p, const LinhaDaColuna& r) {
  if (r.sem_valor) return true;
  std::size_t w = r.linha->palavras[r.registro.valor];
  return p.tipos[w] == Tipo::Parcial || decimais(p.palavras[w].texto) == 1;
}

// Pieces of amounts standing under (or over) their row's amount in the amount column are joined
// to it in printed order, when only that row can own them and the joined text is an amount;
// otherwise the row is set apart. The pieces' lines are taken out of the column.
void juntar_valores(const Pagina& p, std::vector<LinhaDaColuna>& ls, double altura) {
  double de = 1e300, ate = -1e300;
  for (const LinhaDaColuna& l : ls) {
    if (l.papel != Papel::Registro || l.sem_valor) continue;
    const Caixa& c = p.caixas[l.linha->palavras[l.registro.valor]];
    de = std::min(de, c.x0);
    ate = std::max(ate, c.x1);
  }
  if (de > ate) return;
  const double folga = FOLGA * altura;
  for (std::size_t f = 0; f < ls.size(); ++f) {
    LinhaDaColuna& peca = ls[f];
    if (peca.papel == Papel::Registro || !so_valores(p, peca)) continue;
    bool na_coluna = true;
    for (std::size_t i : peca.linha->palavras)
      na_coluna = na_coluna && p.caixas[i].x1 >= de - folga && p.caixas[i].x0 <= ate + folga;
    if (!na_coluna) continue;
    // The nearest rows that may take it. An amount printed whole on its row's line begins there,
    // so its cell goes on below it; a piece that begins with the comma ends its cell.
    auto pode_ter = [&](const LinhaDaColuna& r) {
      if (r.papel != Papel::Registro || !incompleto(p, r)) return false;
      if (r.sem_valor) return true;
      const std::string& proprio = p.palavras[r.linha->palavras[r.registro.valor]].texto;
      return proprio.front() == ',' ? peca.centro() < r.centro() : peca.centro() > r.centro();
    };
    double melhor = PERTO_DO_VALOR * altura;
    for (const LinhaDaColuna& r : ls)
      if (pode_ter(r)) melhor = std::min(melhor, std::abs(r.centro() - peca.centro()));
    std::vector<std::size_t> donos;
    for (std::size_t r = 0; r < ls.size(); ++r)
      if (pode_ter(ls[r]) && std::abs(ls[r].centro() - peca.centro()) <= melhor + IGUAIS * altura) donos.push_back(r);
    if (donos.empty()) continue;
    std::string texto;
    for (std::size_t i : peca.linha->palavras) texto += p.palavras[i].texto;
    for (std::size_t r : donos) {
      ls[r].pecas.emplace_back(peca.centro(), texto);
      if (donos.size() > 1) ls[r].a_parte = A_PARTE_AMBIGUO;
      if (ls[r].sem_valor) ls[r].valor_x0 = std::min(ls[r].valor_x0, p.caixas[peca.linha->palavras.front()].x0);
    }
    peca.juntada = true;
  }
  for (LinhaDaColuna& r : ls) {
    if (r.papel != Papel::Registro || !incompleto(p, r)) continue;
    if (r.pecas.empty() || (r.sem_valor && r.pecas.size() == 1 && p.tipos[r.linha->palavras.back()] == Tipo::Registro &&
                            r.registro.valor + 1 == r.linha->palavras.size())) {
      r.pecas.clear();
      if (r.sem_valor) r.papel = Papel::Outra;  // no amount near: a line like any other
      else if (p.tipos[r.linha->palavras[r.registro.valor]] == Tipo::Parcial) r.a_parte = A_PARTE_INCOMPLETO;
      if (!r.sem_valor && r.a_parte) r.pecas.emplace_back(r.centro(), p.palavras[r.linha->palavras[r.registro.valor]].texto);
      continue;
    }
    if (!r.sem_valor) r.pecas.emplace_back(r.centro(), p.palavras[r.linha->palavras[r.registro.valor]].texto);
    std::stable_sort(r.pecas.begin(), r.pecas.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string junto;
    for (const auto& [centro, texto] : r.pecas) junto += texto;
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
    l.topo = p.caixas[linha->palavras.front()].y0;
    l.base = p.caixas[linha->palavras.front()].y1;
    bool so_nomes = true;
    for (std::size_t i : linha->palavras) {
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
  const auto& palavras = l.linha->palavras;
  std::string nome;
  auto mais = [&](const std::vector<std::size_t>& ws, std::size_t de, std::size_t ate) {
    if (de >= ate) return;
    if (!nome.empty()) espaco(nome);
    escrever(nome, p, ws, de, ate);
  };
  for (std::size_t c : l.acima) mais(ls[c].linha->palavras, 0, ls[c].linha->palavras.size());
  mais(palavras, l.registro.registro + 1, std::min(l.registro.valor, palavras.size()));
  for (std::size_t c : l.abaixo) mais(ls[c].linha->palavras, 0, ls[c].linha->palavras.size());
  out += nome;
}

}  // namespace

void ler_coluna(std::string& out, const Pagina& p, const std::vector<const Linha*>& linhas) {
  std::vector<LinhaDaColuna> ls;
  const double altura = papeis(p, ls, linhas);
  juntar_valores(p, ls, altura);
  for (LinhaDaColuna& l : ls)
    if (l.sem_valor && l.papel == Papel::Registro && l.valor_x0 > 1e299) l.valor_x0 = p.caixas[l.linha->palavras.back()].x1;

  // The rhythm: the gap between rows of one line each. A name's next line stands no farther
  // from the line before it in its cell; a heading or a page header above a row stands farther.
  auto folga = [&](std::size_t de, std::size_t ate) { return ls[ate].topo - ls[de].base; };
  std::vector<double> ritmo;
  for (std::size_t i = 0; i + 1 < ls.size(); ++i)
    if (ls[i].papel == Papel::Registro && ls[i + 1].papel == Papel::Registro) ritmo.push_back(folga(i, i + 1));
  double perto = MESMA_CELULA * altura;
  if (!ritmo.empty()) {
    std::nth_element(ritmo.begin(), ritmo.begin() + static_cast<std::ptrdiff_t>(ritmo.size() / 2), ritmo.end());
    perto = std::min(perto, std::max(0.0, ritmo[ritmo.size() / 2]) + IGUAIS * altura);
  }
  auto pode = [&](std::size_t c, std::size_t r, std::size_t vizinha) {
    return folga(std::min(c, vizinha), std::max(c, vizinha)) <= perto && cabe_no_nome(p, ls[c], ls[r], altura);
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
  int sobe = 0, desce = 0, ambos = 0;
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
  Alinhamento alinhamento = Alinhamento::Incerto;
  if (ambos > 0 || (sobe > 0 && desce > 0 && sobe < 2 * desce && desce < 2 * sobe)) alinhamento = Alinhamento::Meio;
  else if (sobe > 0 && sobe >= 2 * desce) alinhamento = Alinhamento::Topo;
  else if (desce > 0 && desce >= 2 * sobe) alinhamento = Alinhamento::Base;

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

  for (const LinhaDaColuna& l : ls) {
    if (l.juntada) continue;
    if (!out.empty()) out.push_back('\n');
    const auto& palavras = l.linha->palavras;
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
