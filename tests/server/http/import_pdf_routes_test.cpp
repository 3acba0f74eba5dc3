// The payroll PDF import over HTTP: preview, the commit's refusals in their order, what a
// commit stores, and that a commit writes all of it or nothing.
#include <gtest/gtest.h>

#include <optional>

#include "common/digest.h"
#include "common/files.h"
#include "common/json_text.h"
#include "server/backup_files.h"
#include "server/settings.h"
#include "server/state.h"
#include "server/stored_pdfs.h"
#include "support/failing_audit.h"
#include "support/imports.h"
#include "support/tiny_pdf.h"

namespace {

using testsupport::HttpReply;
using testsupport::PdfPage;

const std::string EXPIRED = "Prévia expirou. Carregue o PDF novamente.";

/// A net-pay summary of March 2024 (or of the month `mm_yyyy`) with one printed line per row
/// (registration, name, amount) and, when given, the company total.
std::string summary(const std::vector<std::vector<std::string>>& rows, std::optional<std::string> total = std::nullopt,
                    const std::string& mm_yyyy = "03/2024") {
  PdfPage page = {{"EMPRESA EXEMPLO LTDA"}, {"Resumo de Líquidos"}, {"Período:", "01/" + mm_yyyy, "a", "28/" + mm_yyyy}};
  for (const auto& r : rows) page.push_back(r);
  if (total) page.push_back({"Total por Empresa =>", *total});
  return testsupport::tiny_pdf({page});
}

class PdfImportRoutes : public testsupport::ImportRoutesTest {
 protected:
  void SetUp() override {
    ImportRoutesTest::SetUp();
    jose = insert_employee("12", "JOSÉ DA SILVA");
    maria = insert_employee("13", "MARIA SOUZA");
    ana = insert_employee("20", "ANA PAULA");
    carlos = insert_employee("30", "CARLOS LIMA", "FREELANCER", 10000);
    pedro = insert_employee("40", "PEDRO ALVES");
  }

  /// The preview's reply, which must be a success.
  Json preview(const std::string& pdf, const std::string& month = "2024-03") {
    HttpReply reply = upload("/api/pdf/preview?month=" + month, pdf);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json();
  }
  // The items as a vector: a braced single item passed as a Json would be copied, not listed.
  HttpReply commit(const std::string& id, const std::vector<Json>& mapping, const Json& extra = Json::object()) {
    Json body = {{"preview_id", id}, {"mapping", mapping}};
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    return post("/api/pdf/commit", body);
  }
  static Json item(Json index, std::int64_t employee_id, Json approved = false) {
    return {{"index", std::move(index)}, {"employee_id", employee_id}, {"approved", std::move(approved)}};
  }
  std::vector<Json> salaries() {
    return connect().rows(
        "SELECT employee_id,competence,cents,source FROM entries WHERE rubric='salary' ORDER BY employee_id");
  }
  void add_salary_plan(std::int64_t employee, const std::string& start, const std::string& end,
                       const std::string& cancelled) {
    connect().run(
        "INSERT INTO plans(employee_id,rubric,kind,start_month,end_month,amount_cents,cancelled_from,created_at) "
        "VALUES(?,'salary','recurring',?,?,100,?,'2024-01-01T00:00:00-03:00')",
        {employee, start, end, cancelled});
  }

