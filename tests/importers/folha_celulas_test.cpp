// Summaries whose cells wrap or carry decorations, read through the reading program: amounts
// wrapped in a narrow cell, names wrapped at their hyphen, tables without cell padding in each
// alignment, headings and footers around a group, dotted leaders, "R$", signature rules. Each
// must give the printed people, to the cent, in reading order; an amount that cannot be joined
// with certainty is listed apart, never a row.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "importers/folha.h"
#include "importers/importacao.h"
#include "support/pdf_rows.h"
#include "support/tiny_pdf.h"

namespace {

using testsupport::draw_table;
using testsupport::PdfAlign;
using testsupport::PdfDrawing;
using testsupport::PdfPerson;
using testsupport::PdfTable;
using testsupport::PdfText;
using testsupport::tiny_pdf;
using Rows = std::vector<std::string>;

void header(std::vector<PdfText>& pieces) {
  pieces.push_back({"EMPRESA EXEMPLO LTDA - Resumo de Líquidos", 40, 30, 10});
  pieces.push_back({"Período: 01/03/2024 a 31/03/2024", 40, 44, 8});
}

// "reg|nome|piece+piece" of each amount set apart.
Rows apart_of(const Json& info) {
  Rows out;
  for (const Json& a : info.value("valores_a_parte", Json::array())) {
    std::string pieces;
    for (const Json& f : a["fragmentos"]) pieces += (pieces.empty() ? "" : "+") + f.get<std::string>();
    out.push_back(a["reg"].get<std::string>() + "|" + a["nome"].get<std::string>() + "|" + pieces);
  }
  return out;
}

Json read_pages(const std::vector<std::vector<PdfText>>& pages) {
  std::vector<PdfDrawing> drawings;
  for (const auto& pieces : pages) drawings.push_back({pieces, 0, "", false, false});
  return folha::parse_pdf(tiny_pdf(drawings));
}

Json read_table(const std::vector<PdfPerson>& people, const PdfTable& table) {
  std::vector<PdfText> pieces;
  header(pieces);
  draw_table(pieces, people, 60, table);
  return read_pages({pieces});
}

std::string describe(const PdfTable& t) {
  return std::string(t.align == PdfAlign::Top ? "top" : t.align == PdfAlign::Middle ? "middle" : "bottom") +
         " padding " + std::to_string(t.padding);
}

TEST(PayrollCells, AnAmountWrappedInANarrowCellIsJoinedInPrintedOrder) {
  // Beside it a genuine "1.234,5" (1.234,50), which no piece may extend, and a whole amount.
  const std::vector<PdfPerson> people = {
      {"001", {"ANA LIMA"}, {"13.559,1", "1"}},
      {"002", {"BRUNO COSTA"}, {"1.234,5"}},
      {"003", {"CAIO REIS"}, {"7.777,", "77"}},
      {"004", {"DORA MELO"}, {"2.000,00"}},
  };
  const Rows expected = {"001|ANA LIMA|1355911", "002|BRUNO COSTA|123450", "003|CAIO REIS|777777",
                         "004|DORA MELO|200000"};
  for (PdfAlign align : {PdfAlign::Top, PdfAlign::Middle, PdfAlign::Bottom})
    for (double padding : {3.0, 0.0}) {
      PdfTable table{.padding = padding, .align = align};
      Json info = read_table(people, table);
      EXPECT_EQ(testsupport::pdf_rows(info), expected) << describe(table);
      EXPECT_EQ(apart_of(info), Rows{}) << describe(table);
    }
}

TEST(PayrollCells, AnAmountThatCannotBeJoinedWithCertaintyIsListedApart) {
  // A piece between two rows cut short, and an amount printed cut short with nothing to join:
  // neither is a row, both are listed with the person and the printed pieces; the printed total
  // counts them as its missing part, so the rest still commits.
  std::vector<PdfText> pieces;
  header(pieces);
  double y = draw_table(pieces, {{"001", {"ANA LIMA"}, {"1.000,00"}}}, 60);
  pieces.push_back({"002", 40, y + 3, 8});
  pieces.push_back({"BRUNO COSTA", 74, y + 3, 8});
  pieces.push_back({"13.559,", 250 - testsupport::helvetica_width("13.559,"), y + 3, 8});
  pieces.push_back({"11", 250 - testsupport::helvetica_width("11"), y + 13, 8});
  pieces.push_back({"003", 40, y + 23, 8});
  pieces.push_back({"CAIO REIS", 74, y + 23, 8});
  y = draw_table(pieces, {{"004", {"DORA MELO"}, {"5.000,"}}, {"005", {"EVA DIAS"}, {"10,00"}}}, y + 30);
  pieces.push_back({"Total por Empresa => 34.570,11", 40, y + 14, 8});
  Json info = read_pages({pieces});
  EXPECT_EQ(testsupport::pdf_rows(info), (Rows{"001|ANA LIMA|100000", "005|EVA DIAS|1000"}));
  EXPECT_EQ(apart_of(info), (Rows{"2|BRUNO COSTA|13.559,+11", "3|CAIO REIS|11", "4|DORA MELO|5.000,"}));
  for (const Json& a : info["valores_a_parte"]) EXPECT_NE(a["motivo"].get<std::string>().find("à mão"), std::string::npos);
  const Json c = folha::conciliacao(info);
  EXPECT_EQ(c["valores_a_parte"], 3356011);
  EXPECT_EQ(c["diferenca"], 0);
  EXPECT_TRUE(folha::total_confere(info));
}

TEST(PayrollCells, AHyphenThatEndsANameIsTheNamesNeverAMinusSign) {
  // Wrapped at its hyphen right before the amount, in every alignment and padding; and a
  // minus sign only where it stands with the amount.
  const std::vector<PdfPerson> people = {
      {"001", {"SEBASTIÃO PEREIRA-", "LIMA"}, {"1.657,04"}},
      {"002", {"ANA"}, {"10,00"}},
  };
  for (PdfAlign align : {PdfAlign::Top, PdfAlign::Middle, PdfAlign::Bottom})
    for (double padding : {3.0, 0.0}) {
      PdfTable table{.padding = padding, .align = align};
      Json info = read_table(people, table);
      EXPECT_EQ(testsupport::pdf_rows(info), (Rows{"001|SEBASTIÃO PEREIRA-LIMA|165704", "002|ANA|1000"})) << describe(table);
      EXPECT_FALSE(info.contains("liquidos_negativos")) << describe(table);
    }
}

TEST(PayrollCells, TheCurrencySignIsReadWithItsAmountAndSignsOnlyBesideIt) {
  const std::vector<std::pair<std::string, std::int64_t>> amounts = {
      {"R$ 1.234,56", 123456},   {"R$1.234,56", 123456},    {"-R$ 1.234,56", -123456}, {"R$ -1.234,56", -123456},
      {"(R$ 1.234,56)", -123456}, {"R$ 1.234,56-", -123456}, {"\u2212R$ 1,00", -100},   {"R$ \u2212 1,00", -100},
  };
  for (const auto& [amount, cents] : amounts) {
    Json info = read_table({{"001", {"JOSÉ DA SILVA"}, {amount}}, {"002", {"ANA"}, {"10,00"}}}, {});
    if (cents > 0) {
      EXPECT_EQ(testsupport::pdf_rows(info), (Rows{"001|JOSÉ DA SILVA|" + std::to_string(cents), "002|ANA|1000"})) << amount;
    } else {
      EXPECT_EQ(testsupport::pdf_rows(info), Rows{"002|ANA|1000"}) << amount;
      ASSERT_TRUE(info.contains("liquidos_negativos")) << amount;
      EXPECT_EQ(info["liquidos_negativos"][0]["cents"], cents) << amount;
    }
  }
  // "R$" in a cell of its own, left of the amount.
  std::vector<PdfText> pieces;
  header(pieces);
  draw_table(pieces, {{"001", {"JOSÉ DA SILVA"}, {"1.234,56"}}, {"002", {"ANA"}, {"10,00"}}}, 60);
  pieces.push_back({"R$", 180, 63, 8});
  pieces.push_back({"R$", 180, 79, 8});
  EXPECT_EQ(testsupport::pdf_rows(read_pages({pieces})), (Rows{"001|JOSÉ DA SILVA|123456", "002|ANA|1000"}));
}

TEST(PayrollCells, TablesWithoutCellPaddingGiveEachRowItsOwnLines) {
  const std::vector<PdfPerson> people = {
      {"001", {"ANA"}, {"1,00"}},
      {"002", {"BRUNO DE", "OLIVEIRA"}, {"2,00"}},
      {"003", {"CAIO"}, {"3,00"}},
      {"004", {"DORA DA", "CONCEIÇÃO", "AZEVEDO"}, {"4,00"}},
      {"005", {"EVA"}, {"5,00"}},
      {"006", {"FABIO", "MOURA"}, {"6,00"}},
  };
  const Rows expected = {"001|ANA|100",    "002|BRUNO DE OLIVEIRA|200",          "003|CAIO|300",
                         "004|DORA DA CONCEIÇÃO AZEVEDO|400", "005|EVA|500", "006|FABIO MOURA|600"};
  for (PdfAlign align : {PdfAlign::Top, PdfAlign::Middle, PdfAlign::Bottom})
    for (double pitch : {10.0, 9.2}) {
      PdfTable table{.pitch = pitch, .padding = 0, .align = align};
      EXPECT_EQ(testsupport::pdf_rows(read_table(people, table)), expected) << describe(table) << " pitch " << pitch;
    }
  // A page whose every name wraps, over two and three lines.
  const std::vector<PdfPerson> wrapped = {
      {"011", {"ANA MARIA", "SOUZA"}, {"1,00"}},
      {"012", {"BRUNO", "DE OLIVEIRA", "MACHADO"}, {"2,00"}},
      {"013", {"CAIO", "REIS"}, {"3,00"}},
      {"014", {"DORA", "MELO", "FARIAS"}, {"4,00"}},
  };
  const Rows all_wrapped = {"011|ANA MARIA SOUZA|100", "012|BRUNO DE OLIVEIRA MACHADO|200", "013|CAIO REIS|300",
                            "014|DORA MELO FARIAS|400"};
  for (PdfAlign align : {PdfAlign::Top, PdfAlign::Middle, PdfAlign::Bottom}) {
    PdfTable table{.padding = 0, .align = align};
    EXPECT_EQ(testsupport::pdf_rows(read_table(wrapped, table)), all_wrapped) << describe(table);
  }
}

TEST(PayrollCells, HeadingsLabelsAndFootersAreNeverGluedToANameNorAPerson) {
  // Page 1 ends a group; page 2 begins with the sheet's name as its page header, the column
  // labels, a department heading in the name column, then a group whose footer counts and totals
  // it. The table is top-aligned with wrapped names.
  PdfTable table;
  std::vector<PdfText> first, second;
  header(first);
  double y = draw_table(first, {{"001", {"ANA"}, {"1,00"}}, {"002", {"BRUNO DE", "OLIVEIRA"}, {"2,00"}}}, 60, table);
  first.push_back({"PRODUÇÃO E CONFEITARIA", 74, y + 10, 8});
  y = draw_table(first, {{"003", {"CAIO", "REIS"}, {"3,00"}}, {"004", {"DORA", "MELO"}, {"4,00"}}}, y + 20, table);
  first.push_back({"2", 40, y + 3, 8});
  first.push_back({"TOTAL PRODUÇÃO", 74, y + 3, 8});
  first.push_back({"7,00", 250 - testsupport::helvetica_width("7,00"), y + 3, 8});

  second.push_back({"Liquidos", 90, 30, 8});
  second.push_back({"Matr.", 40, 52, 8});
  second.push_back({"Nome", 74, 52, 8});
  second.push_back({"Líquido", 220, 52, 8});
  second.push_back({"ADMINISTRAÇÃO", 74, 60, 8});
  y = draw_table(second, {{"005", {"ÂNGELA NETO"}, {"5,00"}}, {"006", {"EVA", "DIAS"}, {"6,00"}}}, 70, table);
  second.push_back({"Total por Empresa => 21,00", 40, y + 14, 8});
  Json info = read_pages({first, second});
  EXPECT_EQ(testsupport::pdf_rows(info), (Rows{"001|ANA|100", "002|BRUNO DE OLIVEIRA|200", "003|CAIO REIS|300", "004|DORA MELO|400",
                                 "005|ÂNGELA NETO|500", "006|EVA DIAS|600"}));
  EXPECT_TRUE(folha::total_confere(info));
}

TEST(PayrollCells, AHeadingInALargerTypeAtTheRowSpacingIsNoName) {
  // A top-aligned table without cell padding: the department heading stands exactly where the
  // next line of the name above would, in the name column; only its type tells it apart.
  PdfTable table{.padding = 0};
  std::vector<PdfText> pieces;
  header(pieces);
  double y = draw_table(pieces, {{"001", {"ANA"}, {"1,00"}}, {"002", {"BRUNO DE", "OLIVEIRA"}, {"2,00"}}}, 60, table);
  pieces.push_back({"PRODUÇÃO", 74, y, 10});
  draw_table(pieces, {{"003", {"CAIO", "REIS"}, {"3,00"}}, {"004", {"DORA"}, {"4,00"}}}, y + table.pitch, table);
  EXPECT_EQ(testsupport::pdf_rows(read_pages({pieces})),
            (Rows{"001|ANA|100", "002|BRUNO DE OLIVEIRA|200", "003|CAIO REIS|300", "004|DORA|400"}));
}

TEST(PayrollCells, LeadersSignatureRulesAndMinusSignsInNamesAreNoText) {
  std::vector<PdfText> pieces;
  header(pieces);
  // Dots between name and amount, touching neither, touching the amount, touching the name, or
  // set one by one as a style sheet does.
  pieces.push_back({"001", 40, 70, 8});
  pieces.push_back({"ANA LIMA", 74, 70, 8});
  pieces.push_back({"..........................", 130, 70, 8});
  pieces.push_back({"1.000,00", 250 - testsupport::helvetica_width("1.000,00"), 70, 8});
  pieces.push_back({"002", 40, 84, 8});
  pieces.push_back({"BRUNO COSTA", 74, 84, 8});
  pieces.push_back({"...................2.000,00", 250 - testsupport::helvetica_width("2.000,00") - 45, 84, 8});
  pieces.push_back({"003", 40, 98, 8});
  pieces.push_back({"CAIO REIS...............", 74, 98, 8});
  pieces.push_back({"3.000,00", 250 - testsupport::helvetica_width("3.000,00"), 98, 8});
  pieces.push_back({"004", 40, 112, 8});
  pieces.push_back({"DORA MELO", 74, 112, 8});
  for (double x = 130; x < 200; x += 6) pieces.push_back({".", x, 112, 8});
  pieces.push_back({"4.000,00", 250 - testsupport::helvetica_width("4.000,00"), 112, 8});
  // U+2212 for a name's hyphen; a signature rule beside a second person-column.
  pieces.push_back({"005", 40, 126, 8});
  pieces.push_back({"EVA MARIA\u2212DIAS", 74, 126, 8});
  pieces.push_back({"5,00", 250 - testsupport::helvetica_width("5,00"), 126, 8});
  double y = 140;
  std::vector<PdfText> sides;
  draw_table(sides, {{"006", {"FABIO MOURA"}, {"6,00"}}, {"007", {"GIL SANTOS"}, {"7,00"}}}, y);
  draw_table(sides, {{"008", {"HELENA PRADO"}, {"8,00"}}, {"009", {"IARA VIEIRA"}, {"9,00"}}}, y,
             PdfTable{.left = 300});
  for (const PdfText& t : sides) pieces.push_back(t);
  for (double left : {256.0, 516.0})
    for (double line : {y + 3, y + 19}) pieces.push_back({"______________", left, line, 6});
  Json info = read_pages({pieces});
  EXPECT_EQ(testsupport::pdf_rows(info), (Rows{"001|ANA LIMA|100000", "002|BRUNO COSTA|200000", "003|CAIO REIS|300000",
                                 "004|DORA MELO|400000", "005|EVA MARIA-DIAS|500", "006|FABIO MOURA|600",
                                 "007|GIL SANTOS|700", "008|HELENA PRADO|800", "009|IARA VIEIRA|900"}));
  EXPECT_EQ(info["linhas_ignoradas"], 0);
}

TEST(PayrollCells, APageWithNoRhythmOfItsOwnBorrowsTheDocuments) {
  // The first page shows the table's rhythm; the second has too few rows side by side to show
  // it. Its first row is middle-aligned over three lines, so the first of them stands above it:
  // inside the row (a cell's pitch away, nearer than rows stand), not a header.
  PdfTable table{.align = PdfAlign::Middle};
  std::vector<PdfText> first, second;
  header(first);
  header(second);
  draw_table(first, {{"001", {"ANA"}, {"1,00"}}, {"002", {"BIA"}, {"2,00"}}, {"003", {"CAIO"}, {"3,00"}},
                     {"004", {"DORA"}, {"4,00"}}}, 60, table);
  const std::vector<std::vector<PdfPerson>> short_pages = {
      {{"011", {"ANA", "APARECIDA DOS", "SANTOS"}, {"11,00"}}, {"012", {"BIA"}, {"12,00"}}},
      {{"011", {"ANA", "APARECIDA DOS", "SANTOS"}, {"11,00"}}, {"012", {"BIA", "LIMA", "REIS"}, {"12,00"}}},
  };
  const Rows firsts = {"001|ANA|100", "002|BIA|200", "003|CAIO|300", "004|DORA|400"};
  const std::vector<Rows> expected = {{"011|ANA APARECIDA DOS SANTOS|1100", "012|BIA|1200"},
                                      {"011|ANA APARECIDA DOS SANTOS|1100", "012|BIA LIMA REIS|1200"}};
  for (std::size_t k = 0; k < short_pages.size(); ++k) {
    std::vector<PdfText> page = second;
    draw_table(page, short_pages[k], 60, table);
    Rows rows = firsts;
    rows.insert(rows.end(), expected[k].begin(), expected[k].end());
    EXPECT_EQ(testsupport::pdf_rows(read_pages({first, page})), rows) << k;
  }
  // Alone, nothing tells the first line of the two-row page from a page header: it stays on its
  // own line.
  std::vector<PdfText> alone = second;
  draw_table(alone, short_pages[0], 60, table);
  EXPECT_EQ(testsupport::pdf_rows(read_pages({alone}))[0], "011|APARECIDA DOS SANTOS|1100");
}

// `people` drawn as one table and cut onto pages at the baselines `cuts` (ascending): each page
// has the header, and each later page's part begins where the first page's table began.
std::vector<std::vector<PdfText>> over_pages(const std::vector<PdfPerson>& people, const PdfTable& table,
                                             const std::vector<double>& cuts) {
  std::vector<PdfText> all;
  draw_table(all, people, 60, table);
  std::vector<std::vector<PdfText>> pages(cuts.size() + 1);
  for (auto& page : pages) header(page);
  const double first_baseline = 60 + table.padding + table.pitch;
  for (PdfText t : all) {
    std::size_t k = 0;
    while (k < cuts.size() && t.y >= cuts[k]) ++k;
    if (k > 0) t.y += first_baseline - cuts[k - 1];
    pages[k].push_back(t);
  }
  return pages;
}

// The table's printed baselines, top to bottom.
std::vector<double> baselines_of(const std::vector<PdfPerson>& people, const PdfTable& table) {
  std::vector<PdfText> all;
  draw_table(all, people, 60, table);
  std::vector<double> out;
  for (const PdfText& t : all) out.push_back(t.y);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

TEST(PayrollCells, ARowBrokenOverAPageStaysOnePerson) {
  struct Case {
    const char* what;
    std::vector<PdfPerson> people;
    PdfAlign align;
    std::size_t cut_after;  // the page ends after this many printed lines of the table
    Rows rows;
  };
  const std::vector<PdfPerson> before = {{"001", {"ANA"}, {"1,00"}}, {"002", {"BRUNO", "DE OLIVEIRA", "COSTA"}, {"2,00"}}};
  auto with = [&](std::vector<PdfPerson> rest) {
    std::vector<PdfPerson> all = before;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  };
  const Rows first_two = {"001|ANA|100", "002|BRUNO DE OLIVEIRA COSTA|200"};
  auto plus = [&](Rows rest) {
    Rows all = first_two;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  };
  const Case cases[] = {
      {"a name's tail above the next page's first row",
       with({{"003", {"JOSÉ DA", "SILVA"}, {"3,00"}}, {"004", {"CAIO"}, {"4,00"}}, {"005", {"DORA"}, {"5,00"}}}),
       PdfAlign::Top, 5, plus({"003|JOSÉ DA SILVA|300", "004|CAIO|400", "005|DORA|500"})},
      {"an amount's last digit on the next page",
       with({{"003", {"JOSÉ DA SILVA"}, {"13.559,1", "1"}}, {"004", {"CAIO"}, {"4,00"}}}), PdfAlign::Top, 5,
       plus({"003|JOSÉ DA SILVA|1355911", "004|CAIO|400"})},
      {"a name and its amount going on",
       with({{"003", {"JOSÉ DA", "SILVA"}, {"", "1.000,00"}}, {"004", {"CAIO"}, {"4,00"}}}), PdfAlign::Top, 5,
       plus({"003|JOSÉ DA SILVA|100000", "004|CAIO|400"})},
      {"a genuine one-decimal amount ends the page", with({{"003", {"JOSÉ DA SILVA"}, {"1.234,5"}}, {"004", {"CAIO"}, {"4,00"}}}),
       PdfAlign::Top, 5, plus({"003|JOSÉ DA SILVA|123450", "004|CAIO|400"})},
      {"a middle-aligned cell cut below its registration",
       with({{"003", {"MARIA", "APARECIDA", "SOUZA"}, {"3,00"}}, {"004", {"CAIO"}, {"4,00"}}, {"005", {"DORA"}, {"5,00"}}}),
       PdfAlign::Middle, 6, plus({"003|MARIA APARECIDA SOUZA|300", "004|CAIO|400", "005|DORA|500"})},
      // Nothing says the name goes on, and a top-aligned row owns no line above it: the line
      // is nobody's.
      {"a tail nobody can own",
       with({{"003", {"MARIA APARECIDA", "SOUZA"}, {"3,00"}}, {"004", {"CAIO"}, {"4,00"}}, {"005", {"DORA"}, {"5,00"}}}),
       PdfAlign::Top, 5, plus({"003|MARIA APARECIDA|300", "004|CAIO|400", "005|DORA|500"})},
      // The line above the next page's first row is that row's own by its middle alignment, yet
      // the name before ends at a particle: nobody's words are given to the other.
      {"a tail two rows may own",
       with({{"003", {"JOSÉ DA"}, {"3,00"}}, {"004", {"SILVA", "ANA", "SOUZA"}, {"4,00"}}, {"005", {"DORA"}, {"5,00"}}}),
       PdfAlign::Middle, 5, plus({"003|JOSÉ DA|300", "004|ANA SOUZA|400", "005|DORA|500"})},
  };
  for (const Case& c : cases) {
    PdfTable table{.align = c.align};
    const std::vector<double> baselines = baselines_of(c.people, table);
    ASSERT_LT(c.cut_after, baselines.size()) << c.what;
    Json info = read_pages(over_pages(c.people, table, {baselines[c.cut_after]}));
    EXPECT_EQ(testsupport::pdf_rows(info), c.rows) << c.what;
    EXPECT_EQ(apart_of(info), Rows{}) << c.what;
  }
}

// The writer's layouts drawn at random, on one page or cut onto two: whatever the reader makes of
// a layout, every row it returns carries the amount printed for that person, and no positive net
// is ever negative.
TEST(PayrollCells, EveryRowReturnedCarriesItsPrintedAmount) {
  std::mt19937 random(20240331);
  const std::vector<std::string> names = {"ANA", "BRUNO DE", "OLIVEIRA", "CAIO", "SEBASTIÃO PEREIRA-", "LIMA", "DORA",
                                          "DA SILVA", "EVA MARIA"};
  for (int document = 0; document < 48; ++document) {
    PdfTable table{.pitch = document % 3 == 0 ? 9.2 : 10.0,
                   .padding = static_cast<double>(random() % 4),
                   .align = static_cast<PdfAlign>(random() % 3)};
    std::vector<PdfPerson> people;
    std::map<std::string, std::int64_t> printed;
    for (int k = 0; k < 12; ++k) {
      PdfPerson p;
      p.reg = std::to_string(100 + k);
      for (auto n = 1 + random() % 3; n > 0; --n) p.name.push_back(names[random() % names.size()]);
      const std::int64_t cents = 1 + static_cast<std::int64_t>(random() % 2000000);
      std::string whole = std::to_string(cents / 100), text;
      for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) text += ".";
        text += whole[i];
      }
      text += "," + std::to_string(cents % 100 / 10) + std::to_string(cents % 10);
      if (random() % 4 == 0 && text.size() > 4) p.amount = {text.substr(0, text.size() - 1), text.substr(text.size() - 1)};
      else p.amount = {text};
      printed[p.reg] = cents;
      people.push_back(std::move(p));
    }
    // Every other document is cut onto pages at up to three of its lines, wherever they fall
    // (a page may hold a single line).
    Json info;
    if (document % 2 == 0) {
      info = read_table(people, table);
    } else {
      const std::vector<double> baselines = baselines_of(people, table);
      std::vector<double> cuts;
      for (int k = 0; k < 3; ++k) cuts.push_back(baselines[1 + random() % (baselines.size() - 1)]);
      std::sort(cuts.begin(), cuts.end());
      cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
      info = read_pages(over_pages(people, table, cuts));
    }
    for (const Json& r : info["rows"]) {
      auto it = printed.find(r["reg_raw"].get<std::string>());
      ASSERT_NE(it, printed.end()) << describe(table);
      EXPECT_EQ(r["cents"], it->second) << describe(table) << " " << r["reg_raw"];
    }
    EXPECT_FALSE(info.contains("liquidos_negativos")) << describe(table);
  }
}

