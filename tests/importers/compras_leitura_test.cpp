/*
 * Checks the reading of a purchases sheet from raw bytes to a JSON summary. The reader first
 * refuses what it cannot use, then finds the columns by normalised header names and gathers
 * purchases under people, while SUBTOTAL lines are checked against the run of purchases just above
 * them. One sample sheet with its expected JSON serves the tests of content, separators and
 * encodings; the remaining tests build small sheets for a single rule or call the cell parsers
 * directly. Line numbers in results count CSV records, with the header as 1.
 */
#include <gtest/gtest.h>

#include "common/csv.h"
#include "common/json_text.h"
#include "common/text.h"
#include "importers/compras.h"
#include "support/refusal.h"

namespace {

using testsupport::message_of;

const char* const HEADER = "Funcionário;Emissão;Baixa;Origem;Histórico;Valor";

// Ends the last line too. The record limit test relies on this, since a final line end adds no
// record but a further one does.
std::string lines(const std::vector<std::string>& ls, const std::string& end = "\n") {
  std::string out;
  for (const std::string& l : ls) out += l + end;
  return out;
}

// The same cells written with another separator (quoted where the separator appears).
std::string with_separator(const std::string& text, char sep) {
  std::string out;
  // Going through the CSV reader and writer matters for the comma variant: amounts such as R$
  // 45,90 contain the new separator and must come out quoted.
  for (const csv::Record& r : csv::read(text, ';')) csv::write_record(out, r, sep, "\n");
  return out;
}

// UTF-8 text of Latin-1 characters as Windows-1252 bytes.
std::string as_1252(const std::string& utf8) {
  std::string out;
  // Keeps the low byte of each code point. This matches Windows-1252 for the accented letters used
  // here, but not for characters above U+00FF or in the range U+0080 to U+009F.
  for (char32_t cp : unicode::decode(utf8)) out.push_back(static_cast<char>(cp));
  return out;
}

// Two people, a matching and a differing SUBTOTAL, a problem line of each kind and a grand total.
const std::string SHEET = lines({
    HEADER,
    "MARIA DA CONCEIÇÃO;02/05/2026;31/05/2026;PDV - 2;VALE AUTORIZADO PDV;R$ 45,90",
    "Maria da Conceicao.;03/05/2026 10:31;;PDV - 1;;R$ 200,00",
    "SUBTOTAL;SUBTOTAL;SUBTOTAL;SUBTOTAL;SUBTOTAL;R$ 245,90",
    "JOSÉ;04/05/2026;;;;(R$ 10,00)",
    "JOSÉ;05/04/2026;;;;R$ 1.234,56",
    "SUBTOTAL;;;;;1.224,55",
    ";01/05/2026;;;;5,00",
    "ANA;01/05/2026;;;;abc",
    "TOTAL GERAL;;;;;1.470,46",
});

const char* const SHEET_JSON = R"({
  "pessoas": [
    {"nome": "MARIA DA CONCEIÇÃO", "cents": 24590, "itens": 2, "subtotal_cents": 24590, "subtotal_diverge": false,
     "linhas_subtotal": [], "primeira_linha": 2, "compras": [
       {"data": "2026-05-02", "baixa": "2026-05-31", "origem": "PDV - 2", "historico": "VALE AUTORIZADO PDV",
        "cents": 4590, "linha": 2},
       {"data": "2026-05-03", "baixa": "", "origem": "PDV - 1", "historico": "", "cents": 20000, "linha": 3}]},
    {"nome": "JOSÉ", "cents": 122456, "itens": 2, "subtotal_cents": 122455, "subtotal_diverge": true,
     "linhas_subtotal": [7], "primeira_linha": 5, "compras": [
       {"data": "2026-05-04", "baixa": "", "origem": "", "historico": "", "cents": -1000, "linha": 5},
       {"data": "2026-04-05", "baixa": "", "origem": "", "historico": "", "cents": 123456, "linha": 6}]}],
  "total_cents": 147046,
  "compras": 4,
  "subtotais": 2,
  "subtotais_divergentes": 1,
  "linhas_com_problema": [{"linha": 8, "motivo": "sem nome"}, {"linha": 9, "motivo": "valor ilegível"}],
  "competencia_detectada": "2026-05",
  "competencias_encontradas": ["2026-04", "2026-05"],
  "colunas": {"historico": true, "origem": true}
})";