  std::int64_t jose = 0, maria = 0, ana = 0, carlos = 0, pedro = 0;
};

TEST_F(PdfImportRoutes, APreviewedSummaryIsCommittedWithItsFileImportRowAndAudit) {
  connect().run("INSERT INTO entries(employee_id,competence,rubric,cents,source,updated_at) "
                "VALUES(?,'2024-03','salary',777,'manual','x')",
                {pedro});
  const std::string pdf =
      summary({{"0012", "JOSÉ DA SILVA", "1.234,56"}, {"0013", "MARIA D'ÁVILA", "950,50"}, {"0040", "PEDRO ALVES", "0,00"}},
              "2.185,06");
  Json shown = preview(pdf);

  std::vector<std::string> keys;
  for (auto it = shown.begin(); it != shown.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"preview_id", "detected_month", "sum_cents", "pdf_total_cents", "pages",
                                            "format", "linhas_ignoradas", "rows", "sem_salario", "valor_zero",
                                            "valores_a_parte", "conciliacao"}));
  EXPECT_EQ(json_text::dumps(shown["conciliacao"]),
            R"({"soma_linhas": 218506, "liquidos_negativos": 0, "valores_a_parte": 0, "ja_importados": 0, )"
            R"("total_pdf": 218506, "diferenca": 0})");
  EXPECT_EQ(shown["valores_a_parte"], Json::array());
  const std::string id = shown["preview_id"];
  EXPECT_EQ(id.size(), 24u);
  EXPECT_EQ(shown["detected_month"], "2024-03");
  EXPECT_EQ(shown["sum_cents"], 218506);
  EXPECT_EQ(shown["pdf_total_cents"], 218506);
  std::vector<std::string> statuses;
  for (const Json& r : shown["rows"]) statuses.push_back(r["status"]);
  EXPECT_EQ(statuses, (std::vector<std::string>{"matched", "review", "matched"}));
  // The freelancer is never missing from a salary summary.
  EXPECT_EQ(json_text::dumps(shown["sem_salario"]),
            R"([{"employee_id": )" + std::to_string(ana) + R"(, "reg": "20", "name": "ANA PAULA", "sector": ""}])");
  EXPECT_EQ(shown["valor_zero"], 1);
  EXPECT_TRUE(stored_pdfs().empty());  // the preview writes nothing

  // A whole number may come as text; the line that diverges is approved; 0 cents removes the value.
  HttpReply done = commit(id, {item(" 0 ", jose), item(1, maria, true), item(2.7, pedro)});
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(done.body, R"({"ok": true, "applied": 3, "sum_cents": 218506})");

  EXPECT_EQ(json_text::dumps(salaries()),
            R"([{"employee_id": )" + std::to_string(jose) + R"(, "competence": "2024-03", "cents": 123456, )"
            R"("source": "pdf"}, {"employee_id": )" + std::to_string(maria) +
                R"(, "competence": "2024-03", "cents": 95050, "source": "pdf"}])");
  const std::string hash = digest::sha256_hex(pdf);
  const std::string stored = "2024-03_" + hash.substr(0, 14) + ".pdf";
  EXPECT_EQ(stored_pdfs(), std::vector<std::string>{stored});
  EXPECT_EQ(testsupport::read_file(server::PDF_DIR / stored), pdf);
  EXPECT_TRUE(testsupport::is_private(server::PDF_DIR / stored));

  Json row = *connect().row(
      "SELECT competence,filename,digest,rows_found,rows_applied,sum_cents,pdf_total_cents,stored_pdf FROM imports");
  EXPECT_EQ(row, Json({{"competence", "2024-03"}, {"filename", "folha_importada.pdf"}, {"digest", hash},
                       {"rows_found", 3}, {"rows_applied", 3}, {"sum_cents", 218506}, {"pdf_total_cents", 218506},
                       {"stored_pdf", stored}}));
  EXPECT_EQ(audit_actions(), std::vector<std::string>{"PDF de salários importado"});
  EXPECT_EQ(*connect().text_value("SELECT detail FROM audits ORDER BY id DESC LIMIT 1"),
            "folha_importada.pdf · 2024-03 · 3/3 salários · 218506 centavos");
  ASSERT_EQ(safety_copies().size(), 1u);
  EXPECT_TRUE(safety_copies()[0].ends_with("_antes_importacao.sqlite3"));

  // The preview is gone once committed.
  HttpReply again = commit(id, {item(0, jose)});
  EXPECT_EQ(again.status, 410);
  EXPECT_EQ(again.error(), EXPIRED);
}

