// The purchases import over HTTP: a sheet previewed and committed, the commit's refusals, and
// that a commit writes all of its rows or none.
#include <gtest/gtest.h>

#include "common/json_text.h"
#include "common/text.h"
#include "support/imports.h"

namespace {

using testsupport::HttpReply;

const std::string EXPIRED = "Prévia expirou. Carregue a planilha novamente.";

// UTF-8 text of Latin-1 characters as Windows-1252 bytes, as the store's system exports them.
std::string as_1252(const std::string& utf8) {
  std::string out;
  // Each code point becomes one byte, for example É (U+00C9) becomes 0xC9. This holds for the
  // accented letters used here, which have the same number in both encodings. A character above
  // U+00FF would be cut to its low byte, so sheet text must stay within Latin-1.
  for (char32_t cp : unicode::decode(utf8)) out.push_back(static_cast<char>(cp));
  return out;
}

// The amounts are chosen to give one case each: José 45,90 + 4,10 = 50,00 over two rows, Zé 10,00
// with no such employee, Maria -15,00 + 5,00 = -10,00 because brackets mean negative, and Ana 1,00
// against a subtotal of 2,00. Together they make 51,00.
const std::string SHEET = as_1252(
    "Funcionário;Emissão;Baixa;Origem;Histórico;Valor\r\n"
    "JOSÉ DA SILVA;02/03/2024;31/03/2024;PDV - 1;VALE AUTORIZADO;R$ 45,90\r\n"
    "JOSÉ DA SILVA;03/03/2024;;PDV - 2;;R$ 4,10\r\n"
    "ZÉ BALCÃO;04/03/2024;;;;10,00\r\n"
    "MARIA SOUZA;05/03/2024;;;;(R$ 15,00)\r\n"
    "MARIA SOUZA;06/03/2024;;;;5,00\r\n"
    "ANA LIMA;07/03/2024;;;;1,00\r\n"
    "SUBTOTAL;;;;;2,00\r\n");

// Fixture with four employees and helpers for the two steps of an import: a preview returns an id
// and numbered lines, and a commit refers to both.
class PurchasesImportRoutes : public testsupport::ImportRoutesTest {
 protected:
  void SetUp() override {
    ImportRoutesTest::SetUp();
    jose = insert_employee("12", "José da Silva");
    maria = insert_employee("13", "Maria Souza");
    ana = insert_employee("14", "Ana Lima");
    pedro = insert_employee("15", "Pedro Alves");
    // Ana's contract ends before the month of the sheet, which lets the tests show that an
    // archived employee is still matched and charged.
    connect().run("UPDATE employees SET terminated_on='2024-01-31' WHERE id=?", {ana});
  }

  // Uploads the sheet and returns the parsed reply. The status check doesn't stop the test, so
  // after a failed preview the caller goes on with whatever the reply holds.
  Json preview(const std::string& sheet = SHEET, const std::string& month = "2024-03") {
    HttpReply reply = upload("/api/compras/preview?month=" + month, sheet);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json();
  }
  HttpReply commit(const Json& body) { return post("/api/compras/commit", body); }
  // Builds one mapping entry. The values are taken as Json so that tests can send text, fractions
  // or wrong types. A null approval leaves the field out, which makes "not checked" different from
  // an explicit value such as 1 or "true".
  static Json item(Json index, Json employee_id, Json approved = nullptr) {
    Json out = {{"index", std::move(index)}, {"employee_id", std::move(employee_id)}};
    if (!approved.is_null()) out["approved"] = std::move(approved);
    return out;
  }
  // Puts a typed-in value straight into the table for March, past the routes, so that a test can
  // see what an import does to values that were there first.
  void manual_value(std::int64_t employee, std::int64_t cents) {
    connect().run("INSERT INTO entries(employee_id,competence,rubric,cents,source,updated_at) "
                  "VALUES(?,'2024-03','comp_merc',?,'manual','x')",
                  {employee, cents});
  }
  // Renders the March purchase values as one text in employee order. One comparison then covers
  // amounts, sources and absent rows. An import into another month doesn't show here.
  std::string values() {
    return json_text::dumps(connect().rows(
        "SELECT employee_id,cents,source FROM entries WHERE rubric='comp_merc' AND competence='2024-03' "
        "ORDER BY employee_id"));
  }