TEST(PurchasesSheet, ReadsPeoplePurchasesSubtotalsProblemsAndTheMonth) {
  // Both sides go through the same writer, so the layout of SHEET_JSON does not matter but the
  // order of its keys does.
  EXPECT_EQ(json_text::dumps(compras::ler_csv(SHEET)), json_text::dumps(Json::parse(SHEET_JSON)));
}

TEST(PurchasesSheet, SeparatorAndEncodingDoNotChangeTheReading) {
  const std::string expected = json_text::dumps(Json::parse(SHEET_JSON));
  const std::pair<std::string, std::string> variants[] = {
      {"comma", with_separator(SHEET, ',')},
      {"tab", with_separator(SHEET, '\t')},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + SHEET},
      {"Windows-1252", as_1252(SHEET)},
  };
  for (const auto& [what, bytes] : variants) EXPECT_EQ(json_text::dumps(compras::ler_csv(bytes)), expected) << what;
  // Rebuilt from the split lines, so that the old line ends do not remain beside the new ones.
  std::string crlf;
  for (std::string_view l : unicode::split_lines(SHEET)) crlf += std::string(l) + "\r\n";
  EXPECT_EQ(json_text::dumps(compras::ler_csv(crlf)), expected);
}

// The order of the checks shows in the messages: file signature, decoding, empty sheet, header,
// and last whether a purchase was found at all. A header without records counts as an empty sheet,
// so its columns are not what gets reported.
TEST(PurchasesSheet, RefusesTheWholeSheetInOrder) {
  const std::string xlsx = "Arquivo do Excel (.xlsx). No Excel, use Arquivo > Salvar como > CSV (separado por ponto e vírgula).";
  const std::string encoding = "Não foi possível ler o arquivo. Salve a planilha como CSV (separado por ponto e vírgula).";
  const std::string header = "Cabeçalho não reconhecido: a planilha precisa das colunas \"Funcionário\" e \"Valor\".";
  const std::string none = "Nenhuma compra reconhecida na planilha.";
  // The last case has a valid header, but no row yields a purchase: blank rows, a subtotal, a
  // total, an unreadable amount and a row without a name.
  const std::pair<std::string, std::string> cases[] = {
      {std::string("PK\x03\x04", 4) + SHEET, xlsx},
      {std::string("PK\x03\x04\x81", 5), xlsx},  // the signature is looked at before the decoding
      {"PK", "Planilha vazia."},                  // too short for the signature: read as text
      {"Funcionário;Valor\nANA;1,00\x81\n", encoding},  // neither UTF-8 nor Windows-1252
      {"", "Planilha vazia."},
      {"\xEF\xBB\xBF", "Planilha vazia."},
      {"Funcionário;Valor\n", "Planilha vazia."},
      {"\nFuncionário;Valor\nANA;1,00\n", header},  // an empty first record is the header
      {"Funcionário;Preço\nANA;1,00\n", header},
      {"Nome completo;Valor\nANA;1,00\n", header},
      {"Valor total;Funcionário\n1,00;ANA\n", header},
      {lines({"Funcionário;Valor", "", ";", "SUBTOTAL;1,00", "TOTAL;2,00", "ANA;1.234", ";3,00"}), none},
  };
  for (const auto& [bytes, message] : cases) EXPECT_EQ(message_of([&] { compras::ler_csv(bytes); }), message) << bytes;
}

// The header counts towards the limit, so 19999 purchases of 100 cents fill the sheet and sum to
// 1999900.
TEST(PurchasesSheet, TwentyThousandRecordsAtMost) {
  std::vector<std::string> ls = {"Funcionário;Valor"};
  for (int i = 0; i < 19999; ++i) ls.push_back("ANA;1,00");
  std::string full = lines(ls);  // 20000 records: the final line end adds none
  Json sheet = compras::ler_csv(full);
  EXPECT_EQ(sheet["compras"], 19999);
  EXPECT_EQ(sheet["total_cents"], 1999900);
  EXPECT_EQ(message_of([&] { compras::ler_csv(full + "\n"); }), "Planilha grande demais.");  // one empty record more
  // A last line without a line end is a record as well and goes over the limit in the same way.
  EXPECT_EQ(message_of([&] { compras::ler_csv(full + "ANA;1,00"); }), "Planilha grande demais.");
}