TEST_F(PdfImportRoutes, TheSameFileTwiceIsStoredOnceAndRecordedTwice) {
  const std::string pdf = summary({{"0012", "JOSÉ DA SILVA", "10,00"}});
  for (const char* name : {"  Folha   março.pdf ", "outra.pdf"}) {
    const std::string id = preview(pdf)["preview_id"];
    ASSERT_EQ(commit(id, {item(0, jose)}, {{"filename", name}}).status, 200);
  }
  EXPECT_EQ(stored_pdfs().size(), 1u);
  EXPECT_EQ(json_text::dumps(connect().rows("SELECT filename FROM imports ORDER BY id")),
            R"([{"filename": "Folha março.pdf"}, {"filename": "outra.pdf"}])");
  EXPECT_EQ(audit_actions(), (std::vector<std::string>{"PDF de salários importado", "PDF de salários importado"}));
  EXPECT_EQ(salaries().size(), 1u);
}

TEST_F(PdfImportRoutes, APreviewIsRefusedBeforeAnythingIsKept) {
  const std::string pdf = summary({{"0012", "JOSÉ DA SILVA", "10,00"}});
  const std::string month = "Competência inválida. Use MM/AAAA, entre 1900 e 2199.";
  struct Case {
    std::string target, body;
    int status;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"/api/pdf/preview", pdf, 400, month},
      {"/api/pdf/preview?month=", pdf, 400, month},
      {"/api/pdf/preview?month=2024-3", pdf, 400, month},
      {"/api/pdf/preview?month=2024-03", "not a pdf", 400, "O arquivo não tem assinatura PDF válida."},
      {"/api/pdf/preview?month=2024-03", "", 413, "Arquivo/requisição excede o limite (16384 KB)."},
      // The month is read before the document, so a bad month answers first.
      {"/api/pdf/preview?month=13-2024", "not a pdf", 400, month},
  };
  for (const Case& c : cases) {
    HttpReply reply = upload(c.target, c.body);
    EXPECT_EQ(reply.status, c.status) << c.target;
    EXPECT_EQ(reply.error(), c.error) << c.target;
  }
  EXPECT_EQ(server::PREVIEWS.size(), 0u);
  // The first month given counts.
  EXPECT_EQ(upload("/api/pdf/preview?month=2024-03&month=x", pdf).status, 200);
}

TEST_F(PdfImportRoutes, TheDocumentsMonthAndTotalAreCheckedFirst) {
  // A March summary previewed under April: the message names the month to select.
  const std::string april = preview(summary({{"0012", "JOSÉ DA SILVA", "10,00"}}, "10,00"), "2024-04")["preview_id"];
  HttpReply reply = commit(april, {});
  EXPECT_EQ(reply.status, 409);
  EXPECT_EQ(reply.error(), "Competência do PDF difere da selecionada. Selecione 2024-03.");

  // A declared total one cent off refuses the import whatever the mapping.
  const std::string off = preview(summary({{"0012", "JOSÉ DA SILVA", "10,00"}}, "10,01"))["preview_id"];
  for (const std::vector<Json>& mapping : std::vector<std::vector<Json>>{{}, {item(0, jose)}}) {
    reply = commit(off, mapping);
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(reply.error(), "A soma reconhecida difere do total do PDF. Verifique o relatório.");
  }

  // Without period dates or a declared total, any month passes these two checks.
  const std::string plain =
      preview(testsupport::tiny_pdf({{{"RESUMO DE LÍQUIDOS DA EMPRESA EXEMPLO"}, {"0012", "JOSÉ DA SILVA", "10,00"}}}),
              "2030-01")["preview_id"];
  EXPECT_EQ(commit(plain, {item(0, jose)}).status, 200);
  EXPECT_TRUE(salaries().size() == 1 && salaries()[0]["competence"] == "2030-01");
}

