#include <gtest/gtest.h>

#include "common/json_text.h"
#include "importers/folha.h"
#include "support/refusal.h"
#include "support/tiny_pdf.h"

namespace {

using testsupport::message_of;
using testsupport::one_line_pages;
using testsupport::PdfLock;
using testsupport::PdfPage;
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

TEST(PayrollPdf, ADamagedFileIsRefusedWithTheReadersWords) {
  for (std::string bytes : {std::string("%PDF-1.4 garbage"), std::string("%PDF-"),
                            tiny_pdf(one_line_pages(numbered_rows(3))).substr(0, 40)}) {
    std::string message = message_of([&] { folha::parse_pdf(bytes); });
    EXPECT_EQ(message.rfind(UNREADABLE, 0), 0u) << message;
    EXPECT_GT(message.size(), UNREADABLE.size()) << message;
    EXPECT_LE(message.size(), UNREADABLE.size() + 4 * 120u);
  }
}

}  // namespace
