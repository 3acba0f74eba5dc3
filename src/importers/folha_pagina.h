#pragma once
// The page as the reading rebuilds it from its words (folha_linhas.cpp), shared with the reading
// of one column of records, whose cells may wrap (folha_celulas.cpp). Only the reading program
// and the fuzz target use it.
#include <cstddef>
#include <string>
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

/// The page's words as the reading sees them.
struct Pagina {
  std::vector<Palavra> palavras;
  std::vector<Caixa> caixas;
  std::vector<Tipo> tipos;
};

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
void ler_coluna(std::string& out, const Pagina& p, const std::vector<const Linha*>& linhas);

}  // namespace folha