TEST_F(PdfImportRoutes, ANegativeNetIsShownNotImportedAndAnHonestTotalStillCommits) {
  // Every net printed, the negative one taken off the total, as the report adds them.
  const std::string pdf = summary({{"0012", "JOSÉ DA SILVA", "1.234,56"},
                                   {"0013", "MARIA SOUZA", "-457,31"},
                                   {"0020", "ANA PAULA", "100,00"}},
                                  "877,25");
  Json shown = preview(pdf);
  std::vector<std::string> keys;
  for (auto it = shown.begin(); it != shown.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"preview_id", "detected_month", "sum_cents", "pdf_total_cents", "pages",
                                            "format", "linhas_ignoradas", "rows", "sem_salario", "valor_zero",
                                            "liquidos_negativos", "valores_a_parte", "conciliacao"}));
  EXPECT_EQ(shown["rows"].size(), 2u);
  EXPECT_EQ(shown["sum_cents"], 133456);
  EXPECT_EQ(json_text::dumps(shown["liquidos_negativos"]),
            R"([{"reg_raw": "0013", "reg": "13", "name": "MARIA SOUZA", "cents": -45731, )"
            R"("motivo": "Líquido negativo no PDF: não importado."}])");
  // She is in the document: not among the people it leaves out, who are Pedro alone.
  EXPECT_EQ(json_text::dumps(shown["sem_salario"]),
            R"([{"employee_id": )" + std::to_string(pedro) + R"(, "reg": "40", "name": "PEDRO ALVES", "sector": ""}])");

  HttpReply done = commit(shown["preview_id"], {item(0, jose), item(1, ana)});
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(json_text::dumps(salaries()),
            R"([{"employee_id": )" + std::to_string(jose) + R"(, "competence": "2024-03", "cents": 123456, )"
            R"("source": "pdf"}, {"employee_id": )" + std::to_string(ana) +
                R"(, "competence": "2024-03", "cents": 10000, "source": "pdf"}])");

  // The line is not there to be mapped: the rows are the two paid ones.
  Json again = preview(pdf);
  HttpReply beyond = commit(again["preview_id"], {item(2, maria, true)});
  EXPECT_EQ(beyond.status, 400);
  EXPECT_EQ(beyond.error(), "Linhas ou funcionários repetidos.");

  // A total that counted the negative net as positive still refuses the import.
  Json wrong = preview(summary({{"0012", "JOSÉ DA SILVA", "1.234,56"}, {"0013", "MARIA SOUZA", "-457,31"}}, "1.691,87"));
  HttpReply refused = commit(wrong["preview_id"], {item(0, jose)});
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.error(), "A soma reconhecida difere do total do PDF. Verifique o relatório.");
}

TEST_F(PdfImportRoutes, ADamagedFileGetsAPlainReasonAndTheLibrarysWordsGoToTheErrorLog) {
  const std::string pdf = summary({{"0012", "JOSÉ DA SILVA", "10,00"}});
  HttpReply reply = upload("/api/pdf/preview?month=2024-03", pdf.substr(0, 60));
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.error(), "Não foi possível ler o PDF: arquivo danificado ou não é um PDF");
  std::vector<Json> records = server::erros().listar();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["tipo"], "Leitura de PDF");
  EXPECT_EQ(records[0]["onde"], "/api/pdf/preview");
  EXPECT_FALSE(records[0]["mensagem"].get<std::string>().empty());
}