  std::int64_t jose = 0, maria = 0, ana = 0, pedro = 0;
};

TEST_F(PurchasesImportRoutes, ASheetIsPreviewedAndChargedPerEmployee) {
  // Three earlier values with three fates: José's is replaced, Maria's is removed, and Pedro's
  // must survive because no line maps to him.
  manual_value(jose, 999);
  manual_value(maria, 700);
  manual_value(pedro, 123);  // not in the mapping: stays
  connect().run("INSERT INTO compras_itens(employee_id,competence,rubric,cents,importado_em) "
                "VALUES(?,'2024-03','comp_merc',123,'x')",
                {pedro});

  Json shown = preview();
  // The field order of the reply is checked along with the names.
  std::vector<std::string> keys;
  for (auto it = shown.begin(); it != shown.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"preview_id", "total_cents", "compras", "subtotais",
                                            "subtotais_divergentes", "linhas_com_problema", "competencia_detectada",
                                            "competencias_encontradas", "colunas", "linhas", "ja_lancadas"}));
  // Zé Balcão, matched to nobody, is not compared; Pedro's undated item is not on the sheet.
  EXPECT_EQ(json_text::dumps(shown["ja_lancadas"]), R"({"compras": 5, "iguais": 0, "lancamentos": []})");
  EXPECT_EQ(shown["competencia_detectada"], "2024-03");
  // The total covers unmatched lines too: 5000 + 1000 - 1000 + 100 = 5100.
  EXPECT_EQ(shown["total_cents"], 5100);
  // Rows are grouped by name in order of first appearance. The positions are the indexes a commit
  // uses: 0 José, 1 Zé, 2 Maria, 3 Ana.
  std::vector<std::string> lines;
  for (const Json& l : shown["linhas"])
    lines.push_back(l["nome"].get<std::string>() + " " + l["status"].get<std::string>() + " " +
                    std::to_string(l["cents"].get<std::int64_t>()));
  EXPECT_EQ(lines, (std::vector<std::string>{"JOSÉ DA SILVA matched 5000", "ZÉ BALCÃO unmatched 1000",
                                             "MARIA SOUZA matched -1000", "ANA LIMA matched 100"}));
  // Ana's only purchase is 100 cents and the subtotal under it says 200, so her line needs an
  // explicit check despite the matched name.
  EXPECT_TRUE(shown["linhas"][3]["subtotal_diverge"].get<bool>());

  // Two lines to José (the second checked by the user), whole numbers in other forms, and the
  // line whose subtotal differs checked too. The archived employee can be charged.
  HttpReply done = commit({{"preview_id", shown["preview_id"]},
                           {"filename", "  Compras   março.csv "},
                           {"mapping",
                            {item(0.9, std::to_string(jose)), item(1, jose, true), item("2", maria),
                             item(3, ana, true)}}});
  ASSERT_EQ(done.status, 200) << done.body;
  // Three counts the employees, not the four lines, since two lines went to José. The total still
  // includes Maria's negative amount: 6000 - 1000 + 100 = 5100.
  EXPECT_EQ(done.body, R"({"ok": true, "aplicados": 3, "total_cents": 5100})");

  // One value for José with both lines, Maria's negative total removes hers, Pedro's stays.
  const std::string id = std::to_string(jose);
  // José's 5000 and the 1000 from Zé's line form a single value that replaces the 999. Maria's
  // -1000 leaves no entry at all, not even her earlier 700.
  EXPECT_EQ(values(), "[{\"employee_id\": " + id + ", \"cents\": 6000, \"source\": \"compras\"}, " +
                          "{\"employee_id\": " + std::to_string(ana) + ", \"cents\": 100, \"source\": \"compras\"}, " +
                          "{\"employee_id\": " + std::to_string(pedro) + ", \"cents\": 123, \"source\": \"manual\"}]");
  // The individual purchases are kept apart from the monthly value, so this table is checked on
  // its own.
  std::vector<std::string> items;
  for (const Json& r : connect().rows("SELECT employee_id,data,baixa,origem,historico,cents,nome_planilha,arquivo,linha,"
                                      "importado_em FROM compras_itens ORDER BY employee_id, linha"))
    items.push_back(json_text::dumps(r));
  // A fixed text works here because the tests run with a fixed clock. The rows of one import share
  // the same stamp.
  const std::string stamp = "2024-05-31T14:02:03-03:00";
  // Line numbers count the header as 1, so purchases run from 2 to 7. Zé's purchase belongs to
  // José's id but keeps the name written on the sheet. Maria's two items stay although her value
  // was removed, and the file name is stored with its blanks collapsed.
  EXPECT_EQ(items,
            (std::vector<std::string>{
                R"({"employee_id": )" + id + R"(, "data": "2024-03-02", "baixa": "2024-03-31", "origem": "PDV - 1", )"
                R"("historico": "VALE AUTORIZADO", "cents": 4590, "nome_planilha": "JOSÉ DA SILVA", )"
                R"("arquivo": "Compras março.csv", "linha": 2, "importado_em": ")" + stamp + R"("})",
                R"({"employee_id": )" + id + R"(, "data": "2024-03-03", "baixa": "", "origem": "PDV - 2", )"
                R"("historico": "", "cents": 410, "nome_planilha": "JOSÉ DA SILVA", )"
                R"("arquivo": "Compras março.csv", "linha": 3, "importado_em": ")" + stamp + R"("})",
                R"({"employee_id": )" + id + R"(, "data": "2024-03-04", "baixa": "", "origem": "", )"
                R"("historico": "", "cents": 1000, "nome_planilha": "ZÉ BALCÃO", )"
                R"("arquivo": "Compras março.csv", "linha": 4, "importado_em": ")" + stamp + R"("})",
                R"({"employee_id": )" + std::to_string(maria) + R"(, "data": "2024-03-05", "baixa": "", "origem": "", )"
                R"("historico": "", "cents": -1500, "nome_planilha": "MARIA SOUZA", )"
                R"("arquivo": "Compras março.csv", "linha": 5, "importado_em": ")" + stamp + R"("})",
                R"({"employee_id": )" + std::to_string(maria) + R"(, "data": "2024-03-06", "baixa": "", "origem": "", )"
                R"("historico": "", "cents": 500, "nome_planilha": "MARIA SOUZA", )"
                R"("arquivo": "Compras março.csv", "linha": 6, "importado_em": ")" + stamp + R"("})",
                R"({"employee_id": )" + std::to_string(ana) + R"(, "data": "2024-03-07", "baixa": "", "origem": "", )"
                R"("historico": "", "cents": 100, "nome_planilha": "ANA LIMA", )"
                R"("arquivo": "Compras março.csv", "linha": 7, "importado_em": ")" + stamp + R"("})",
                R"({"employee_id": )" + std::to_string(pedro) + R"(, "data": "", "baixa": "", "origem": "", )"
                R"("historico": "", "cents": 123, "nome_planilha": "", "arquivo": "", "linha": 0, "importado_em": "x"})",
            }));
  // The whole import leaves one audit row, whatever the number of employees.
  EXPECT_EQ(audit_actions(), std::vector<std::string>{"Planilha de compras importada"});
  EXPECT_EQ(*connect().text_value("SELECT detail FROM audits ORDER BY id DESC LIMIT 1"),
            "Compras março.csv · 2024-03 · Compras de mercado · 3 funcionários · 5100 centavos");
  // A successful commit makes exactly one safety copy, with the import named in its file name.
  ASSERT_EQ(safety_copies().size(), 1u);
  EXPECT_TRUE(safety_copies()[0].ends_with("_antes_compras.sqlite3"));

  // A successful commit uses up the preview. Sending the same id again gets 410, so a repeated
  // click can't post the sheet twice.
  HttpReply again = commit({{"preview_id", shown["preview_id"]}, {"mapping", {item(0, jose)}}});
  EXPECT_EQ(again.status, 410);
  EXPECT_EQ(again.error(), EXPIRED);
}