// The position in the header decides, not the order of the accepted keys: Total in front of Valor
// R$ wins although TOTAL is the last key. The whole normalised cell must equal a key, so Valor
// total matches neither VALOR nor TOTAL.
TEST(PurchasesSheet, ColumnsAreFoundByTheirKeyLeftmostFirst) {
  EXPECT_EQ(compras::_coluna({"x", "Funcionário"}, {"FUNCIONARIO"}), 1u);
  EXPECT_EQ(compras::_coluna({"Valor (R$)", "Total"}, {"VALOR", "VALOR R", "TOTAL"}), 0u);
  EXPECT_EQ(compras::_coluna({"Total", "Valor R$"}, {"VALOR", "VALOR R", "TOTAL"}), 0u);
  EXPECT_EQ(compras::_coluna({"Valor total", "Data de emissão"}, {"VALOR", "VALOR R", "TOTAL", "EMISSAO", "DATA"}),
            std::nullopt);
  // Accents go, letters become upper case, and signs turn into spaces that are trimmed at the
  // ends. A text of signs alone therefore has an empty key.
  EXPECT_EQ(compras::norm("  Maria da Conceição "), "MARIA DA CONCEICAO");
  EXPECT_EQ(compras::norm("Sub-Total:"), "SUB TOTAL");
  EXPECT_EQ(compras::norm("***"), "");

  // Without optional columns items have empty texts and no month is found.
  Json sheet = compras::ler_csv("Cliente;Valor R$\nANA;2,00\n");
  EXPECT_EQ(json_text::dumps(sheet["pessoas"][0]["compras"]),
            R"([{"data": "", "baixa": "", "origem": "", "historico": "", "cents": 200, "linha": 2}])");
  EXPECT_EQ(sheet["competencia_detectada"], nullptr);
  EXPECT_EQ(sheet["competencias_encontradas"], Json::array());
  // Tells an absent column apart from one whose cells are merely empty, which the items alone
  // cannot show.
  EXPECT_EQ(json_text::dumps(sheet["colunas"]), R"({"historico": false, "origem": false})");
}

// The columns here stand in another order and under other accepted names: Nome, PDV, Descrição and
// Vencimento instead of Funcionário, Origem, Histórico and Baixa.
TEST(PurchasesSheet, CellsAreTrimmedAndCut) {
  // Both texts are ten characters longer than the limits of 60 and 120 checked below.
  std::string origem(70, 'o'), historico(130, 'h');
  Json sheet = compras::ler_csv(lines({"Nome;Valor;PDV;Descrição;Vencimento;Data",
                                       "  ANA  ; 1,00 ;  " + origem + ";" + historico + "  ;x31/05/2026y;2/5/2026"}));
  const Json& item = sheet["pessoas"][0]["compras"][0];
  EXPECT_EQ(sheet["pessoas"][0]["nome"], "ANA");
  EXPECT_EQ(item["origem"], std::string(60, 'o'));
  EXPECT_EQ(item["historico"], std::string(120, 'h'));
  EXPECT_EQ(item["baixa"], "2026-05-31");
  EXPECT_EQ(item["data"], "");  // 2/5/2026 is no date of the sheet's form, and counts no month
  EXPECT_EQ(sheet["competencia_detectada"], nullptr);
}