TEST_F(PdfImportRoutes, CommitRefusalsInTheirOrderChangeNothing) {
  const std::int64_t bruno = insert_employee("50", "BRUNO COSTA");
  add_salary_plan(bruno, "2024-01", "", "");
  const std::string id = preview(summary({{"0012", "JOSÉ DA SILVA", "100,00"},
                                          {"0012", "JOSÉ DA SILVA", "50,00"},
                                          {"0013", "MARIA D'ÁVILA", "10,00"},
                                          {"0030", "CARLOS LIMA", "20,00"},
                                          {"0050", "BRUNO COSTA", "30,00"}}))["preview_id"];
  const std::string before = dump();
  const std::string select = "Selecione pelo menos um funcionário.";
  const std::string invalid = "Mapeamento inválido.";
  const std::string repeated = "Linhas ou funcionários repetidos.";
  const std::string diverges = "Há divergências que precisam de aprovação explícita.";
  const std::vector<CommitRefusal> cases = {
      {Json::object(), 400, select},
      {{{"mapping", nullptr}}, 400, select},
      {{{"mapping", Json::object()}}, 400, select},
      {{{"mapping", Json::array()}}, 400, select},
      // `approved` must be sent, even for a line that needs no approval.
      {{{"mapping", {{{"index", 2}, {"employee_id", maria}}}}}, 400, invalid},
      {{{"mapping", {5}}}, 400, invalid},
      {{{"mapping", {item(nullptr, maria)}}}, 400, invalid},
      {{{"mapping", {item("2x", maria)}}}, 400, invalid},
      {{{"mapping", {item(Json::array({2}), maria)}}}, 400, invalid},
      {{{"mapping", {item(5, maria)}}}, 400, repeated},
      {{{"mapping", {item(-1, maria)}}}, 400, repeated},
      {{{"mapping", {item(2, maria, true), item(2, ana, true)}}}, 400, repeated},
      {{{"mapping", {item(2, maria, true), item(3, maria, true)}}}, 400, repeated},
      // A malformed item after a repeated one: the items are read in order.
      {{{"mapping", {item(2, maria, true), item(2, ana, true), 7}}}, 400, repeated},
      {{{"mapping", {item(2, 999, true)}}}, 400, "Funcionário não existe mais."},
      {{{"mapping", {item(3, carlos, true)}}}, 409, "Freelancer deve ser lancado no calendario de diarias."},
      {{{"mapping", {item(4, bruno, true)}}},
       409,
       "Ha salario recorrente para um funcionario selecionado. Encerre essa recorrencia na competencia antes de "
       "importar o PDF, para evitar pagamento duplicado."},
      {{{"mapping", {item(0, jose, true)}}}, 409, "Há registro duplicado no PDF. Corrija o arquivo de origem."},
      {{{"mapping", {item(2, maria)}}}, 409, diverges},
      {{{"mapping", {item(2, maria, "true")}}}, 409, diverges},
      {{{"mapping", {item(2, maria, 1)}}}, 409, diverges},
      // A matched line given to someone else needs approval too.
      {{{"mapping", {item(4, maria)}}}, 409, diverges},
      // The first item's failure answers, though the second fails an earlier check.
      {{{"mapping", {item(2, maria), item(3, carlos, true)}}}, 409, diverges},
      // The file name, checked before the safety copy and before the file is stored.
      {{{"mapping", {item(2, maria, true)}}, {"filename", " \t "}},
       400,
       "Nome do arquivo deve conter entre 1 e 160 caracteres."},
      {{{"mapping", {item(2, maria, true)}}, {"filename", std::string(161, 'a')}},
       400,
       "Nome do arquivo deve conter entre 1 e 160 caracteres."},
      {{{"mapping", {item(2, maria, true)}}, {"filename", nullptr}}, 400, "Nome do arquivo inválido."},
      {{{"mapping", {item(2, maria, true)}}, {"filename", 5}}, 400, "Nome do arquivo inválido."},
  };
  expect_refusals("/api/pdf/commit", id, cases);
  EXPECT_EQ(dump(), before);
  EXPECT_TRUE(safety_copies().empty());
  EXPECT_TRUE(stored_pdfs().empty());

  // A closed month is refused before any safety copy as well.
  connect().run("INSERT INTO month_closures(competence,snapshot,closed_at) VALUES('2024-03','{}','x')");
  HttpReply closed = commit(id, {item(2, maria, true)});
  EXPECT_EQ(closed.status, 409);
  EXPECT_EQ(closed.error(), "Competência fechada. Reabra a folha antes de alterar valores.");
  EXPECT_TRUE(safety_copies().empty());
  connect().run("DELETE FROM month_closures");

  // Every refusal left the preview in place.
  EXPECT_EQ(commit(id, {item(2, maria, true)}, {{"filename", std::string(160, 'a')}}).status, 200);
  EXPECT_EQ(stored_pdfs().size(), 1u);
}