// A sheet posted in one month and read again for the next is named with the month and time of
// the import that holds its purchases; the working month's own import is told the same way.
TEST_F(PurchasesImportRoutes, APreviewNamesTheImportsThatAlreadyHoldItsPurchases) {
  Json shown = preview();
  // Zé's line is left out of the mapping, so five of the six purchases are stored.
  ASSERT_EQ(commit({{"preview_id", shown["preview_id"]},
                    {"filename", "marco.csv"},
                    {"mapping", {item(0, jose), item(2, maria), item(3, ana, true)}}})
                .status,
            200);
  // The same sheet is read for April while its purchases are stored under March. All five are
  // recognised, so the comparison isn't limited to the month asked for. Zé's is not counted, being
  // matched to nobody.
  Json again = preview(SHEET, "2024-04");
  EXPECT_EQ(json_text::dumps(again["ja_lancadas"]),
            R"({"compras": 5, "iguais": 5, "lancamentos": [{"competencia": "2024-03", )"
            R"("importado_em": "2024-05-31T14:02:03-03:00", "arquivo": "marco.csv", "iguais": 5}]})");
}

TEST_F(PurchasesImportRoutes, TheAuditNamesTheRubricAsRelabelledAndTheDefaultFileName) {
  // Only the label changes; the rubric keeps its id comp_merc, which is what the stored rows refer
  // to.
  ASSERT_EQ(post("/api/rubricas", {{"acao", "renomear"}, {"id", "comp_merc"}, {"label", "Mercadinho"}}).status, 200);
  Json shown = preview();
  ASSERT_EQ(commit({{"preview_id", shown["preview_id"]}, {"mapping", {item(0, jose)}}}).status, 200);
  // No file name was sent, so the audit uses "compras.csv". Only José's first line was mapped,
  // hence one employee and 5000 cents.
  EXPECT_EQ(*connect().text_value("SELECT detail FROM audits ORDER BY id DESC LIMIT 1"),
            "compras.csv · 2024-03 · Mercadinho · 1 funcionários · 5000 centavos");
}