// A lone dot counts as a decimal mark with two digits after it, so 45.90 is read but 1.234 is
// refused instead of being guessed as thousands. One decimal digit means tenths: 1 234,5 gives
// 123450. A leading minus or a full pair of parentheses makes the amount negative, and using both
// does not cancel out; a single parenthesis or a trailing minus changes nothing.
TEST(PurchasesSheet, AmountsInEveryForm) {
  const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
      {"R$ 45,90", 4590},    {"R$ 1.234,56", 123456}, {"1 234,5", 123450},   {"45.90", 4590},
      {"45", 4500},          {"0,00", 0},             {"R$\u00a045,90", 4590}, {"-R$ 45,90", -4590},
      {"R$ -45,90", -4590},  {"(R$ 45,90)", -4590},   {"(-45,90)", -4590},   {"--45,90", -4590},
      {"(12,00)", -1200},    {"45,90-", 4590},        {"(45,90", 4590},      {"45,90)", 4590},
      {"1.234", std::nullopt}, {"12,345", std::nullopt}, {"1,234.56", std::nullopt}, {"1.2.3", std::nullopt},
      {"45,", std::nullopt}, {",50", std::nullopt},   {".50", std::nullopt},  {"+45,90", std::nullopt},
      {"45,90 D", std::nullopt}, {"r$ 45,90", std::nullopt}, {"R$", std::nullopt}, {"-", std::nullopt},
      {"", std::nullopt},    {"4-5,00", std::nullopt},
      // Amounts beyond a trillion reais are unreadable, so no sum can overflow.
      {"999.999.999.999,99", 99999999999999}, {"1.000.000.000.000,00", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  // The parser returns an optional, so an unreadable cell stays distinct from 0,00, which is a
  // valid amount of 0.
  for (const auto& [cell, cents] : cases) EXPECT_EQ(compras::valor(cell), cents) << cell;
}

// Only the digit pattern is checked, not the calendar, so 31/02/2026 passes. The run may start
// inside longer numbers: 123/45/67890 contains 23/45/6789, which becomes 6789-45-23.
TEST(PurchasesSheet, DatesAreTheFirstDayMonthYearRun) {
  const std::pair<std::string, std::string> cases[] = {
      {"02/05/2026", "2026-05-02"}, {"02/05/2026 10:31", "2026-05-02"}, {"31/02/2026", "2026-02-31"},
      {"123/45/67890", "6789-45-23"}, {"2/5/2026", ""}, {"02/05/26", ""}, {"2026-05-02", ""},
      {"02-05-2026", ""}, {"", ""},
  };
  for (const auto& [cell, date] : cases) EXPECT_EQ(compras::data_iso(cell), date) << cell;
}

// The diverge part lists the line numbers of differing subtotals, not the subtotal_diverge flag;
// sub is null for a person without a checked subtotal.
std::string person_lines(const Json& sheet) {
  std::string out;
  for (const Json& p : sheet["pessoas"])
    out += p["nome"].get<std::string>() + " " + std::to_string(p["cents"].get<std::int64_t>()) + " sub=" +
           json_text::dumps(p["subtotal_cents"]) + " diverge=" + json_text::dumps(p["linhas_subtotal"]) + "\n";
  return out;
}

// A run is the purchases of one person in a row. A SUBTOTAL is compared with the open run and
// closes it, so the next one has nothing to check until another purchase comes. Subtotals of
// several runs add up per person: A with 1,00 and later 4,00 ends with 500 on both sides. Names
// are compared by normalised key and shown in their first spelling.
TEST(PurchasesSheet, SubtotalLinesCheckTheRunTheyClose) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    std::string people;
    int checked, differing;
  } cases[] = {
      {"a run and its exact subtotal", {"A;1,00", "A;2,00", "SUBTOTAL;3,00"}, "A 300 sub=300 diverge=[]\n", 1, 0},
      {"one cent off", {"A;1,00", "A;2,00", "SUBTOTAL;3,01"}, "A 300 sub=301 diverge=[4]\n", 1, 1},
      {"only the last run is checked", {"A;1,00", "B;2,00", "SUBTOTAL;2,00"},
       "A 100 sub=null diverge=[]\nB 200 sub=200 diverge=[]\n", 1, 0},
      {"a person in two runs", {"A;1,00", "SUBTOTAL;1,00", "B;2,00", "SUBTOTAL;2,00", "A;4,00", "SUBTOTAL;4,00"},
       "A 500 sub=500 diverge=[]\nB 200 sub=200 diverge=[]\n", 3, 0},
      {"a second SUBTOTAL in a row closes nothing", {"A;1,00", "SUBTOTAL;1,00", "SUBTOTAL;9,00"},
       "A 100 sub=100 diverge=[]\n", 1, 0},
      {"TOTAL lines close without a check", {"A;1,00", "TOTAL;7,00", "SUBTOTAL;1,00", "A;2,00", "Total geral;x"},
       "A 300 sub=null diverge=[]\n", 0, 0},
      {"an unreadable SUBTOTAL only closes", {"A;1,00", "SUBTOTAL;abc", "SUBTOTAL;1,00"}, "A 100 sub=null diverge=[]\n",
       0, 0},
      {"a problem line does not break the run", {"A;1,00", "A;1.234", ";2,00", "A;2,00", "SUBTOTAL;3,00"},
       "A 300 sub=300 diverge=[]\n", 1, 0},
      {"blank lines neither", {"A;1,00", "", " ; ", "A;2,00", "SUBTOTAL;3,00"}, "A 300 sub=300 diverge=[]\n", 1, 0},
      {"Sub-total is a person", {"A;1,00", "Sub-total;2,00", "SUBTOTAL;2,00"},
       "A 100 sub=null diverge=[]\nSub-total 200 sub=200 diverge=[]\n", 1, 0},
      {"negative amounts", {"A;(R$ 10,00)", "A;-10,00", "B;1,00", "SUBTOTAL;1,00"},
       "A -2000 sub=null diverge=[]\nB 100 sub=100 diverge=[]\n", 1, 0},
      {"spellings of one key are one person", {"Maria da Conceição;1,00", "MARIA DA CONCEICAO;1,00", "Maria da Conceicao.;1,00",
                                               "SUBTOTAL;3,00"},
       "Maria da Conceição 300 sub=300 diverge=[]\n", 1, 0},
      {"names of signs only are one person", {"***;1,00", "-;2,00", "SUBTOTAL;3,00"}, "*** 300 sub=300 diverge=[]\n", 1, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> rows = {"Funcionário;Valor"};
    rows.insert(rows.end(), c.rows.begin(), c.rows.end());
    Json sheet = compras::ler_csv(lines(rows));
    EXPECT_EQ(person_lines(sheet), c.people) << c.what;
    EXPECT_EQ(sheet["subtotais"], c.checked) << c.what;
    EXPECT_EQ(sheet["subtotais_divergentes"], c.differing) << c.what;
  }
}

