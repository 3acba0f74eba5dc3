// Summaries printed by real producers (committed beside their sources in tests/fixtures/pdf,
// with made-up names): the project's own writer makes only what the reader already assumes.
#include <gtest/gtest.h>

#include "importers/folha.h"
#include "support/pdf_rows.h"
#include "support/temp_dir.h"

namespace {

TEST(PayrollProducers, ChromiumTableAtLineHeightOneFifteenWithoutPadding) {
  // Names wrapped over two and three lines, rows only as far apart as a cell's lines, "R$" in
  // one amount's cell, a hyphenated name.
  Json info = folha::parse_pdf(testsupport::read_file(std::string(KAVU_FIXTURES) + "/pdf/chromium_tabela.pdf"));
  EXPECT_EQ(testsupport::pdf_rows(info), (std::vector<std::string>{
                               "101|ANA CLARA DE SOUZA MENDES|123456",
                               "102|BRUNO LIMA|200000",
                               "103|CARLA FERNANDA DOS SANTOS OLIVEIRA|98765",
                               "104|DANIEL REIS|321000",
                               "105|ELISA MARTINS PEREIRA-LIMA|165704",
                               "106|FÁBIO COSTA|45010",
                           }));
  EXPECT_EQ(info["detected_month"], "2024-05");
  EXPECT_TRUE(folha::total_confere(info));
}

}  // namespace