TEST_F(PdfImportRoutes, ASalaryPlanBlocksOnlyWhenLiveInTheMonth) {
  struct Case {
    std::string end, cancelled;
    bool blocks;
  };
  const std::vector<Case> cases = {
      {"", "", true},
      {"", "2024-03", false},  // cancelled from the imported month
      {"", "2024-04", true},   // cancelled from the next month
      {"2024-02", "", false},  // ended the month before
      {"2024-03", "", true},
  };
  const std::string pdf = summary({{"0012", "JOSÉ DA SILVA", "10,00"}});
  for (const Case& c : cases) {
    connect().run("DELETE FROM plans");
    add_salary_plan(jose, "2024-01", c.end, c.cancelled);
    const std::string id = preview(pdf)["preview_id"];
    EXPECT_EQ(commit(id, {item(0, jose)}).status, c.blocks ? 409 : 200) << c.end << " " << c.cancelled;
  }
  // An archived employee can receive the salary.
  connect().run("DELETE FROM plans");
  connect().run("UPDATE employees SET active=0, terminated_on='2024-01-31' WHERE id=?", {jose});
  EXPECT_EQ(commit(preview(pdf)["preview_id"], {item(0, jose)}).status, 200);
}

TEST_F(PdfImportRoutes, ACommitFailingAtItsLastStepLeavesTablesFolderAndPreview) {
  const std::string id =
      preview(summary({{"0012", "JOSÉ DA SILVA", "10,00"}, {"0013", "MARIA SOUZA", "20,00"}}))["preview_id"];
  {
    testsupport::FailingAudit failing(db_file);
    const std::string before = dump();
    HttpReply reply = commit(id, {item(0, jose), item(1, maria)});
    EXPECT_NE(reply.status, 200);
    EXPECT_EQ(dump(), before);
    EXPECT_TRUE(stored_pdfs().empty());
  }
  // The cause removed, the same preview goes through.
  HttpReply reply = commit(id, {item(0, jose), item(1, maria)});
  EXPECT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(salaries().size(), 2u);
  EXPECT_EQ(stored_pdfs().size(), 1u);

  // A value beyond what an entry may hold never reaches the commit: the preview names its line.
  const std::string before = dump();
  reply = upload("/api/pdf/preview?month=2024-04",
                 summary({{"0012", "JOSÉ DA SILVA", "30,00"}, {"0013", "MARIA SOUZA", "1.000.000.000,00"}},
                         std::nullopt, "04/2024"));
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.error(), "O PDF traz um valor acima de 999.999.999,99, o maior que o programa guarda, na linha: 0013 "
                           "MARIA SOUZA 1.000.000.000,00.");
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(stored_pdfs().size(), 1u);
}

