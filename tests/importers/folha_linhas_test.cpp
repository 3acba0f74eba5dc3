// Printed lines rebuilt from word boxes: which words share a line, in what order lines and words
// come, and where a space goes.
#include <gtest/gtest.h>

#include <limits>
#include <tuple>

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

// Words as a report prints them: `text` split at its spaces, from `x`, its box `altura` high
// from `topo`, each character 4.4 points wide and a space between words.
void put(std::vector<Palavra>& page, const std::string& text, double x, double topo, double altura = 7.4) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    double width = 4.4 * static_cast<double>(word.size());
    page.push_back(w(word, x, topo, altura, width));
    x += width + 2.2;
    start = end + 1;
  }
}

// The same, ending at `right` (an amount in a right-aligned column).
void put_right(std::vector<Palavra>& page, const std::string& text, double right, double topo) {
  put(page, text, right - 4.4 * static_cast<double>(text.size()), topo);
}

TEST(PrintedLines, PeopleSideBySideAreReadColumnAfterColumn) {
  std::vector<Palavra> page;
  put(page, "EMPRESA EXEMPLO LTDA", 40, 20);
  put(page, "Resumo de Líquidos", 300, 20);
  put(page, "Matr. Nome Líquido", 40, 40);
  put(page, "Matr. Nome Líquido", 300, 40);
  const char* left[][3] = {{"0001", "ANA SOUZA", "1.000,00"}, {"0002", "BIA LIMA", "20,00"}, {"0003", "CAIO", "3,00"}};
  const char* right[][3] = {{"0004", "DINA D'ÁVILA", "4.000,00"}, {"0005", "EDU", "-5,00"}};
  for (int i = 0; i < 3; ++i) {
    put(page, left[i][0], 40, 52 + 10.0 * i);
    put(page, left[i][1], 70, 52 + 10.0 * i);
    put_right(page, left[i][2], 260, 52 + 10.0 * i);
    if (i < 2) {
      put(page, right[i][0], 300, 52 + 10.0 * i);
      put(page, right[i][1], 330, 52 + 10.0 * i);
      put_right(page, right[i][2], 520, 52 + 10.0 * i);
    }
  }
  // The total's label under the left column and its value under the right one: one line.
  put(page, "Total por Empresa =>", 40, 90);
  put_right(page, "5.018,00", 520, 90);
  EXPECT_EQ(linhas_impressas(page),
            "EMPRESA EXEMPLO LTDA Resumo de Líquidos\n"
            "Matr. Nome Líquido Matr. Nome Líquido\n"
            "0001 ANA SOUZA 1.000,00\n0002 BIA LIMA 20,00\n0003 CAIO 3,00\n"
            "0004 DINA D'ÁVILA 4.000,00\n0005 EDU -5,00\n"
            "Total por Empresa => 5.018,00");
}

TEST(PrintedLines, APageInTwoColumnsIsReadColumnAfterColumnWhateverItsBaselines) {
  // The right column begins lower and runs at a wider pitch, so its lines meet the left
  // column's at no baseline; a title across the page comes first, a note across it last.
  std::vector<Palavra> page;
  put(page, "FOLHA DE MARÇO DE DOIS MIL E VINTE E QUATRO DA EMPRESA EXEMPLO", 40, 20);
  for (int i = 0; i < 4; ++i) {
    double y = 50 + 12.0 * i;
    put(page, "000" + std::to_string(i + 1), 40, y);
    put(page, "PESSOA ESQUERDA", 70, y);
    put_right(page, std::to_string(i + 1) + ",00", 250, y);
  }
  for (int i = 0; i < 3; ++i) {
    double y = 55 + 15.0 * i;
    put(page, "001" + std::to_string(i), 300, y);
    put(page, "PESSOA DIREITA", 330, y);
    put_right(page, std::to_string(i + 1) + "0,00", 520, y);
  }
  put(page, "Valores em reais conforme o fechamento do mês informado pelo escritório", 40, 110);
  EXPECT_EQ(linhas_impressas(page),
            "FOLHA DE MARÇO DE DOIS MIL E VINTE E QUATRO DA EMPRESA EXEMPLO\n"
            "0001 PESSOA ESQUERDA 1,00\n0002 PESSOA ESQUERDA 2,00\n0003 PESSOA ESQUERDA 3,00\n"
            "0004 PESSOA ESQUERDA 4,00\n"
            "0010 PESSOA DIREITA 10,00\n0011 PESSOA DIREITA 20,00\n0012 PESSOA DIREITA 30,00\n"
            "Valores em reais conforme o fechamento do mês informado pelo escritório");
}

// A one-column table whose rows are `rows` (registration, the lines of the name, amount), each
// row `padding` points above and below its lines, lines 10 points apart; the registration and
// amount on the name's first line (top) or centred on its lines (middle).
std::vector<Palavra> wrapped_table(const std::vector<std::tuple<std::string, std::vector<std::string>, std::string>>& rows,
                                   bool middle, double padding = 3) {
  std::vector<Palavra> page;
  put(page, "Resumo de Líquidos", 40, 10);
  double top = 30;
  for (const auto& [reg, name, amount] : rows) {
    top += padding;
    for (std::size_t k = 0; k < name.size(); ++k) put(page, name[k], 70, top + 10.0 * static_cast<double>(k));
    double at = middle ? top + 10.0 * static_cast<double>(name.size() - 1) / 2 : top;
    put(page, reg, 40, at);
    put_right(page, amount, 250, at);
    top += 10.0 * static_cast<double>(name.size()) + padding;
  }
  put(page, "Total por Empresa =>", 40, top + 10);
  return page;
}