TEST(PurchasesSheet, FiftyProblemLinesAtMost) {
  std::vector<std::string> rows = {"Funcionário;Valor", "ANA;1,00"};
  for (int i = 0; i < 51; ++i) rows.push_back(i == 0 ? ";x" : "ANA;x");
  Json problems = compras::ler_csv(lines(rows))["linhas_com_problema"];
  ASSERT_EQ(problems.size(), 50u);
  EXPECT_EQ(json_text::dumps(problems[0]), R"({"linha": 3, "motivo": "sem nome"})");  // no name, whatever the amount
  EXPECT_EQ(json_text::dumps(problems[49]), R"({"linha": 52, "motivo": "valor ilegível"})");
}

// April and May have three purchases each, and April wins because it was counted first. The date
// behind an x counts as well, and month 13 is listed because dates are not checked against the
// calendar.
TEST(PurchasesSheet, TheMonthCountedMostOftenFirstCountedOnTies) {
  Json sheet = compras::ler_csv(lines({"Funcionário;Data;Valor", "A;01/04/2026;1,00", "A;02/04/2026;1,00",
                                       "B;x 03/04/2026;1,00", "B;01/05/2026;1,00", "C;02/05/2026;1,00",
                                       "C;03/05/2026;1,00", "C;01/13/2026;1,00"}));
  EXPECT_EQ(sheet["competencia_detectada"], "2026-04");
  EXPECT_EQ(sheet["competencias_encontradas"], Json::parse(R"(["2026-04", "2026-05", "2026-13"])"));
}

// The quotes protect both the separator and the line break, so the cell keeps them and the columns
// after it do not shift.
TEST(PurchasesSheet, AQuotedCellSpanningLinesIsOneRecord) {
  Json sheet = compras::ler_csv("Funcionário;Histórico;Valor\nANA;\"leite; pão\nqueijo\";5,00\nBIA;;1,00\n");
  EXPECT_EQ(sheet["pessoas"][0]["compras"][0]["historico"], "leite; pão\nqueijo");
  EXPECT_EQ(sheet["pessoas"][1]["primeira_linha"], 3);  // the fourth physical line
}

}  // namespace