TEST_F(PurchasesImportRoutes, CommitRefusalsChangeNothingAndKeepThePreview) {
  // One preview id serves all the refusals below and the successful commit at the end, which works
  // only if no refusal uses it up.
  const std::string id = preview()["preview_id"];
  const std::string before = dump();
  const std::string select = "Selecione pelo menos um funcionário.";
  const std::string repeated = "Linha repetida.";
  const std::string unchecked = "Há nomes ou subtotais divergentes que precisam ser marcados como conferidos.";
  // Each case is a body, the status and the message. Indexes run from 0 to 3, so -1 and 4 are out
  // of range and get the same message as a repeat. Index 0.5 is cut to 0 and so repeats the first
  // line. The last file name is 162 characters once its blanks collapse: 1 + 1 + 160.
  const std::vector<CommitRefusal> cases = {
      {Json::object(), 400, select},
      {{{"mapping", "0"}}, 400, select},
      {{{"mapping", Json::object()}}, 400, select},
      {{{"mapping", Json::array()}}, 400, select},
      {{{"mapping", {{{"index", 0}}}}}, 400, "Mapeamento inválido."},
      {{{"mapping", {item(0, "sete")}}}, 400, "Mapeamento inválido."},
      {{{"mapping", {item(-1, jose)}}}, 400, repeated},
      {{{"mapping", {item(4, jose)}}}, 400, repeated},
      {{{"mapping", {item(0, jose), item(0.5, maria, true)}}}, 400, repeated},
      // A matched line given to another employee, and checks that are not the value true.
      {{{"mapping", {item(0, maria)}}}, 409, unchecked},
      {{{"mapping", {item(0, maria, "true")}}}, 409, unchecked},
      {{{"mapping", {item(0, maria, 1)}}}, 409, unchecked},
      {{{"mapping", {item(1, jose)}}}, 409, unchecked},  // unmatched
      {{{"mapping", {item(3, ana)}}}, 409, unchecked},   // subtotal differs
      {{{"mapping", {item(0, jose), item(3, 999, true)}}}, 400, "Funcionário não existe mais."},
      // The file name, checked before the safety copy.
      {{{"mapping", {item(0, jose)}}, {"filename", nullptr}}, 400, "Nome do arquivo inválido."},
      {{{"mapping", {item(0, jose)}}, {"filename", "a" + std::string(80, ' ') + std::string(160, 'b')}},
       400,
       "Nome do arquivo deve conter entre 1 e 160 caracteres."},
  };
  expect_refusals("/api/compras/commit", id, cases);
  // Neither the data nor the set of safety copies has changed, so these refusals come before the
  // first write and before the copy.
  EXPECT_EQ(dump(), before);
  EXPECT_TRUE(safety_copies().empty());

  // The closure is inserted directly, since only its presence matters here. A mapping that would
  // otherwise be accepted now gets 409, again without a safety copy.
  connect().run("INSERT INTO month_closures(competence,snapshot,closed_at) VALUES('2024-03','{}','x')");
  HttpReply closed = commit({{"preview_id", id}, {"mapping", {item(0, jose)}}});
  EXPECT_EQ(closed.status, 409);
  EXPECT_EQ(closed.error(), "Competência fechada. Reabra a folha antes de alterar valores.");
  EXPECT_TRUE(safety_copies().empty());
  // Reopens the month so that the same preview can be committed below.
  connect().run("DELETE FROM month_closures");

  // 160 characters once the blanks are collapsed is a valid name.
  HttpReply done = commit({{"preview_id", id},
                           {"mapping", {item(0, jose)}},
                           {"filename", "a" + std::string(80, ' ') + std::string(158, 'b')}});
  EXPECT_EQ(done.status, 200) << done.body;
}