// Layouts the random search above once found read wrong, cut onto pages of a few lines each: a
// wrapped amount's last digit at the top of a page read as a registration (a made-up person with
// a neighbour's amount a cent short), a lone digit joined before the next row's whole amount
// ("6" over "7.795,7" read 67.795,70), a registration whose amount stayed on the page before
// taking the next person's name and first piece of amount, the lines over a registration a page
// could not read given to the next page's first row. Whoever is not read right is not read.
TEST(PayrollCells, PiecesOfAmountsOverPageBreaksAreNeverAnotherPersonsMoney) {
  struct Case {
    const char* what;
    PdfTable table;
    std::vector<PdfPerson> people;
    std::vector<std::size_t> cut_after;  // line indices, ascending
  };
  const std::vector<Case> cases = {
      {"a digit read as a registration", {.pitch = 9.2, .padding = 2, .align = PdfAlign::Middle},
       {{"100", {"DA SILVA", "SEBASTIÃO PEREIRA-", "DA SILVA"}, {"13.456,71"}},
        {"101", {"DORA", "ANA"}, {"14.685,20"}},
        {"102", {"ANA"}, {"4.084,94"}},
        {"103", {"SEBASTIÃO PEREIRA-", "DORA", "CAIO"}, {"15.795,2", "7"}},
        {"104", {"SEBASTIÃO PEREIRA-", "SEBASTIÃO PEREIRA-", "EVA MARIA"}, {"7.494,3", "2"}},
        {"105", {"DA SILVA"}, {"16.841,14"}},
        {"106", {"CAIO"}, {"3.329,1", "1"}},
        {"107", {"BRUNO DE", "DORA"}, {"3.482,25"}}},
       {7, 15, 20}},
      {"a lone digit over a whole amount", {.pitch = 10, .padding = 1, .align = PdfAlign::Bottom},
       {{"100", {"CAIO", "LIMA"}, {"4.286,0", "2"}},
        {"101", {"ANA"}, {"11.674,2", "6"}},
        {"102", {"DA SILVA", "SEBASTIÃO PEREIRA-"}, {"7.795,7", "1"}},
        {"103", {"BRUNO DE"}, {"10.251,41"}},
        {"104", {"LIMA"}, {"18.202,19"}},
        {"105", {"OLIVEIRA", "LIMA"}, {"14.174,51"}},
        {"106", {"LIMA", "DORA", "DA SILVA"}, {"6.537,9", "0"}},
        {"107", {"LIMA", "DORA", "OLIVEIRA"}, {"11.379,80"}}},
       {3, 4, 15}},
      {"a registration without its amount", {.pitch = 9.2, .padding = 3, .align = PdfAlign::Bottom},
       {{"100", {"CAIO"}, {"13.110,61"}},
        {"101", {"LIMA", "SEBASTIÃO PEREIRA-"}, {"14.513,85"}},
        {"102", {"EVA MARIA", "SEBASTIÃO PEREIRA-"}, {"759,34"}},
        {"103", {"CAIO"}, {"19.856,3", "5"}},
        {"104", {"DORA", "DORA", "OLIVEIRA"}, {"674,7", "5"}},
        {"105", {"BRUNO DE", "OLIVEIRA", "CAIO"}, {"9.433,1", "3"}},
        {"106", {"OLIVEIRA", "OLIVEIRA"}, {"9.698,2", "5"}},
        {"107", {"LIMA", "CAIO"}, {"7.957,64"}}},
       {7, 10, 11}},
      {"lines over a registration the page could not read", {.pitch = 9.2, .padding = 2, .align = PdfAlign::Middle},
       {{"100", {"CAIO", "SEBASTIÃO PEREIRA-", "ANA"}, {"2.572,53"}},
        {"101", {"ANA", "ANA"}, {"8.978,90"}},
        {"102", {"LIMA", "OLIVEIRA"}, {"6.790,8", "1"}},
        {"103", {"BRUNO DE", "CAIO", "DORA"}, {"10.801,9", "6"}},
        {"104", {"CAIO", "OLIVEIRA", "BRUNO DE"}, {"2.009,83"}},
        {"105", {"OLIVEIRA"}, {"12.477,03"}},
        {"106", {"OLIVEIRA", "SEBASTIÃO PEREIRA-", "BRUNO DE"}, {"5.850,59"}},
        {"107", {"DORA", "ANA"}, {"4.514,4", "5"}}},
       {4, 11, 21}},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::int64_t> printed;
    for (const PdfPerson& p : c.people) {
      std::string amount;
      for (const std::string& piece : p.amount) amount += piece;
      printed[p.reg] = *importacao::centavos_de_texto(amount);
    }
    const std::vector<double> baselines = baselines_of(c.people, c.table);
    std::vector<double> cuts;
    for (std::size_t k : c.cut_after) cuts.push_back(baselines.at(k));
    Json info = read_pages(over_pages(c.people, c.table, cuts));
    for (const Json& r : info["rows"]) {
      auto it = printed.find(r["reg_raw"].get<std::string>());
      ASSERT_NE(it, printed.end()) << c.what << ": " << r.dump();
      EXPECT_EQ(r["cents"], it->second) << c.what << ": " << r.dump();
    }
  }
}

}  // namespace
