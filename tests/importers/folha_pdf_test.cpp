#include <gtest/gtest.h>

#include "common/json_text.h"
#include "importers/folha.h"
#include "importers/folha_pdf.h"
#include "support/refusal.h"
#include "support/tiny_pdf.h"

namespace {

using testsupport::message_of;
using testsupport::one_line_pages;
using testsupport::PdfDrawing;
using testsupport::PdfLock;
using testsupport::PdfPage;
using testsupport::PdfText;
using testsupport::tiny_pdf;

const std::string SIGNATURE = "O arquivo não tem assinatura PDF válida.";
const std::string LOCKED = "PDF protegido por senha não é suportado.";
const std::string PAGES = "PDF com mais de 35 páginas; divida o documento.";
const std::string NO_TEXT =
    "PDF sem texto selecionável (digitalização/imagem). Exporte um PDF textual do sistema de folha.";
const std::string UNREADABLE = "Não foi possível ler o PDF: ";

std::vector<std::string> numbered_rows(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back(std::to_string(i) + " PESSOA DA PAGINA 1,00");
  return lines;
}

TEST(PayrollPdf, ReadsRowsPrintedAsSeparateTextObjectsOverPages) {
  std::vector<PdfPage> pages = {
      {{"EMPRESA EXEMPLO LTDA"},
       {"Resumo de Líquidos"},
       {"Período:", "01/03/2024", "a", "31/03/2024"},
       {"0012", "JOSÉ DA SILVA", "1.234,56"},
       {"0013", "MARIA D'ÁVILA", "950,50"},
       {"Vale transporte", "35,00"}},
      {{"0014", "ANA PAULA"},
       {"SOUZA", "2.000,00"},
       {"12", "JOSÉ DA SILVA", "10,00"},
       {"0015"},  // a registration alone on its line
       {"CARLOS", "3,00"},
       {"Total por Empresa =>", "4.230,06"}},
      {},  // a page without text
  };
  Json info = folha::parse_pdf(tiny_pdf(pages));
  EXPECT_EQ(json_text::dumps(info),
            R"({"rows": [)"
            R"({"reg_raw": "0012", "reg": "12", "name": "JOSÉ DA SILVA", "cents": 123456, "duplicate": true}, )"
            R"({"reg_raw": "0013", "reg": "13", "name": "MARIA D'ÁVILA", "cents": 95050, "duplicate": false}, )"
            R"({"reg_raw": "0014", "reg": "14", "name": "ANA PAULA SOUZA", "cents": 200000, "duplicate": false}, )"
            R"({"reg_raw": "12", "reg": "12", "name": "JOSÉ DA SILVA", "cents": 1000, "duplicate": true}, )"
            R"({"reg_raw": "0015", "reg": "15", "name": "CARLOS", "cents": 300, "duplicate": false}], )"
            R"("detected_month": "2024-03", "sum_cents": 419806, "pdf_total_cents": 423006, "pages": 3, )"
            R"("format": "Resumo de Líquidos", "linhas_ignoradas": 3})");
}

// A summary as a report engine lays it out: a registration, name and amount column, one row
// every 12 points; each printed line is the pieces placed on its baseline.
using Printed = std::vector<std::vector<PdfText>>;

Printed summary_lines(bool wrap_a_name) {
  auto at = [](double y, std::vector<std::pair<double, std::string>> pieces) {
    std::vector<PdfText> line;
    for (auto& [x, text] : pieces) line.push_back({text, x, y, 8});
    return line;
  };
  Printed lines = {
      at(40, {{40, "EMPRESA EXEMPLO LTDA"}, {300, "Resumo de Líquidos"}}),
      at(52, {{40, "Período:"}, {90, "01/03/2024"}, {150, "a"}, {160, "31/03/2024"}}),
      at(76, {{40, "0012"}, {80, "JOSÉ DA SILVA"}, {300, "1.234,56"}}),
      at(88, {{40, "0013"}, {80, "MARIA D'ÁVILA"}, {300, "950,50"}}),
  };
  if (wrap_a_name) {
    // The name runs on to the next printed line, the amount on the last one, as a cell wraps.
    lines.push_back(at(100, {{40, "0014"}, {80, "ANA PAULA"}}));
    lines.push_back(at(112, {{80, "SOUZA"}, {300, "2.000,00"}}));
  } else {
    lines.push_back(at(100, {{40, "0014"}, {80, "ANA PAULA SOUZA"}, {300, "2.000,00"}}));
  }
  double y = lines.back().front().y + 12;
  lines.push_back(at(y, {{40, "0015"}, {80, "CARLOS"}, {300, "3,00"}}));
  lines.push_back(at(y + 24, {{40, "Total por Empresa =>"}, {300, "4.188,06"}}));
  return lines;
}

std::vector<PdfText> row_by_row(const Printed& lines) {
  std::vector<PdfText> out;
  for (const auto& line : lines) out.insert(out.end(), line.begin(), line.end());
  return out;
}

TEST(PayrollPdf, RowsComeInPrintedOrderWhateverOrderTheyWereDrawnIn) {
  const Printed lines = summary_lines(false);
  auto amount_first = [&] {
    std::vector<PdfText> out;
    for (const auto& line : lines) {
      out.push_back(line.back());
      out.insert(out.end(), line.begin(), line.end() - 1);
    }
    return out;
  };
  auto column_by_column = [](const Printed& printed) {
    std::vector<PdfText> out;
    for (std::size_t column = 0; column < 4; ++column)
      for (const auto& line : printed)
        if (column < line.size()) out.push_back(line[column]);
    return out;
  };
  auto bottom_up = [&] {
    Printed reversed(lines.rbegin(), lines.rend());
    return row_by_row(reversed);
  };
  auto page = [](std::vector<PdfText> pieces, int rotate = 0) { return tiny_pdf({PdfDrawing{pieces, rotate, "", false}}); };
  auto larger_names = [&] {
    std::vector<PdfText> out = row_by_row(lines);
    for (PdfText& piece : out)
      if (piece.x == 80) piece.size = 12;
    return out;
  };

  const Json expected = folha::parse_pdf(page(row_by_row(lines)));
  ASSERT_EQ(expected["rows"].size(), 4u);
  EXPECT_EQ(json_text::dumps(expected["rows"][2]),
            R"({"reg_raw": "0014", "reg": "14", "name": "ANA PAULA SOUZA", "cents": 200000, "duplicate": false})");
  EXPECT_EQ(expected["sum_cents"], expected["pdf_total_cents"]);
  EXPECT_EQ(expected["detected_month"], "2024-03");
  EXPECT_EQ(expected["linhas_ignoradas"], 0);

  const std::pair<const char*, std::string> drawn[] = {
      {"each amount before its registration and name", page(amount_first())},
      {"column by column", page(column_by_column(lines))},
      {"bottom up", page(bottom_up())},
      {"on a page turned a quarter", page(row_by_row(lines), 90)},
      {"names in a larger font than the rest of their line", page(larger_names())},
  };
  for (const auto& [how, pdf] : drawn) {
    EXPECT_EQ(json_text::dumps(folha::parse_pdf(pdf)), json_text::dumps(expected)) << how;
    // The fuzz target's reading, in this process, rebuilds the lines the same way.
    EXPECT_EQ(json_text::dumps(folha::ler_pdf_no_processo(pdf)), json_text::dumps(expected)) << how;
  }

  // A name wrapped onto the next printed line, drawn column by column: the same rows. The line
  // that ends the name holds the amount, so it is read with its row and is not ignored.
  Json wrapped = folha::parse_pdf(page(column_by_column(summary_lines(true))));
  EXPECT_EQ(json_text::dumps(wrapped["rows"]), json_text::dumps(expected["rows"]));
  EXPECT_EQ(wrapped["sum_cents"], expected["sum_cents"]);
  EXPECT_EQ(wrapped["linhas_ignoradas"], 0);
}

TEST(PayrollPdf, ThirtyFivePagesAreReadThirtySixRefused) {
  Json info = folha::parse_pdf(tiny_pdf(one_line_pages(numbered_rows(35))));
  EXPECT_EQ(info["pages"], 35);
  EXPECT_EQ(info["rows"].size(), 35u);
  EXPECT_EQ(info["format"], "Planilha de líquidos");
  EXPECT_EQ(info["detected_month"], nullptr);
  EXPECT_EQ(info["pdf_total_cents"], nullptr);
  EXPECT_EQ(message_of([] { folha::parse_pdf(tiny_pdf(one_line_pages(numbered_rows(36)))); }), PAGES);
}

TEST(PayrollPdf, RefusalsInTheirOrder) {
  const std::string good = tiny_pdf(one_line_pages(numbered_rows(3)));
  std::vector<PdfPage> fifty = one_line_pages(numbered_rows(50));
  const std::pair<std::string, std::string> cases[] = {
      {"", SIGNATURE},
      {"%PDF", SIGNATURE},
      {"\xEF\xBB\xBF" + good, SIGNATURE},
      {" " + good, SIGNATURE},
      {"%pdf-" + good.substr(5), SIGNATURE},
      {"PK\x03\x04 not a pdf at all", SIGNATURE},
      {tiny_pdf(fifty, PdfLock::UserPassword), LOCKED},  // encryption is told before the page count
      {tiny_pdf(one_line_pages(numbered_rows(3)), PdfLock::OwnerPassword), LOCKED},  // opens, but is encrypted
      {tiny_pdf(std::vector<PdfPage>(3)), NO_TEXT},                                   // pages of images only
      {tiny_pdf({{{std::string(39, 'x')}}}), NO_TEXT},
  };
  for (const auto& [bytes, message] : cases)
    EXPECT_EQ(message_of([&] { folha::parse_pdf(bytes); }), message) << bytes.substr(0, 12);
}

TEST(PayrollPdf, ADamagedFileIsRefusedWithAPlainReasonTheLibrarysWordsKeptApart) {
  // The library complains of the first and last in its own words, and says nothing of the second.
  const std::pair<std::string, bool> cases[] = {
      {"%PDF-1.4 garbage", true}, {"%PDF-", false}, {tiny_pdf(one_line_pages(numbered_rows(3))).substr(0, 40), true}};
  for (const auto& [bytes, has_words] : cases) {
    try {
      folha::parse_pdf(bytes);
      ADD_FAILURE() << "read: " << bytes;
    } catch (const folha::PdfIlegivel& e) {
      EXPECT_EQ(std::string(e.what()), UNREADABLE + "arquivo danificado ou não é um PDF");
      EXPECT_EQ(e.detalhe().empty(), !has_words) << e.detalhe();
    }
  }
}

TEST(PayrollPdf, TheReadingProgramsReadinessLeavesNothingBehindForTheDocument) {
  // The program reads a document of its own before the one it is given: each reading, its text,
  // its failure and the library's words (or their absence) are what they are without it.
  const auto reading = [](const std::string& bytes) {
    try {
      folha::Extracao lida = folha::extrair(bytes);
      return std::to_string(lida.paginas) + "\n" + lida.texto;
    } catch (const folha::FalhaDeLeitura& f) {
      return std::string(f.what()) + "\n" + f.detalhe();
    }
  };
  const std::string cases[] = {
      tiny_pdf({{{"Resumo de Líquidos"}, {"0013", "MARIA D'ÁVILA", "950,50"}}, {{"0014", "ANA", "1,00"}}}),
      "%PDF-", "%PDF-1.4 garbage", tiny_pdf(one_line_pages(numbered_rows(3))).substr(0, 40)};
  std::vector<std::string> before;
  for (const std::string& bytes : cases) before.push_back(reading(bytes));
  folha::aquecer();
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(reading(cases[i]), before[i]) << i;
}

}  // namespace