TEST_F(PurchasesImportRoutes, ACommitRefusedByTheDatabaseWritesNothing) {
  const std::string sheet = as_1252(
      "Funcionário;Emissão;Valor\n"
      "JOSÉ DA SILVA;02/03/2024;10,00\n"
      "MARIA SOUZA;03/03/2024;1.000.000.000,00\n");
  const std::string id = preview(sheet)["preview_id"];
  const std::string before = dump();
  // José's items and value were written before Maria's total was refused: they go back too.
  HttpReply reply = commit({{"preview_id", id}, {"mapping", {item(0, jose), item(1, maria)}}});
  // The constraint failure is answered as a refusal, 400 with the database's own message in the
  // text, and not as an unexpected error.
  EXPECT_EQ(reply.status, 400);
  EXPECT_NE(reply.error().find("CHECK constraint failed"), std::string::npos) << reply.error();
  EXPECT_EQ(dump(), before);
  // The preview stays and can be committed as corrected.
  EXPECT_EQ(commit({{"preview_id", id}, {"mapping", {item(0, jose)}}}).status, 200);
  // Only José's 10,00 is stored on the second attempt, which leaves Maria's line out of the
  // mapping.
  EXPECT_EQ(values(), "[{\"employee_id\": " + std::to_string(jose) + ", \"cents\": 1000, \"source\": \"compras\"}]");
}

TEST_F(PurchasesImportRoutes, APreviewIsRefusedBeforeAnythingIsKept) {
  const std::string month = "Competência inválida. Use MM/AAAA, entre 1900 e 2199.";
  struct Case {
    std::string target, body, error;
  };
  // An empty body gets the same message as one over the size limit. The month must be present and
  // have two digits, so 2024-3 is refused. A sheet with only its header counts as empty.
  const std::vector<Case> cases = {
      {"/api/compras/preview?month=2024-03", "", "Arquivo/requisição excede o limite (5120 KB)."},
      {"/api/compras/preview", SHEET, month},
      {"/api/compras/preview?month=", SHEET, month},
      {"/api/compras/preview?month=2024-3", SHEET, month},
      {"/api/compras/preview?month=2024-03", "Funcionário;Valor\n", "Planilha vazia."},
  };
  for (const Case& c : cases) EXPECT_EQ(upload(c.target, c.body).error(), c.error) << c.target;
  // The preview store is shared by the whole process, so a refused upload that left an entry would
  // show in this count.
  EXPECT_EQ(server::COMPRAS_PREVIEWS.size(), 0u);

  // Purchases of another month are previewed all the same, under the month asked for.
  Json shown = preview(SHEET, "2024-04");
  // The detected month is information for the user and doesn't block the import.
  EXPECT_EQ(shown["competencia_detectada"], "2024-03");
  ASSERT_EQ(commit({{"preview_id", shown["preview_id"]}, {"mapping", {item(0, jose)}}}).status, 200);
  // The items are stored under April, the month of the preview request, although their own dates
  // are in March.
  EXPECT_EQ(*connect().text_value("SELECT DISTINCT competence FROM compras_itens"), "2024-04");
}

}  // namespace
