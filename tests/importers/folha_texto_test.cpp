#include <gtest/gtest.h>

#include "common/json_text.h"
#include "importers/folha.h"
#include "support/refusal.h"

namespace {

using testsupport::message_of;

const std::string TITLE = "EMPRESA EXEMPLO LTDA - folha de pagamento\n";
const std::string NO_ROW = "Nenhuma linha de salário foi reconhecida. Use o resumo de líquidos da Alterdata ou uma planilha "
                           "com registro, nome e valor em cada linha.";

Json read(const std::string& text) { return folha::ler_texto(text, 1); }

// "reg_raw reg|name|cents" of each row.
std::vector<std::string> rows_of(const Json& info) {
  std::vector<std::string> out;
  for (const Json& r : info["rows"])
    out.push_back(r["reg_raw"].get<std::string>() + " " + r["reg"].get<std::string>() + "|" +
                  r["name"].get<std::string>() + "|" + std::to_string(r["cents"].get<std::int64_t>()));
  return out;
}

using Rows = std::vector<std::string>;

TEST(PayrollText, RowLinesAndLinesThatAreNot) {
  const std::pair<std::string, std::string> rows[] = {
      {"0012 JOSÉ DA SILVA 1.234,56", "0012 12|JOSÉ DA SILVA|123456"},
      {"000 JOSE 0,00", "000 0|JOSE|0"},
      {"12 maria d'ávila 950,5", "12 12|maria d'ávila|95050"},
      {"12JOSE 10,00", "12 12|JOSE|1000"},
      {"  7  ANA\tMARIA   0,05  ", "7 7|ANA MARIA|5"},
      {"12 JOSE 1.234.567,00", "12 12|JOSE|123456700"},
      {"12 JOSE 1234,56", "12 12|JOSE|123456"},
      {"123456789 ÀLVARO ÝGOR-X´Y. 1,00", "123456789 123456789|ÀLVARO ÝGOR-X´Y.|100"},
      {"5 A×B 1,00", "5 5|A×B|100"},
      {"12 JO 10,00", "12 12|JO|1000"},  // three name characters, the space after JO included
  };
  for (const auto& [line, row] : rows) EXPECT_EQ(rows_of(read(TITLE + line + "\n")), Rows{row}) << line;

  const std::string sentinel = "99 SENTINELA 1,00";
  const std::string not_rows[] = {
      "1234567890 JOSE 10,00", "12 JOSE 2º 10,00", "12 JOSE 12.34,00", "12 JOSE 1.234", "12 JOSE 10,001",
      "12 JOSÉ ÷ 10,00", "12 ÿVES 10,00", "12 JOSE 10,00 x", "x 12 JOSE 10,00", "12 -JOSE 10,00",
      "12 " + std::string(122, 'A') + " 1,00",
  };
  for (const std::string& line : not_rows)
    EXPECT_EQ(rows_of(read(TITLE + line + "\n" + sentinel)), Rows{"99 99|SENTINELA|100"}) << line;
  EXPECT_EQ(rows_of(read(TITLE + "12 " + std::string(121, 'A') + " 1,00")).size(), 1u);
}

TEST(PayrollText, NamesRunOverLinesAndRepeatedRegistrationsAreFlagged) {
  Json info = read(TITLE + "12 JOSE DA\nSILVA 1.000,00\n0012 ANA 10,00\n13 BIA\n\n  LIMA\n 20,00\n0015\nCARLOS 3,00\n");
  EXPECT_EQ(rows_of(info),
            (Rows{"12 12|JOSE DA SILVA|100000", "0012 12|ANA|1000", "13 13|BIA LIMA|2000", "0015 15|CARLOS|300"}));
  std::vector<bool> duplicate;
  for (const Json& r : info["rows"]) duplicate.push_back(r["duplicate"].get<bool>());
  EXPECT_EQ(duplicate, (std::vector<bool>{true, true, false, false}));
  EXPECT_EQ(info["sum_cents"], 103300);
  // "SILVA 1.000,00" and "CARLOS 3,00" alone are no recognised text; " 20,00" holds no letter.
  EXPECT_EQ(info["linhas_ignoradas"], 2);

  // A row over lines to an amount of one decimal is the first piece of an amount wrapped in its
  // cell, its rest elsewhere, and the lines between may be another person's: no row, and its
  // amount line is counted as not read. On the registration's own line one decimal is kept.
  Json torn = read(TITLE + "7\nCAIO\nPEREIRA 7.494,3\n2\n12 JOSE DA\nSILVA 1.000,5\n13 BIA 20,5\n");
  EXPECT_EQ(rows_of(torn), (Rows{"13 13|BIA|2050"}));
  EXPECT_EQ(torn["linhas_ignoradas"], 2);
}

TEST(PayrollText, TheWholeSummary) {
  Json info = read(
      "EMPRESA EXEMPLO LTDA\nRESUMO DE LÍQUIDOS\nPeríodo: 01/03/2024 a 31/03/2024\n0012 JOSÉ DA SILVA 1.234,56\n"
      "Vale transporte 35,00\nTotal geral 1.000,00\nSUBTOTAL 5,00\nTotal por Empresa => 1.234,56\n");
  EXPECT_EQ(json_text::dumps(info),
            R"({"rows": [{"reg_raw": "0012", "reg": "12", "name": "JOSÉ DA SILVA", "cents": 123456, "duplicate": false}], )"
            R"("detected_month": "2024-03", "sum_cents": 123456, "pdf_total_cents": 123456, "pages": 1, )"
            R"("format": "Resumo de Líquidos", "linhas_ignoradas": 1})");
}

TEST(PayrollText, FormatByTheWordForNetValues) {
  const std::pair<std::string, std::string> cases[] = {
      {"líquidos", "Resumo de Líquidos"},   {"LÍQUIDOS", "Resumo de Líquidos"}, {"Liquidos", "Resumo de Líquidos"},
      {"valoresliquidosx", "Resumo de Líquidos"}, {"LIQUIDOſ", "Resumo de Líquidos"}, {"liquido", "Planilha de líquidos"},
      {"lìquidos", "Planilha de líquidos"},
  };
  for (const auto& [word, format] : cases) EXPECT_EQ(read(TITLE + word + "\n1 ANA 1,00")["format"], format) << word;
}

TEST(PayrollText, TheMonthComesFromThePeriod) {
  const std::pair<std::string, Json> cases[] = {
      {"Período 01/03/2024 a 31/03/2024", "2024-03"},
      {"01/02/2024 a 28/02/2024", "2024-02"},
      {"01/02/2024 a 27/02/2024", nullptr},
      {"01/03/2024 a 31/04/2024", nullptr},
      {"01/05/2024 15/05/2024 31/05/2024", nullptr},           // only the next date counts
      {"01/05/2024 15/05/2024 01/06/2024 30/06/2024", "2024-06"},  // a later start still qualifies
      {"01/03/1999 a 31/03/1999", nullptr},                    // years outside 20xx are not dates
      {"101/03/2024 a 31/03/2024", nullptr},                   // digits right before a date hide it
      {"01/13/2024 a 31/13/2024", "2024-13"},                  // no calendar check
      {"emitido 31/03/2024", nullptr},
  };
  for (const auto& [text, month] : cases)
    EXPECT_EQ(read(TITLE + text + "\n1 ANA 1,00")["detected_month"], month) << text;
}

TEST(PayrollText, TheDeclaredTotalInBothForms) {
  const std::pair<std::string, Json> cases[] = {
      {"Total por Empresa => 12.345,67", 1234567},
      {"12.345,67 Total por Empresa", 1234567},
      {"TOTAL POR EMPRESA=>1,00", 100},
      {"Total por Empresa => R$ 12.345,67", 1234567},  // a spreadsheet's currency format
      {"Total por Empresa =>\nR$\u00a02,50", 250},
      {"total\npor  Empresa =>\n2,50", 250},
      {"9,99\nTotal por Empresa\nTotal por Empresa => 1,00", 100},  // the first form wins wherever it stands
      {"Total por Empresa => 1,0", nullptr},
      {"Total da Empresa => 1,00", nullptr},
  };
  for (const auto& [text, total] : cases)
    EXPECT_EQ(read(TITLE + text + "\n1 ANA 1,00")["pdf_total_cents"], total) << text;
  // A row's amount right before the label reads as the total in the second form.
  EXPECT_EQ(read(TITLE + "1 ANA 3,00\nTotal por Empresa")["pdf_total_cents"], 300);
}

TEST(PayrollText, IgnoredLinesEndInAnAmountAndHoldALetter) {
  const std::pair<std::string, int> cases[] = {
      {"Vale transporte 35,00", 1}, {"Total geral 1.000,00", 0}, {"SUBTOTAL 5,00", 0}, {"sub-TOTAL 5,00", 0},
      {"35,00", 0},                 {"Ç 1,5  ", 1},              {"x 1,000", 0},       {"x 1,00 y", 0},
      {"ANA 1,00", 1},              {"\u00ff 2,00", 1},          {"\u0100 2,00", 0},
  };
  for (const auto& [line, ignored] : cases)
    EXPECT_EQ(read(TITLE + "1 ANA 1,00\n" + line + "\n")["linhas_ignoradas"], ignored) << line;
}

TEST(PayrollText, RefusalsAfterExtraction) {
  const std::string short_text = "  " + std::string(39, 'x') + "\n\n";
  EXPECT_EQ(message_of([&] { read(short_text); }),
            "PDF sem texto selecionável (digitalização/imagem). Exporte um PDF textual do sistema de folha.");
  EXPECT_EQ(message_of([&] { read("\n" + std::string(20, 'x') + "  " + std::string(18, 'y') + " "); }), NO_ROW);
  EXPECT_EQ(message_of([&] { read("á" + std::string(38, 'x') + "ç"); }), NO_ROW);  // characters, not bytes

  std::string many = TITLE;
  for (int i = 1; i <= 2500; ++i) many += std::to_string(i) + " PESSOA 1,00\n";
  Json info = read(many);
  EXPECT_EQ(info["rows"].size(), 2500u);
  EXPECT_EQ(info["sum_cents"], 250000);
  EXPECT_EQ(message_of([&] { read(many + "2501 PESSOA 1,00\n"); }), "Quantidade excessiva de lançamentos no PDF.");
}

TEST(PayrollText, AmountsTooLargeRefuseTheDocumentInsteadOfWrapping) {
  // Past what the store keeps, the line is named at the preview rather than refused at the commit.
  EXPECT_EQ(message_of([&] { read(TITLE + "12 JOSE 1.000.000.000,00"); }),
            "O PDF traz um valor acima de 999.999.999,99, o maior que o programa guarda, na linha: 12 JOSE "
            "1.000.000.000,00.");
  EXPECT_EQ(message_of([&] { read(TITLE + "12 JOSE 1.000.000.000.000.000,00"); }),
            "O PDF traz um valor grande demais para ser lido: 1.000.000.000.000.000,00.");
  EXPECT_EQ(message_of([&] { read(TITLE + "12 JOSE 1,00\nTotal por Empresa => 99999999999999999999,00"); }),
            "O PDF traz um valor grande demais para ser lido: 99999999999999999999,00.");
  EXPECT_EQ(read(TITLE + "12 JOSE 999.999.999,99")["sum_cents"], 99999999999);
}

TEST(PayrollText, LongRunsOfBlankLinesOrDigitsStayCheap) {
  std::string blank_lines;
  for (int i = 0; i < 200000; ++i) blank_lines += " \n";
  Json info = read(TITLE + blank_lines + "12 JOSE 1,00\n" + blank_lines + std::string(200000, '1') + " Total por Empresa\n");
  EXPECT_EQ(rows_of(info), Rows{"12 12|JOSE|100"});
  EXPECT_EQ(info["pdf_total_cents"], nullptr);
  EXPECT_EQ(message_of([&] { read(TITLE + "12 JOSE 1,00\n" + std::string(200000, '1') + ",25 \n Total por Empresa"); }),
            "O PDF traz um valor grande demais para ser lido: " + std::string(40, '1') + ".");
  EXPECT_EQ(read(TITLE + "12 JOSE 1,00\n" + std::string(200000, '.') + "5,25 \n Total por Empresa")["pdf_total_cents"], 525);
}

TEST(PayrollText, ANetPrintedNegativeIsNeverARowToPay) {
  // Each form of a negative amount, beside a row that is paid: the negative line is listed
  // apart with its person and amount below zero, and counts neither in the sum nor as ignored.
  const std::pair<std::string, std::string> negatives[] = {
      {"0021 CARLOS -457,31", "0021 21|CARLOS|-45731"},
      {"0021 CARLOS - 457,31", "0021 21|CARLOS|-45731"},
      {"0021 CARLOS (1.457,31)", "0021 21|CARLOS|-145731"},
      {"0021 CARLOS 457,31-", "0021 21|CARLOS|-45731"},
      {"0021 CARLOS 457,31 -", "0021 21|CARLOS|-45731"},
      {"0021 ANA-MARIA \u2212457,31", "0021 21|ANA-MARIA|-45731"},
      {"0021 ANA MARIA \u20130,5", "0021 21|ANA MARIA|-50"},
  };
  for (const auto& [line, negative] : negatives) {
    Json info = read(TITLE + "0020 BIA 10,00\n" + line + "\n");
    EXPECT_EQ(rows_of(info), Rows{"0020 20|BIA|1000"}) << line;
    EXPECT_EQ(info["sum_cents"], 1000) << line;
    EXPECT_EQ(info["linhas_ignoradas"], 0) << line;
    ASSERT_EQ(info["liquidos_negativos"].size(), 1u) << line;
    const Json& n = info["liquidos_negativos"][0];
    EXPECT_EQ(n["reg_raw"].get<std::string>() + " " + n["reg"].get<std::string>() + "|" + n["name"].get<std::string>() +
                  "|" + std::to_string(n["cents"].get<std::int64_t>()),
              negative)
        << line;
    EXPECT_EQ(n["motivo"], "Líquido negativo no PDF: não importado.");
  }
  // A hyphen inside a name is no sign; a reading without negative nets has no such key.
  Json plain = read(TITLE + "0020 ANA-MARIA 10,00\n");
  EXPECT_EQ(rows_of(plain), Rows{"0020 20|ANA-MARIA|1000"});
  EXPECT_FALSE(plain.contains("liquidos_negativos"));
  // Only negative lines: nothing to pay, so nothing recognised.
  EXPECT_EQ(message_of([&] { read(TITLE + "0021 CARLOS -457,31\n"); }), NO_ROW);
}

TEST(PayrollText, ThePrintedTotalAgreesWithOrWithoutTheNegativeNets) {
  const std::string lines = TITLE + "0020 BIA 1.000,00\n0021 CARLOS -457,31\n0022 DINA 500,00\n";
  const std::pair<std::string, bool> cases[] = {
      {"", true},                                // no total printed
      {"Total por Empresa => 1.042,69", true},   // every net, the negative taken off
      {"Total por Empresa => 1.500,00", true},   // only the nets paid
      {"Total por Empresa => 1.957,31", false},  // the negative read as positive
      {"Total por Empresa => 1.042,68", false},
  };
  for (const auto& [total, agrees] : cases) EXPECT_EQ(folha::total_confere(read(lines + total)), agrees) << total;
  EXPECT_FALSE(folha::total_confere(read(TITLE + "0020 BIA 1.000,00\nTotal por Empresa => 999,99")));
}

TEST(PayrollText, TypographicApostrophesAndTheGraveAccentAreApostrophesInNames) {
  const std::pair<std::string, std::string> rows[] = {
      {"0012 CONCEIÇÃO D\u2019ÁVILA 1,00", "0012 12|CONCEIÇÃO D\u2019ÁVILA|100"},
      {"0012 JOANA D\u02BCARC 1,00", "0012 12|JOANA D\u02BCARC|100"},
      {"0012 JOANA D`ARC 1,00", "0012 12|JOANA D`ARC|100"},
  };
  for (const auto& [line, row] : rows) EXPECT_EQ(rows_of(read(TITLE + line + "\n")), Rows{row}) << line;
}

TEST(PayrollText, InvalidUtf8IsReadAsReplacementCharacters) {
  Json info = read(TITLE + "\xff\xfe 12 JOSE 1,00\n13 ANA 2,00\n");
  EXPECT_EQ(rows_of(info), Rows{"13 13|ANA|200"});
}

}  // namespace