TEST(PrintedLines, ANameWrappedInItsCellJoinsItsRow) {
  const std::vector<std::tuple<std::string, std::vector<std::string>, std::string>> rows = {
      {"0021", {"MARIA DA CONCEIÇÃO"}, "1,00"},
      {"0022", {"MARIA DA", "CONCEIÇÃO"}, "2,00"},
      {"0023", {"ANA", "APARECIDA DOS", "SANTOS"}, "3,00"},
      {"0024", {"JOSÉ DE", "ARIMATÉIA"}, "4,00"},
      {"0025", {"BIA"}, "5,00"},
  };
  const std::string expected =
      "Resumo de Líquidos\n0021 MARIA DA CONCEIÇÃO 1,00\n0022 MARIA DA CONCEIÇÃO 2,00\n"
      "0023 ANA APARECIDA DOS SANTOS 3,00\n0024 JOSÉ DE ARIMATÉIA 4,00\n0025 BIA 5,00\nTotal por Empresa =>";
  for (bool middle : {false, true})
    for (double padding : {2.0, 4.0}) EXPECT_EQ(linhas_impressas(wrapped_table(rows, middle, padding)), expected) << middle << padding;

  // A middle-aligned table whose first row is wrapped: its first name line comes before any row,
  // and the rows below give the rhythm that places it inside the first row (a cell's pitch away,
  // nearer than rows stand to each other), balanced by the line below it.
  const std::vector<std::tuple<std::string, std::vector<std::string>, std::string>> first_wrapped = {
      {"0031", {"ANA", "APARECIDA DOS", "SANTOS"}, "3,00"},
      {"0032", {"BIA"}, "5,00"},
      {"0033", {"CAIO"}, "6,00"},
      {"0034", {"DORA"}, "7,00"}};
  EXPECT_EQ(linhas_impressas(wrapped_table(first_wrapped, true)),
            "Resumo de Líquidos\n0031 ANA APARECIDA DOS SANTOS 3,00\n0032 BIA 5,00\n0033 CAIO 6,00\n"
            "0034 DORA 7,00\nTotal por Empresa =>");

  // With no rhythm to measure, a line above the first row is where a page header stands as well:
  // it stays on its own line rather than giving its words to the person below.
  const std::vector<std::tuple<std::string, std::vector<std::string>, std::string>> no_rhythm = {
      {"0031", {"ANA", "APARECIDA DOS", "SANTOS"}, "3,00"}, {"0032", {"BIA"}, "5,00"}};
  EXPECT_EQ(linhas_impressas(wrapped_table(no_rhythm, true)),
            "Resumo de Líquidos\nANA\n0031 APARECIDA DOS SANTOS 3,00\n0032 BIA 5,00\nTotal por Empresa =>");
}

TEST(PrintedLines, OnlyNameWordsInTheNamesPlaceAndNearJoinARow) {
  std::vector<Palavra> page;
  put(page, "0001", 40, 20);
  put(page, "ANA", 70, 20);
  put_right(page, "1,00", 250, 20);
  put(page, "CONFERIDO", 70, 50);          // name words, but far from both rows
  put(page, "0002", 40, 80);
  put(page, "BIA", 70, 80);
  put_right(page, "2,00", 250, 80);
  put(page, "OBSERVAÇÃO GERAL DO MÊS", 20, 90);  // begins left of the names
  put(page, "0003", 40, 110);
  put(page, "CAIO", 70, 110);
  put_right(page, "3,00", 250, 110);
  put(page, "CONFERIDO EM 2", 70, 120);      // holds a number
  EXPECT_EQ(linhas_impressas(page),
            "0001 ANA 1,00\nCONFERIDO\n0002 BIA 2,00\nOBSERVAÇÃO GERAL DO MÊS\n0003 CAIO 3,00\nCONFERIDO EM 2");
}

TEST(PrintedLines, ALineOfMoreRecordsThanATableSetsSideBySideIsReadAsItStands) {
  // Seven records on each of two lines: no table prints that many people across, so no split.
  std::vector<Palavra> page;
  std::string line;
  for (int i = 0; i < 7; ++i) {
    put(page, std::to_string(10 + i) + " ANA " + std::to_string(i) + ",00", 40 + 80.0 * i, 20);
    put(page, std::to_string(20 + i) + " BIA " + std::to_string(i) + ",00", 40 + 80.0 * i, 30);
    line += (i ? " " : "") + std::to_string(10 + i) + " ANA " + std::to_string(i) + ",00";
  }
  const std::string text = linhas_impressas(page);
  EXPECT_EQ(text.substr(0, text.find('\n')), line);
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
