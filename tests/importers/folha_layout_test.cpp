// Summaries laid out as the payroll producers print them, read through the reading program:
// two people on one printed line, a page in two columns, names wrapped inside their cells,
// negative nets, typographic apostrophes, a page turned a quarter. Each must give the printed
// people, to the cent, in reading order.
#include <gtest/gtest.h>

#include <tuple>

#include "importers/folha.h"
#include "support/pdf_rows.h"
#include "support/tiny_pdf.h"

namespace {

using testsupport::PdfDrawing;
using testsupport::PdfText;
using testsupport::tiny_pdf;

// What Helvetica at 8 points gives the characters of an amount, to set it right-aligned.
double amount_width(const std::string& amount) {
  double width = 0;
  for (char c : amount) width += (c >= '0' && c <= '9') ? 4.448 : (c == ',' || c == '.') ? 2.224 : 2.664;
  return width;
}

struct Person {
  std::string reg;
  std::vector<std::string> name;  // its printed lines
  std::string amount;
};

// A table of people from `left`, from `top` down: registration, name 34 points right of it,
// the amount ending 210 points right of it; each row `padding` above and below its lines, which
// are 10 points apart; registration and amount on the name's first line, or centred on them.
double table(std::vector<PdfText>& pieces, const std::vector<Person>& people, double left, double top,
             bool middle = false, double padding = 3) {
  for (const Person& p : people) {
    top += padding;
    for (std::size_t k = 0; k < p.name.size(); ++k)
      pieces.push_back({p.name[k], left + 34, top + 10.0 * static_cast<double>(k), 8});
    const double at = middle ? top + 10.0 * static_cast<double>(p.name.size() - 1) / 2 : top;
    pieces.push_back({p.reg, left, at, 8});
    pieces.push_back({p.amount, left + 210 - amount_width(p.amount), at, 8});
    top += 10.0 * static_cast<double>(p.name.size()) + padding;
  }
  return top;
}

void header(std::vector<PdfText>& pieces) {
  pieces.push_back({"EMPRESA EXEMPLO LTDA - Resumo de Líquidos", 40, 30, 10});
  pieces.push_back({"Período: 01/03/2024 a 31/03/2024", 40, 44, 8});
}

Json read(const std::vector<PdfText>& pieces, int rotate = 0, bool upright = false) {
  PdfDrawing page{pieces, rotate, "", false, upright};
  return folha::parse_pdf(tiny_pdf(std::vector<PdfDrawing>{page}));
}

using Rows = std::vector<std::string>;

const std::vector<Person> LEFT = {
    {"001000", {"CONCEIÇÃO D\u2019ÁVILA"}, "11.549,73"},
    {"001001", {"JOSÉ DA SILVA"}, "1.234,56"},
    {"001002", {"ANA PAULA SOUZA"}, "603,26"},
};
const std::vector<Person> RIGHT = {
    {"001441", {"IRACEMA DOS SANTOS"}, "4.029,51"},
    {"001442", {"JOANA D'ARC"}, "950,50"},
};
const Rows PEOPLE = {"001000|CONCEIÇÃO D\u2019ÁVILA|1154973", "001001|JOSÉ DA SILVA|123456",
                     "001002|ANA PAULA SOUZA|60326",          "001441|IRACEMA DOS SANTOS|402951",
                     "001442|JOANA D'ARC|95050"};

TEST(PayrollLayouts, TwoPeopleOnEachPrintedLine) {
  std::vector<PdfText> pieces;
  header(pieces);
  for (double left : {40.0, 300.0}) {
    pieces.push_back({"Matr.", left, 55, 8});
    pieces.push_back({"Nome", left + 34, 55, 8});
    pieces.push_back({"Líquido", left + 180, 55, 8});
  }
  double bottom = table(pieces, LEFT, 40, 62);
  table(pieces, RIGHT, 300, 62);
  pieces.push_back({"Total por Empresa =>", 40, bottom + 14, 8});
  pieces.push_back({"18.367,56", 510 - amount_width("18.367,56"), bottom + 14, 8});

  Json info = read(pieces);
  EXPECT_EQ(testsupport::pdf_rows(info), PEOPLE);
  EXPECT_EQ(info["sum_cents"], 1836756);
  EXPECT_EQ(info["pdf_total_cents"], 1836756);
  EXPECT_EQ(info["detected_month"], "2024-03");
  EXPECT_EQ(info["linhas_ignoradas"], 0);
}

TEST(PayrollLayouts, APageInTwoColumnsWithBaselinesOfTheirOwn) {
  std::vector<PdfText> pieces;
  header(pieces);
  table(pieces, LEFT, 40, 60, false, 2);
  // The right column starts lower and its rows are taller, one of them wrapped.
  std::vector<Person> right = RIGHT;
  right[0].name = {"IRACEMA DOS", "SANTOS"};
  double bottom = table(pieces, right, 310, 65, false, 5);
  pieces.push_back({"Total por Empresa => 18.367,56", 40, bottom + 20, 8});

  Json info = read(pieces);
  EXPECT_EQ(testsupport::pdf_rows(info), PEOPLE);
  EXPECT_EQ(info["pdf_total_cents"], info["sum_cents"]);
}

TEST(PayrollLayouts, NamesWrappedInTheirCellsTopOrMiddleAligned) {
  const std::vector<Person> people = {
      {"001021", {"MARIA DA", "CONCEIÇÃO"}, "603,26"},
      {"001022", {"BENEDITO"}, "1.000,00"},
      {"001023", {"ANA", "APARECIDA DOS", "SANTOS"}, "2.500,00"},
      {"001024", {"JOSÉ DE", "ARIMATÉIA"}, "10,00"},
  };
  const Rows expected = {"001021|MARIA DA CONCEIÇÃO|60326", "001022|BENEDITO|100000",
                         "001023|ANA APARECIDA DOS SANTOS|250000", "001024|JOSÉ DE ARIMATÉIA|1000"};
  for (bool middle : {false, true}) {
    std::vector<PdfText> pieces;
    header(pieces);
    double bottom = table(pieces, people, 40, 60, middle);
    pieces.push_back({"Total por Empresa => 4.113,26", 40, bottom + 20, 8});
    Json info = read(pieces);
    EXPECT_EQ(testsupport::pdf_rows(info), expected) << (middle ? "middle" : "top");
    EXPECT_EQ(info["pdf_total_cents"], info["sum_cents"]);
    EXPECT_EQ(info["linhas_ignoradas"], 0);
  }
  // Two people side by side, both wrapped, middle-aligned.
  std::vector<PdfText> pieces;
  header(pieces);
  table(pieces, {people[2], people[3]}, 40, 60, true);
  table(pieces, {people[0], people[1]}, 300, 60, true);
  EXPECT_EQ(testsupport::pdf_rows(read(pieces)), (Rows{expected[2], expected[3], expected[0], expected[1]}));
}

TEST(PayrollLayouts, NegativeNetsAreNoRowsToPay) {
  std::vector<Person> people = LEFT;
  people.push_back({"001003", {"CARLOS"}, "-457,31"});
  people.push_back({"001004", {"DINA"}, "(12,00)"});
  std::vector<PdfText> pieces;
  header(pieces);
  double bottom = table(pieces, people, 40, 60);
  pieces.push_back({"Total por Empresa => 12.918,24", 40, bottom + 20, 8});
  Json info = read(pieces);
  EXPECT_EQ(testsupport::pdf_rows(info), (Rows{PEOPLE[0], PEOPLE[1], PEOPLE[2]}));
  EXPECT_EQ(info["sum_cents"], 1338755);
  ASSERT_EQ(info["liquidos_negativos"].size(), 2u);
  EXPECT_EQ(info["liquidos_negativos"][0]["name"], "CARLOS");
  EXPECT_EQ(info["liquidos_negativos"][0]["cents"], -45731);
  EXPECT_EQ(info["liquidos_negativos"][1]["cents"], -1200);
  EXPECT_TRUE(folha::total_confere(info));
}

TEST(PayrollLayouts, APageTurnedAQuarterIsReadWhole) {
  // A landscape page: portrait paper turned by /Rotate, the content drawn to read upright on the
  // turned page, the right person of each line well past the paper's unturned width.
  for (int rotate : {90, 270}) {
    std::vector<PdfText> pieces;
    header(pieces);
    table(pieces, LEFT, 40, 60);
    table(pieces, RIGHT, 560, 60);
    Json info = read(pieces, rotate, true);
    EXPECT_EQ(testsupport::pdf_rows(info), PEOPLE) << rotate;
  }
}

}  // namespace
