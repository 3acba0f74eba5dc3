// The employee sheet import over HTTP: new employees created one by one, lines refused one by
// one answered in `falhas`, and a sheet with nothing new refused before any safety copy.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "server/http/import_routes.h"
#include "server/restore.h"
#include "server/state.h"

#include "common/json_text.h"
#include "support/imports.h"

namespace {

using testsupport::HttpReply;

const std::string HEADER = "Registro;Nome completo;Nome abreviado;Contrato;Setor;Função;Diária (R$);Início do contrato";
const std::string TAKEN = "Esse registro já pertence a outro funcionário, inclusive arquivado.";

std::string sheet(const std::vector<std::string>& rows) {
  std::string out = HEADER + "\n";
  for (const std::string& r : rows) out += r + "\n";
  return out;
}

class EmployeeBatchRoutes : public testsupport::ImportRoutesTest {
 protected:
  Json preview(const std::string& bytes) {
    HttpReply reply = upload("/api/funcionarios/lote/preview", bytes);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json();
  }
  HttpReply commit(const Json& id) { return post("/api/funcionarios/lote/commit", {{"preview_id", id}}); }
  HttpReply new_employee(const std::string& reg, const std::string& name) {
    return post("/api/employees", {{"reg", reg}, {"full_name", name}, {"short_name", name}});
  }
};

TEST_F(EmployeeBatchRoutes, NewLinesAreCreatedAndLinesTakenMeanwhileReported) {
  const std::int64_t carla = insert_employee("7", "Carla Dias");
  connect().run("UPDATE employees SET active=0, terminated_on='2023-12-31' WHERE id=?", {carla});
  Json shown = preview(sheet({
      "101;Ana Exemplo da Silva;;CLT;Caixa;Operadora de caixa;;01/03/2024",
      "0102;Bruno Souza;;FREELANCER;Açougue;Auxiliar;120,00;",
      "007;Carla Dias;;;;;;",  // stored already, archived
      "abc;Davi Lima;;;;;;",
      "104;Elisa Ramos;;;;;;",
  }));
  std::vector<std::string> keys;
  for (auto it = shown.begin(); it != shown.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"preview_id", "linhas", "novos", "existentes", "erros"}));
  EXPECT_EQ(shown["linhas"].size(), 5u);
  EXPECT_EQ(json_text::dumps(Json{shown["novos"], shown["existentes"], shown["erros"]}), "[3, 1, 1]");

  // Another request stores line 6's registration between preview and commit.
  ASSERT_EQ(new_employee("104", "Outra Pessoa").status, 200);
  const std::size_t audits_before = audit_actions().size();
  HttpReply done = commit(shown["preview_id"]);
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(done.body, R"({"ok": true, "criados": 2, "falhas": [{"linha": 6, "motivo": ")" + TAKEN + R"("}]})");

  EXPECT_EQ(json_text::dumps(connect().rows(
                "SELECT reg,full_name,short_name,contract,sector,job_title,daily_cents,hired_on,active FROM employees "
                "WHERE reg IN ('101','102') ORDER BY id")),
            R"([{"reg": "101", "full_name": "Ana Exemplo da Silva", "short_name": "Ana E. Silva", "contract": "CLT", )"
            R"("sector": "Caixa", "job_title": "Operadora de caixa", "daily_cents": 0, "hired_on": "2024-03-01", )"
            R"("active": 1}, {"reg": "102", "full_name": "Bruno Souza", "short_name": "Bruno Souza", )"
            R"("contract": "FREELANCER", "sector": "Açougue", "job_title": "Auxiliar", "daily_cents": 12000, )"
            R"("hired_on": "", "active": 1}])");
  EXPECT_EQ(count("SELECT COUNT(*) FROM employees"), 4);  // Carla, the one stored meanwhile and two new
  // One audit row per employee created, none for the batch.
  EXPECT_EQ(audit_actions().size(), audits_before + 2);
  EXPECT_EQ(audit_actions().back(), "Cadastro salvo");
  ASSERT_EQ(safety_copies().size(), 1u);
  EXPECT_TRUE(safety_copies()[0].ends_with("_antes_lote_funcionarios.sqlite3"));

  HttpReply again = commit(shown["preview_id"]);
  EXPECT_EQ(again.status, 410);
  EXPECT_EQ(again.error(), "Prévia expirou. Carregue a planilha novamente.");
}

