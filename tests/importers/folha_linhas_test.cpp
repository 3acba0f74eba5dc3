// Printed lines rebuilt from word boxes: which words share a line, in what order lines and words
// come, and where a space goes.
#include <gtest/gtest.h>

#include <limits>

#include "importers/folha_pdf.h"

namespace {

using folha::linhas_impressas;
using folha::Palavra;

// A word of `altura` points whose box begins at (x, topo), `largura` wide.
Palavra w(std::string texto, double x, double topo, double altura = 7.4, double largura = 20, int rotacao = 0) {
  return {std::move(texto), x, topo, x + largura, topo + altura, rotacao};
}

TEST(PrintedLines, WordsShareALineWhenTheirExtentsAgree) {
  struct Case {
    const char* what;
    std::vector<Palavra> words;
    std::string text;
  };
  const Case cases[] = {
      {"nothing on the page", {}, ""},
      {"drawn right to left and bottom up",
       {w("3,00", 300, 32), w("CARLOS", 80, 32), w("0015", 40, 32), w("1,00", 300, 22), w("ANA", 80, 22),
        w("0014", 40, 22)},
       "0014 ANA 1,00\n0015 CARLOS 3,00"},
      // 12-point name, 8-point registration and amount on one baseline (boxes as poppler gives).
      {"font sizes mixed on one baseline",
       {w("0012", 40, 16.3, 7.4), w("JOSE", 80, 13.4, 11.1), w("SILVA", 120, 13.4, 11.1), w("1,00", 300, 16.3, 7.4),
        w("0013", 40, 26.3, 7.4), w("ANA", 80, 26.3, 7.4), w("2,00", 300, 26.3, 7.4)},
       "0012 JOSE SILVA 1,00\n0013 ANA 2,00"},
      // Leading barely above the font's height: the boxes of adjacent lines share a sliver.
      {"tight leading", {w("A", 40, 0, 10), w("B", 40, 9.5, 10), w("C", 40, 19, 10)}, "A\nB\nC"},
      // Each word 40% of its height lower than the one before: a chain that never breaks if
      // words joined whatever word they were nearest; each line keeps the extent it began with.
      {"a staircase does not drift into one line",
       {w("a", 40, 0, 10), w("b", 80, 4, 10), w("c", 120, 8, 10), w("d", 160, 12, 10), w("e", 200, 16, 10)},
       "a b\nc d\ne"},
      // A word between two lines goes with the one whose extent it shares more than half of,
      // and stands alone when it shares that much with neither.
      {"nearer the line below", {w("UM", 40, 0, 10), w("DOIS", 40, 12, 10), w("x", 80, 7.5, 10)}, "UM\nDOIS x"},
      {"nearer the line above", {w("UM", 40, 0, 10), w("DOIS", 40, 12, 10), w("x", 80, 3, 10)}, "UM x\nDOIS"},
      {"halfway", {w("UM", 40, 0, 10), w("DOIS", 40, 12, 10), w("x", 80, 6, 10)}, "UM\nx\nDOIS"},
      {"boxes without height on one baseline", {w("b", 80, 5, 0), w("a", 40, 5, 0), w("c", 40, 9, 0)}, "a b\nc"},
      // A font change inside one printed amount splits it into words that touch.
      {"touching words are one printed word",
       {w("56", 71.1, 0, 7.4, 9), w("1.234,", 40, 0, 7.4, 31.1), w("JOSE", 100, 0)},
       "1.234,56 JOSE"},
      {"a narrow gap is still a space", {w("A", 40, 0, 10, 10), w("B", 51.5, 0, 10, 10)}, "A B"},
      {"empty words are no words", {w("", 10, 0), w("A", 40, 0), w("", 60, 40)}, "A"},
  };
  for (const Case& c : cases) EXPECT_EQ(linhas_impressas(c.words), c.text) << c.what;
}

TEST(PrintedLines, TurnedTextReadsAsUpright) {
  // Two lines of three words on an upright page, then the same page turned by quarter turns
  // clockwise, with the boxes where poppler puts them on the turned page (842 points high).
  std::vector<Palavra> upright = {w("0012", 40, 20), w("JOSE", 80, 20), w("1,00", 300, 20),
                                  w("0013", 40, 30), w("ANA", 80, 30), w("2,00", 300, 30)};
  auto turned = [&](int quarter) {
    std::vector<Palavra> out;
    for (const Palavra& p : upright) {
      Palavra q = p;
      q.rotacao = quarter;
      if (quarter == 1) q = {p.texto, 842 - p.y1, p.x0, 842 - p.y0, p.x1, 1};
      if (quarter == 2) q = {p.texto, 595 - p.x1, 842 - p.y1, 595 - p.x0, 842 - p.y0, 2};
      if (quarter == 3) q = {p.texto, p.y0, 595 - p.x1, p.y1, 595 - p.x0, 3};
      out.push_back(q);
    }
    return out;
  };
  for (int quarter = 0; quarter < 4; ++quarter)
    EXPECT_EQ(linhas_impressas(turned(quarter)), "0012 JOSE 1,00\n0013 ANA 2,00") << quarter;

  // A margin note running up the page comes after the body, which most words follow.
  std::vector<Palavra> page = upright;
  page.push_back({"NOTA", 10, 400, 17.4, 420, 3});
  page.push_back({"LATERAL", 10, 350, 17.4, 390, 3});
  EXPECT_EQ(linhas_impressas(page), "0012 JOSE 1,00\n0013 ANA 2,00\nNOTA LATERAL");
}

TEST(PrintedLines, CoordinatesThatAreNoNumbersBreakNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<Palavra> words = {w("A", 40, 0), {"B", nan, nan, nan, nan, 0}, {"C", -inf, inf, inf, -inf, 7},
                                w("D", 80, 0), {"E", 5, 9, 1, 1, -1}};
  std::string text = linhas_impressas(words);
  for (const char* word : {"A", "B", "C", "D", "E"}) EXPECT_NE(text.find(word), std::string::npos) << text;
}

}  // namespace