TEST_F(PdfImportRoutes, AStartPutsInPlaceOnlyTheFileOfAnImportThatCommitted) {
  // A stop between the commit and the rename leaves the import's file under its temporary name.
  auto db = connect();
  db.run("INSERT INTO imports(created_at,competence,filename,digest,rows_found,rows_applied,sum_cents,stored_pdf) "
         "VALUES('2024-05-31T10:00:00-03:00','2024-05','f.pdf','d',1,1,100,'2024-05_committed.pdf')");
  db.run("INSERT INTO imports(created_at,competence,filename,digest,rows_found,rows_applied,sum_cents,stored_pdf) "
         "VALUES('2024-05-31T10:00:00-03:00','2024-05','f.pdf','d',1,1,100,'2024-05_held.pdf')");
  testsupport::write_file(server::PDF_DIR / "2024-05_committed.pdf.tmp-0a1b2c3d", "committed");
  testsupport::write_file(server::PDF_DIR / "2024-05_never.pdf.tmp-0a1b2c3e", "never committed");
  // Another instance still writing its file under a name an import row already holds.
  files::TempFile writing(server::PDF_DIR / "2024-05_held.pdf");

  server::finish_pdf_imports();
  server::remove_stale_temporaries();

  const std::string writing_name = writing.path().filename().string();
  EXPECT_EQ(stored_pdfs(), (std::vector<std::string>{"2024-05_committed.pdf", writing_name}));
  EXPECT_EQ(testsupport::read_file(server::PDF_DIR / "2024-05_committed.pdf"), "committed");
}

}  // namespace

namespace {

TEST_F(PdfImportRoutes, ADocumentSplitAsAdvisedIsCommittedPartByPartEachPartTwice) {
  // Seventy pages, one person each, split in two parts of 35; the second prints the company's
  // total, which is the whole document's.
  std::vector<std::int64_t> people;
  std::vector<PdfPage> first, second;
  std::int64_t total = 0;
  for (int i = 0; i < 70; ++i) {
    const std::string reg = std::to_string(1000 + i);
    people.push_back(insert_employee(reg, "PESSOA NUMERO " + std::string(1, static_cast<char>('A' + i % 26)) +
                                              std::string(1, static_cast<char>('A' + i / 26))));
    const std::int64_t cents = 100000 + 137 * i;
    total += cents;
    PdfPage page = {{"Resumo de Líquidos"}, {"Período:", "01/03/2024", "a", "31/03/2024"}};
    page.push_back({reg, "PESSOA NUMERO " + std::string(1, static_cast<char>('A' + i % 26)) +
                             std::string(1, static_cast<char>('A' + i / 26)),
                    std::to_string(cents / 100) + "," + std::to_string(cents % 100 / 10) + std::to_string(cents % 10)});
    (i < 35 ? first : second).push_back(std::move(page));
  }
  const std::string whole = std::to_string(total / 100) + "," + std::to_string(total % 100 / 10) + std::to_string(total % 10);
  second.back().push_back({"Total por Empresa =>", whole});
  const std::string part1 = testsupport::tiny_pdf(first), part2 = testsupport::tiny_pdf(second);
  auto mapping = [&](int from) {
    std::vector<Json> items;
    for (int k = 0; k < 35; ++k) items.push_back(item(k, people[static_cast<std::size_t>(from + k)]));
    return items;
  };

  // Before the first part, the second cannot be committed: its total is not yet made up.
  HttpReply early = commit(preview(part2)["preview_id"], mapping(35));
  EXPECT_EQ(early.status, 409);
  EXPECT_EQ(early.error(), "A soma reconhecida difere do total do PDF. Verifique o relatório.");

  for (int round = 0; round < 2; ++round) {
    Json shown = preview(part1);
    EXPECT_EQ(shown["conciliacao"]["total_pdf"], nullptr);
    EXPECT_EQ(commit(shown["preview_id"], mapping(0)).status, 200) << round;
  }
  for (int round = 0; round < 2; ++round) {
    Json shown = preview(part2);
    const Json& c = shown["conciliacao"];
    EXPECT_EQ(c["ja_importados"], c["total_pdf"].get<std::int64_t>() - c["soma_linhas"].get<std::int64_t>()) << round;
    EXPECT_EQ(c["diferenca"], 0) << round;
    HttpReply done = commit(shown["preview_id"], mapping(35));
    EXPECT_EQ(done.status, 200) << done.body;
  }
  std::int64_t stored = 0;
  for (const Json& s : salaries()) stored += s["cents"].get<std::int64_t>();
  EXPECT_EQ(salaries().size(), 70u);
  EXPECT_EQ(stored, total);
}

}  // namespace