// Installs the batch's between-lines hook for one scope; a failing test leaves no hook behind.
class BetweenLines {
 public:
  explicit BetweenLines(std::function<void(std::int64_t)> hook) { web::set_lote_between_lines_for_tests(std::move(hook)); }
  ~BetweenLines() { web::set_lote_between_lines_for_tests({}); }
  BetweenLines(const BetweenLines&) = delete;
  BetweenLines& operator=(const BetweenLines&) = delete;
};

TEST_F(EmployeeBatchRoutes, ARestoreBetweenTwoLinesEndsTheBatchWithNoneOfItInTheRestoredDatabase) {
  HttpReply copy = get("/api/backup");
  ASSERT_EQ(copy.status, 200);
  const Json shown = preview(sheet({"5001;Pessoa Lote A;;;;;;", "5002;Pessoa Lote B;;;;;;", "5003;Pessoa Lote C;;;;;;",
                                    "5004;Pessoa Lote D;;;;;;"}));

  // What the hook saw at each call, (lines done, employees stored), read here once the reply came:
  // the hook runs on the connection's thread and only records.
  std::vector<std::pair<std::int64_t, std::int64_t>> seen;
  HttpReply batch;
  {
    BetweenLines restore_after_two([&](std::int64_t done) {
      // The write lock taken between two of the batch's lines, and the restore made under it, as
      // a restore request that got the lock there would.
      std::lock_guard<std::recursive_mutex> held(server::MUTEX);
      seen.emplace_back(done, count("SELECT COUNT(*) FROM employees"));
      if (done == 2) server::restaurar(copy.body);
    });
    batch = commit(shown["preview_id"]);
  }

  EXPECT_EQ(batch.status, 410) << batch.body;
  EXPECT_EQ(batch.error(), "Prévia expirou. Carregue a planilha novamente.");
  // Two lines landed before the restore and none after it.
  EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 1}, {2, 2}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM employees"), 0);
}

TEST_F(EmployeeBatchRoutes, ASheetWithNothingNewIsRefusedBeforeAnySafetyCopy) {
  insert_employee("5", "Ana Lima");
  Json shown = preview(sheet({"5;Ana Lima;;;;;;", "x;Sem Registro;;;;;;"}));
  EXPECT_EQ(json_text::dumps(Json{shown["novos"], shown["existentes"], shown["erros"]}), "[0, 1, 1]");
  const std::string before = dump();
  for (int attempt = 0; attempt < 2; ++attempt) {  // the preview stays: the same answer again
    HttpReply reply = commit(shown["preview_id"]);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.error(), "Nenhum funcionário novo para cadastrar.");
  }
  EXPECT_EQ(dump(), before);
  EXPECT_TRUE(safety_copies().empty());
}

TEST_F(EmployeeBatchRoutes, ABatchWhoseEveryLineIsRefusedStillEnds) {
  Json shown = preview(sheet({"1;Ana Lima;;;;;;", "2;Bruno Lima;;;;;;"}));
  ASSERT_EQ(new_employee("1", "Ana Lima").status, 200);
  ASSERT_EQ(new_employee("2", "Bruno Lima").status, 200);
  HttpReply done = commit(shown["preview_id"]);
  EXPECT_EQ(done.body, R"({"ok": true, "criados": 0, "falhas": [{"linha": 2, "motivo": ")" + TAKEN +
                           R"("}, {"linha": 3, "motivo": ")" + TAKEN + R"("}]})");
  EXPECT_EQ(commit(shown["preview_id"]).status, 410);
}

TEST_F(EmployeeBatchRoutes, APreviewIsRefusedBeforeAnythingIsKept) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "Arquivo/requisição excede o limite (3072 KB)."},
      {"Nome completo;Setor\nAna;Caixa\n", "Use a planilha modelo do KAVU: faltam as colunas \"Registro\" e \"Nome completo\"."},
      {HEADER + "\n", "Nenhum funcionário na planilha."},
  };
  for (const auto& [bytes, error] : cases) EXPECT_EQ(upload("/api/funcionarios/lote/preview", bytes).error(), error);
  EXPECT_EQ(server::LOTE_PREVIEWS.size(), 0u);
}

}  // namespace
