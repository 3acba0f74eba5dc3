/*
 * Exercises the employee sheet import, from raw CSV bytes to one result line per employee.
 * lote::ler either refuses the whole sheet, which message_of turns into text to compare, or
 * returns a Json array whose lines carry a status of novo, existe or erro and a motive. The later
 * tests call the cell readers for rates, dates and short names directly, since the line results
 * rest on them. The tests share no state: each builds its own sheet and passes the set of
 * registrations already stored.
 */
#include <gtest/gtest.h>

#include "common/encoding.h"
#include "common/json_text.h"
#include "importers/lote.h"
#include "support/refusal.h"

namespace {

using testsupport::message_of;

// Rows built against this header are positional, so an omitted value still needs its semicolon: in
// "7;  Ab ;;pj" the empty third cell is the short name and pj lands in the contract.
const char* const HEADER = "Registro;Nome completo;Nome abreviado;Contrato;Setor;Função;Diária (R$);Início do contrato";

std::string sheet(const std::vector<std::string>& rows, const std::string& header = HEADER) {
  std::string out = header + "\n";
  for (const std::string& r : rows) out += r + "\n";
  return out;
}

// "linha status motivo | reg contract daily hired short" of each line.
std::vector<std::string> brief(const Json& lines) {
  // Empty fields keep their separating blanks, so a good row without motive or date reads "5 novo
  // | 55 CLT 0  Caio Lima". The expected texts depend on those double and trailing spaces.
  std::vector<std::string> out;
  for (const Json& l : lines)
    out.push_back(std::to_string(l["linha"].get<std::int64_t>()) + " " + l["status"].get<std::string>() + " " +
                  l["motivo"].get<std::string>() + " | " + l["reg"].get<std::string>() + " " +
                  l["contract"].get<std::string>() + " " + std::to_string(l["daily_cents"].get<std::int64_t>()) + " " +
                  l["hired_on"].get<std::string>() + " " + l["short_name"].get<std::string>());
  return out;
}

using Brief = std::vector<std::string>;

// Neither 101 nor 102 is among the stored registrations, so both rows are novo. Bruno's short name
// cell is blank in the template and is derived from the full name, while Ana's is taken as
// written. His 120,00 becomes 12000 cents and her blank rate 0. Comparing dumped text also fixes
// the order of the keys.
TEST(EmployeeSheet, TheTemplateReadsBackAsTwoNewEmployees) {
  Json lines = lote::ler(lote::modelo_csv(), {"7", "abc"});
  EXPECT_EQ(json_text::dumps(lines),
            R"([{"linha": 2, "reg": "101", "full_name": "Ana Exemplo da Silva", "short_name": "Ana E. Silva", )"
            R"("contract": "CLT", "sector": "Caixa", "job_title": "Operadora de caixa", "daily_cents": 0, )"
            R"("hired_on": "2024-03-01", "status": "novo", "motivo": ""}, )"
            R"({"linha": 3, "reg": "102", "full_name": "Bruno Modelo Souza", "short_name": "Bruno M. Souza", )"
            R"("contract": "FREELANCER", "sector": "Açougue", "job_title": "Auxiliar", "daily_cents": 12000, )"
            R"("hired_on": "", "status": "novo", "motivo": ""}])");
}

// The template starts with the UTF-8 mark and ends its lines in CRLF. Changing any title or sample
// cell means updating the expected text, the size below and the previous test together.
TEST(EmployeeSheet, TheTemplateByteForByte) {
  const std::string expected =
      "\xEF\xBB\xBF"
      "Registro;Nome completo;Nome abreviado;Contrato;Setor;Função;Diária (R$);Início do contrato\r\n"
      "101;Ana Exemplo da Silva;Ana E. Silva;CLT;Caixa;Operadora de caixa;;01/03/2024\r\n"
      "102;Bruno Modelo Souza;;FREELANCER;Açougue;Auxiliar;120,00;\r\n";
  std::string bytes = lote::modelo_csv();
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(bytes.size(), 241u);
  EXPECT_EQ(lote::modelo_csv(), bytes);
  EXPECT_TRUE(encoding::is_utf8(bytes));
  // No template cell contains the separator, so none needs quoting.
  EXPECT_EQ(bytes.find('"'), std::string::npos);
  // Each title reduces to the first header key of its column.
  std::vector<std::string> keys;
  // _norm folds accents, raises case and drops blanks and punctuation. From "Diária (R$)" the R of
  // the currency sign survives, which gives DIARIAR.
  for (std::string_view t : lote::COLUNAS) keys.push_back(lote::_norm(t));
  EXPECT_EQ(keys, (std::vector<std::string>{"REGISTRO", "NOMECOMPLETO", "NOMEABREVIADO", "CONTRATO", "SETOR", "FUNCAO",
                                            "DIARIAR", "INICIODOCONTRATO"}));
}

// The cases follow the order of the checks: Excel signature, decoding, empty content, columns,
// length, and finally whether a row with content remains. The first case has a valid header after
// the signature and is still refused as Excel. Byte 0x81 is neither valid UTF-8 in that place nor
// assigned in Windows-1252, so both readings fail. Two bare newlines are not an empty sheet but
// one without its columns.
TEST(EmployeeSheet, RefusesTheWholeSheetInOrder) {
  const std::string columns = "Use a planilha modelo do KAVU: faltam as colunas \"Registro\" e \"Nome completo\".";
  std::string too_long = "Registro;Nome completo\n";
  for (int i = 0; i < 3001; ++i) too_long += "\n";  // 3002 records, every row blank
  std::string long_without_reg = "Matrícula x;Nome\n" + std::string(4000, '\n');
  const std::pair<std::string, std::string> cases[] = {
      {std::string("PK\x03\x04", 4) + "Registro;Nome completo\n1;Ana Lima\n",
       "Arquivo do Excel (.xlsx). No Excel, use Arquivo > Salvar como > CSV (separado por ponto e vírgula)."},
      {"Registro;Nome completo\n1;Ana\x81\n",
       "Não foi possível ler o arquivo. Salve a planilha como CSV (separado por ponto e vírgula)."},
      {"", "Planilha vazia."},
      {"\xEF\xBB\xBF", "Planilha vazia."},
      {"\n\n", columns},
      {"Registro;Nome\xE7\n1;Ana Lima\n", columns},            // Windows-1252: "Nomeç" reduces to NOMEC
      {"\xEF\xBB\xBFRegistro;Nome\xE7\n1;Ana Lima\n", columns},  // the mark then reads as "ï»¿": IREGISTRO
      {"Registro;Nome abreviado\n1;Ana\n", columns},
      {"Nome completo;Data de admissão\nAna Lima;1\n", columns},
      {long_without_reg, columns},  // the columns are checked before the length
      {too_long, "No máximo 3.000 funcionários por planilha."},
      {"Registro;Nome completo\n", "Nenhum funcionário na planilha."},
      {"Registro;Nome completo\n\n ; \n;\n", "Nenhum funcionário na planilha."},
  };
  // Capturing the structured bindings in the lambda needs C++20.
  for (const auto& [bytes, message] : cases) EXPECT_EQ(message_of([&] { lote::ler(bytes, {}); }), message) << bytes;
}

TEST(EmployeeSheet, ThreeThousandRowsAtMost) {
  std::vector<std::string> rows;
  for (int i = 1; i <= 3000; ++i) rows.push_back(std::to_string(i) + ";Pessoa Numero");
  EXPECT_EQ(lote::ler(sheet(rows, "Registro;Nome completo"), {}).size(), 3000u);
  // One blank record after 3000 good ones is enough for the refusal, so the limit counts records
  // before blank rows are dropped.
  rows.push_back("");
  EXPECT_EQ(message_of([&] { lote::ler(sheet(rows, "Registro;Nome completo"), {}); }),
            "No máximo 3.000 funcionários por planilha.");
}

// The checks run registration, name, contract, rate, date, and the first failure gives the motive.
// What was read before it stays on the line: the row with registration 11 fails on its date but
// keeps 123456 cents. A contract not yet checked shows only its raised text, so "freela" stays
// FREELA on the first row, whereas a row that passes the check shows FREELANCER. A blank contract
// means CLT, and failed lines have no short name.
TEST(EmployeeSheet, EachRowGetsTheFirstFailedCheck) {
  Json lines = lote::ler(sheet({
                             "12a;Ana Lima;;freela;;;abc;xx",          // registration first
                             " ;Ana Lima",                             // blank registration with a name
                             "-5;Ana Lima",
                             "1 2;Ana Lima",
                             "7;  Ab ;;pj",                          // name before contract
                             "8;Ana Lima;;pj;;;abc",                   // contract before rate
                             "9;Ana Lima;;CLT;;;1.234",                // rate before date
                             "10;Ana Lima;;free;;;0,00;xx",            // a freelancer needs a rate
                             "11;Ana Lima;;DIARISTA;;;R$ 1.234,56;2024-3-1",
                             "12;Ana Lima;;;;;;29/02/2023",
                             "13;Ana Lima;;;;;;31/04/2024",
                             "14;Ana Lima;;;;;;01/03/24",
                             "15;Ana Lima;;Freela;;;120,5;1/3/2024",
                             "16;Ana  Maria de Souza Lima;;clt;;;;2024-03-01",
                             "17;Ana Maria da Silva;;CLT;;;-10",
                         }),
                         {});
  EXPECT_EQ(brief(lines), (Brief{
                              "2 erro registro precisa ser só números | 12a FREELA 0  ",
                              "3 erro registro precisa ser só números |  CLT 0  ",
                              "4 erro registro precisa ser só números | -5 CLT 0  ",
                              "5 erro registro precisa ser só números | 1 2 CLT 0  ",
                              "6 erro nome completo vazio | 7 PJ 0  ",
                              "7 erro contrato deve ser CLT ou FREELANCER | 8 PJ 0  ",
                              "8 erro diária inválida | 9 CLT 0  ",
                              "9 erro freelancer precisa da diária | 10 FREELANCER 0  ",
                              "10 erro data inválida (use DD/MM/AAAA) | 11 FREELANCER 123456  ",
                              "11 erro data inexistente no calendário | 12 CLT 0  ",
                              "12 erro data inexistente no calendário | 13 CLT 0  ",
                              "13 erro data inválida (use DD/MM/AAAA) | 14 CLT 0  ",
                              "14 novo  | 15 FREELANCER 12050 2024-03-01 Ana Lima",
                              "15 novo  | 16 CLT 0 2024-03-01 Ana M. S. Lima",
                              "16 erro diária inválida | 17 CLT 0  ",
                          }));
  // Index 13 is the row with registration 16; the doubled blank inside its name is reduced to one.
  EXPECT_EQ(lines[13]["full_name"], "Ana Maria de Souza Lima");
  // A two-letter name is refused as empty, yet the line keeps its trimmed text.
  EXPECT_EQ(lines[4]["full_name"], "Ab");
}

// Registrations are compared without leading zeros, so 00123 equals 123 and 000 equals 0. The
// repeat check comes before the lookup among stored ones: Eva's 42 is both and is reported as
// repeated. Dora's line, although only existe, has already claimed the number. A stored value that
// is not a number, such as x9, does no harm.
TEST(EmployeeSheet, RepeatsWithinTheSheetAndStoredRegistrations) {
  Json lines = lote::ler(sheet({
                             "00123;Ana Lima",
                             "123;Bia Lima",       // the same registration by value
                             "55;Ca",              // fails: does not claim 55
                             "55;Caio Lima",
                             "0042;Dora Lima",     // stored as 42
                             "42;Eva Lima",
                             "000;Zero Lima",
                         }),
                         {"42", "x9", "0"});
  EXPECT_EQ(brief(lines), (Brief{
                              "2 novo  | 123 CLT 0  Ana Lima",
                              "3 erro registro repetido na planilha | 123 CLT 0  Bia Lima",
                              "4 erro nome completo vazio | 55 CLT 0  ",
                              "5 novo  | 55 CLT 0  Caio Lima",
                              "6 existe registro já cadastrado (não será alterado) | 42 CLT 0  Dora Lima",
                              "7 erro registro repetido na planilha | 42 CLT 0  Eva Lima",
                              "8 existe registro já cadastrado (não será alterado) | 0 CLT 0  Zero Lima",
                          }));
}

TEST(EmployeeSheet, ColumnsByTitleSeparatorByFirstLine) {
  // Titles whatever their case, accents and punctuation; the leftmost of Nome and Nome completo.
  Json a = lote::ler("Nome,MATRÍCULA,Nome completo,Diária (R$)\nAna Lima,7,Outro Nome,\"1,50\"\n", {});
  EXPECT_EQ(a[0]["full_name"], "Ana Lima");
  EXPECT_EQ(a[0]["reg"], "7");
  // Quotes keep the comma inside the cell, so "1,50" is one rate of 150 cents.
  EXPECT_EQ(a[0]["daily_cents"], 150);
  // A first line with one ";" and one "," splits on ";".
  Json b = lote::ler("Código;Nome, completo\n8;Bia, Lima\n", {});
  EXPECT_EQ(b[0]["full_name"], "Bia, Lima");
  // Short rows read missing cells as empty; cells beyond the known columns are ignored.
  Json d = lote::ler("Registro;Nome completo;Setor\n8;Bia Lima\n9;Caio Lima;Caixa;extra;cells\n", {});
  EXPECT_EQ(d[0]["sector"], "");
  EXPECT_EQ(d[1]["sector"], "Caixa");
  // Tabs with neither ";" nor ",".
  Json c = lote::ler("Registro\tNome completo\tApelido\n10\tDora Maria Lima\t Dorinha \n", {});
  // Apelido is another title for the short name, and a given value is trimmed and used in place of
  // the derived "Dora M. Lima".
  EXPECT_EQ(c[0]["short_name"], "Dorinha");
  EXPECT_EQ(c[0]["linha"], 2);
}

// With a comma, dots and blanks only group digits, so "R$ 1 234,56" is 123456 cents. Without one,
// a dot followed by one or two digits is the decimal mark: "120.5" is 12050. The last accepted
// value is the largest allowed.
TEST(EmployeeSheet, DailyRates) {
  const std::pair<std::string, std::int64_t> ok[] = {
      {"", 0}, {"R$", 0}, {"120", 12000}, {"120,00", 12000}, {"R$ 120,00", 12000}, {"120,5", 12050},
      {"1.234,56", 123456}, {"120.5", 12050}, {"120.50", 12050}, {" R$ 1 234,56 ", 123456},
      {"999.999.999,99", 99999999999},
  };
  for (const auto& [cell, cents] : ok) EXPECT_EQ(lote::_cents(cell), cents) << cell;
  // "1.234" has three digits after its only dot and is refused rather than read as either 1234 or
  // 1.234. Twelve whole digits are still readable and get the limit message further down, while
  // thirteen are refused here as invalid.
  for (std::string bad : {"1.234", "1,234.56", "-10", "10-", "abc", "1.000.000.000.000,00"})
    EXPECT_EQ(message_of([&] { lote::_cents(bad); }), "diária inválida") << bad;
  // Readable, but beyond what the store keeps: told at the preview, on the line's own record.
  for (std::string over : {"1.000.000.000,00", "999.999.999.999,99"})
    EXPECT_EQ(message_of([&] { lote::_cents(over); }), "diária acima de R$ 999.999.999,99") << over;
  Json lines = lote::ler("Registro;Nome completo;Contrato;Diária\n10;Dora Maria Lima;FREELANCER;1.000.000.000,00\n", {});
  EXPECT_EQ(lines[0]["linha"], 2);
  EXPECT_EQ(lines[0]["status"], "erro");
  EXPECT_EQ(lines[0]["motivo"], "diária acima de R$ 999.999.999,99");
}

// Two shapes are read: day/month/year with one or two digits for day and month, and the padded
// year-month-day form. So 1/3/2024 passes and 2024-3-1 does not. Shape is tested before the
// calendar, which is why 01/13/2024 and year 0000 are reported as nonexistent dates and not as
// badly written ones.
TEST(EmployeeSheet, Dates) {
  const std::pair<std::string, std::string> ok[] = {
      {"", ""}, {"  ", ""}, {"1/3/2024", "2024-03-01"}, {" 2024-03-01 ", "2024-03-01"}, {"29/02/2024", "2024-02-29"},
      {"31/12/0001", "0001-12-31"},
  };
  for (const auto& [cell, date] : ok) EXPECT_EQ(lote::_data(cell), date) << cell;
  const std::pair<std::string, std::string> bad[] = {
      {"2024-3-1", "data inválida (use DD/MM/AAAA)"},  {"01/03/24", "data inválida (use DD/MM/AAAA)"},
      {"01032024", "data inválida (use DD/MM/AAAA)"},  {"001/03/2024", "data inválida (use DD/MM/AAAA)"},
      {"29/02/2023", "data inexistente no calendário"}, {"31/04/2024", "data inexistente no calendário"},
      {"01/13/2024", "data inexistente no calendário"}, {"00/01/2024", "data inexistente no calendário"},
      {"01/01/0000", "data inexistente no calendário"},
  };
  for (const auto& [cell, message] : bad) EXPECT_EQ(message_of([&] { lote::_data(cell); }), message) << cell;
}

// The first and last words stay as typed, even when they are particles: "Da De Do" gives "Da Do".
// Between them da, das and de are dropped and other words shrink to a capital initial, including
// accented letters of more than one byte, as in "élcio" to "É.".
TEST(EmployeeSheet, ShortNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"Ana Exemplo da Silva", "Ana E. Silva"}, {"Bruno Modelo Souza", "Bruno M. Souza"},
      {"Maria das Dores", "Maria Dores"},       {"Ana maria de souza lima", "Ana M. S. lima"},
      {"Da De Do", "Da Do"},                     {"Ana Lima", "Ana Lima"},
      {"Ana", "Ana"},                            {"josé élcio ramos", "josé É. ramos"},
  };
  for (const auto& [full, short_name] : cases) EXPECT_EQ(lote::abreviar(full), short_name) << full;
}

}  // namespace
