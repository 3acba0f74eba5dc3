// Summaries printed by real producers (committed beside their sources in tests/fixtures/pdf,
// with made-up names): the project's own writer makes only what the reader already assumes.
#include <gtest/gtest.h>

#include "importers/folha.h"
#include "support/pdf_rows.h"
#include "support/temp_dir.h"

namespace {

// Takes the same route as an uploaded document: the fixture's bytes go through folha::parse_pdf,
// so text extraction, line rebuilding and row recognition are all exercised, unlike tests that
// start from ready text with ler_texto. A refusal is thrown as an exception, which fails the
// calling test before any of its checks run.
Json impresso(const std::string& nome) {
  // The std::string around the macro makes each + a string concatenation; two plain literals could
  // not be joined this way.
  return folha::parse_pdf(testsupport::read_file(std::string(KAVU_FIXTURES) + "/pdf/" + nome));
}

// With rows no further apart than the lines of one cell, the gap between lines cannot tell a new
// row from a wrapped name. The registration that opens a row and the amount have to decide it.
TEST(PayrollProducers, ChromiumTableAtLineHeightOneFifteenWithoutPadding) {
  // Names wrapped over two and three lines, rows only as far apart as a cell's lines, "R$" in
  // one amount's cell, a hyphenated name.
  Json info = impresso("chromium_tabela.pdf");
  // Each entry is registration, name and cents, so 1.234,56 is expected as 123456. The vectors
  // must match in length and order: a name cut at its wrap, a piece joined to the neighbouring row
  // or an extra row fails the comparison. The hyphen in PEREIRA-LIMA has to stay in the name and
  // not turn the amount negative.
  EXPECT_EQ(testsupport::pdf_rows(info), (std::vector<std::string>{
                               "101|ANA CLARA DE SOUZA MENDES|123456",
                               "102|BRUNO LIMA|200000",
                               "103|CARLA FERNANDA DOS SANTOS OLIVEIRA|98765",
                               "104|DANIEL REIS|321000",
                               "105|ELISA MARTINS PEREIRA-LIMA|165704",
                               "106|FÁBIO COSTA|45010",
                           }));
  // The month is taken from a printed period that starts on day 01 and ends late in the same
  // month. Without one the value is null, which would not equal this string.
  EXPECT_EQ(info["detected_month"], "2024-05");
  // The six rows add up to 953935 cents, so a printed total has to read 9.539,35. The result is
  // also true when no total was found, so the row list above remains the stricter check.
  EXPECT_TRUE(folha::total_confere(info));
}

// Registrations run from 201 to 270 without a gap, so a row lost or merged at the page break is
// easy to spot in a failure.
TEST(PayrollProducers, SpreadsheetOverTwoPagesWithPageHeaderAndCurrencyFormat) {
  // The sheet's name printed above each page stands just over the first row of page 2 (251) and
  // must not join its name; every amount and the total are printed "R$ 1.234,56" in the suite's
  // currency format.
  Json info = impresso("calc_liquidos.pdf");
  // Names are compared byte for byte, accents included. Amounts cover different lengths: 254 is
  // 68,27, kept as 6827, while 221 is 24.999,99, kept as 2499999, so the thousands point must be
  // dropped and both decimals kept.
  EXPECT_EQ(testsupport::pdf_rows(info), (std::vector<std::string>{
                               "201|ANA BRANDÃO|135980",
                               "202|BRUNO FALCÃO|291817",
                               "203|CÉLIA DE SANTOS COSTA|95899",
                               "204|DANIEL TEIXEIRA|604252",
                               "205|ELISA ROCHA-COSTA|198725",
                               "206|FÁBIO GONÇALVES|196474",
                               "207|GABRIELA NETO|121279",
                               "208|HEITOR DE OLIVEIRA GONÇALVES|93305",
                               "209|IRACEMA LIMA|120859",
                               "210|JOÃO ARAÚJO|378851",
                               "211|KÁTIA GONÇALVES|100000",
                               "212|LUÍS NETO|683872",
                               "213|MÁRCIO DE SANTOS ARAÚJO|11289",
                               "214|NATÁLIA SANTOS-OLIVEIRA|1991735",
                               "215|OTÁVIO PEREIRA|90441",
                               "216|PATRÍCIA DAMASCENO|171867",
                               "217|RAQUEL DAMASCENO|42242",
                               "218|SEBASTIÃO DE RIBEIRO FALCÃO|351333",
                               "219|TÂNIA CARVALHO|209054",
                               "220|VINÍCIUS MAGALHÃES|119063",
                               "221|WAGNER GONÇALVES|2499999",
                               "222|YARA QUEIRÓS|123055",
                               "223|ÂNGELA MAGALHÃES-GONÇALVES|2390910",
                               "224|CONCEIÇÃO DAMASCENO|111327",
                               "225|JOSÉ SOUZA|95420",
                               "226|ANTÔNIO FALCÃO|119424",
                               "227|LÚCIA OLIVEIRA|110397",
                               "228|RENÊ DE ROCHA OLIVEIRA|227321",
                               "229|ÍRIS SANTOS|1501581",
                               "230|MÔNICA FALCÃO|287284",
                               "231|ANA CARVALHO|307135",
                               "232|BRUNO LIMA-MARTINS|201421",
                               "233|CÉLIA DE COSTA QUEIRÓS|2329396",
                               "234|DANIEL FALCÃO|1025999",
                               "235|ELISA GONÇALVES|27542",
                               "236|FÁBIO COSTA|1440609",
                               "237|GABRIELA TEIXEIRA|400218",
                               "238|HEITOR DE GONÇALVES TEIXEIRA|34492",
                               "239|IRACEMA COSTA|60650",
                               "240|JOÃO RIBEIRO|97001",
                               "241|KÁTIA SANTOS-SOUZA|125201",
                               "242|LUÍS MARTINS|318083",
                               "243|MÁRCIO DE RIBEIRO COSTA|256623",
                               "244|NATÁLIA NETO|171290",
                               "245|OTÁVIO RIBEIRO|203429",
                               "246|PATRÍCIA ARAÚJO|154029",
                               "247|RAQUEL SOUZA|90772",
                               "248|SEBASTIÃO DE SANTOS QUEIRÓS|97266",
                               "249|TÂNIA SOUZA|145366",
                               "250|VINÍCIUS SANTOS-ARAÚJO|443010",
                               "251|WAGNER FALCÃO|449733",
                               "252|YARA SANTOS|650650",
                               "253|ÂNGELA DE GONÇALVES ARAÚJO|86111",
                               "254|CONCEIÇÃO QUEIRÓS|6827",
                               "255|JOSÉ FALCÃO|115905",
                               "256|ANTÔNIO TEIXEIRA|363750",
                               "257|LÚCIA FALCÃO|1610892",
                               "258|RENÊ DE TEIXEIRA NETO|223442",
                               "259|ÍRIS GONÇALVES-RIBEIRO|137961",
                               "260|MÔNICA MAGALHÃES|102295",
                               "261|ANA DAMASCENO|310796",
                               "262|BRUNO QUEIRÓS|120913",
                               "263|CÉLIA DE ROCHA ARAÚJO|1467497",
                               "264|DANIEL OLIVEIRA|77025",
                               "265|ELISA NETO|161616",
                               "266|FÁBIO PEREIRA|57523",
                               "267|GABRIELA SOUZA|89715",
                               "268|HEITOR LIMA-GONÇALVES|46082",
                               "269|IRACEMA GONÇALVES|99678",
                               "270|JOÃO GONÇALVES|518407",
                           }));
  // One month is reported for the whole document, not one for each page.
  EXPECT_EQ(info["detected_month"], "2024-05");
  // The sum runs over the rows of both pages and is compared to the cent: without row 254 it would
  // fall 6827 short of the printed total.
  EXPECT_TRUE(folha::total_confere(info));
}

}  // namespace
