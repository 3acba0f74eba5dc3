#pragma once
// The page as the reading rebuilds it from its words (folha_linhas.cpp), shared with the reading
// of one column of records, whose cells may wrap (folha_celulas.cpp). Only the reading program
// and the fuzz target use it.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "importers/folha_palavras.h"
#include "importers/folha_pdf.h"

namespace folha {

/// A word's box in the frame of its own text: x along the line, y from one line to the next.
struct Caixa {
  double x0, y0, x1, y1;
  double altura() const { return y1 - y0; }
  double centro() const { return (y0 + y1) / 2; }
};

/// How far, as a part of the line height, a name's next line may stand out of the space between
/// its row's registration and amount, and an amount's next piece out of the amount column.
inline constexpr double FOLGA = 0.5;
/// With no rhythm to measure, the next line of a wrapped name lies at most this many line heights
/// from the line before it in its cell; farther away it is other text.
inline constexpr double MESMA_CELULA = 2.0;
/// Two gaps, distances or positions this close, as a part of the line height, are alike.
inline constexpr double IGUAIS = 0.2;

/// How a table sets a cell's lines in a row taller than they are.
enum class Alinhamento { Topo, Meio, Base, Incerto };

/// What the document's other pages tell a page's reading: the table's measures, for a page that
/// has none of its own to measure (one or two rows, or every name wrapped). Below 0: unknown.
struct Contexto {
  double ritmo = -1;  // the gap between rows of one line each
  double passo = -1;  // the distance from one line of a cell to the next
  Alinhamento alinhamento = Alinhamento::Incerto;
};

/// A line at a page's edge, as the reading of the other pages needs it.
struct LinhaDaBorda {
  std::vector<std::size_t> palavras;  // positions in the words the page's reading was given
  double topo = 0, base = 0;
  std::string texto;
  bool celula = false;  // nothing but name words and pieces of an amount
  bool peca = false;    // a piece of an amount among them
  double x0 = 0, x1 = 0;
};

/// What the reading of one page measured, for the others: the table's rhythm, pitch and the
/// alignment its wrapped cells showed, the lines above its first row and its last row.
struct Medida {
  double altura = 0;           // the lines' height
  std::vector<double> ritmos;  // gaps between rows of one line each
  double passo = -1;           // the least distance between a cell's lines, below 0 if none
  int sobe = 0, desce = 0, ambos = 0;  // wrapped lines seen going up, down, both ways
  bool de_pe = true;           // every word upright: the page's edges can be joined
  // Every line above the page's first row (every line of a page without rows), also in detail.
  std::vector<std::pair<double, std::string>> cabecalho;  // centre and text
  std::vector<LinhaDaBorda> acima_da_primeira;
  bool tem_registro = false;
  // The first row of the first column of rows: its columns and the name lines joined below it.
  struct Primeira {
    double registro_x1 = 0, valor_x0 = 0, valor_x1 = 0;
    std::size_t acima = 0, abaixo = 0;  // the name's lines joined above and below its line
    double primeira_linha = 0;          // the top of the highest line of its cell
    bool incompleta = false;            // its amount missing, cut short or of one decimal
  } primeira;
  // The last row of the last column of rows, as read: its cell's lines and extents.
  struct Ultima {
    bool continua = false;    // its name ends at a hyphen or a particle
    bool incompleta = false;  // its amount missing, cut short or of one decimal
    bool sem_valor = false;   // no amount on its own line
    std::size_t acima = 0, abaixo = 0;  // the name's lines joined above and below its line
    double ultima_linha = 0;  // the top of the lowest line of its cell
    double linha_do_valor = 0;  // the top of the lowest line of its amount
    double registro_x0 = 0, registro_x1 = 0, valor_x0 = 0, valor_x1 = 0;
    std::size_t registro = 0;  // its registration's position in the words given to the reading
  } ultima;
  // The lines below the last row's cell that joined no row, top to bottom.
  std::vector<LinhaDaBorda> abaixo_da_ultima;
};

/// The alignment that wrapped lines seen going up, down and both ways tell: a heading above a
/// group reads as a line going down, so where the lines going one way are at least twice the
/// others, the others are taken for such headings.
Alinhamento alinhamento_de(int sobe, int desce, int ambos);

/// The page's words as the reading sees them.
struct Pagina {
  std::vector<Palavra> palavras;
  std::vector<Caixa> caixas;
  std::vector<Tipo> tipos;
  std::vector<std::size_t> origem;  // each word's position in the words given to the reading
  Contexto contexto;
  Medida* medida = nullptr;  // filled in by the reading when given
};

/// One page read: its words (as given), its text and what it measured.
struct PaginaLida {
  std::vector<Palavra> palavras;
  std::string texto;
  Medida medida;
};

/// Reads a page's words as linhas_impressas does, with what the other pages tell.
PaginaLida ler_pagina(std::vector<Palavra> palavras, const Contexto& contexto = {});

/// The pages read again with what they tell one another: a page without a rhythm of its own
/// borrows the document's, and a row broken over a page (its name, or name and amount, going on
/// above the next page's first row) stays one person; a tail whose owner is not certain stays
/// on its own line. Pages are given in order, each read by ler_pagina.
void costurar(std::vector<PaginaLida>& paginas);

/// Words whose vertical extents agree.
struct Linha {
  // The extent of the word that began the line. Kept fixed, so a line never drifts down the
  // page through a chain of words each a little lower than the one before.
  double topo, base, centro;
  std::vector<std::size_t> palavras;  // left to right
};

/// A record on a line: a registration, nothing but name words (and a currency sign or a
/// minus), then an amount, whole or cut short (positions in the line's words).
struct Registro {
  std::size_t registro, valor;
};

std::vector<Registro> registros(const Pagina& p, const std::vector<std::size_t>& palavras);

/// Appends the words `de` to `ate` (exclusive) of a line, with a space wherever they do not touch.
void escrever(std::string& out, const Pagina& p, const std::vector<std::size_t>& palavras, std::size_t de,
              std::size_t ate);

/// Appends one column's lines, top to bottom, to `out` (a line feed before each but the first
/// of the text): each record with its name whole from the lines of its cell and its amount whole
/// when the cell wrapped it; a record whose amount is not certain as a line set apart
/// (MARCA_A_PARTE).
/// With the page's contexto where it measures nothing itself; fills in the page's medida.
void ler_coluna(std::string& out, const Pagina& p, const std::vector<const Linha*>& linhas);

}  // namespace folha
