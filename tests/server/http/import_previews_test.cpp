// The three preview stores as the import routes use them: the emptying rule of each store on
// its own, the ids, what a commit's `preview_id` can name, and the upload limits.
#include <gtest/gtest.h>

#include <set>

#include "support/imports.h"
#include "support/tiny_pdf.h"

namespace {

using testsupport::HttpReply;

const std::string PDF_EXPIRED = "Prévia expirou. Carregue o PDF novamente.";
const std::string SHEET_EXPIRED = "Prévia expirou. Carregue a planilha novamente.";
const std::string PURCHASES = "Funcionário;Valor\nANA LIMA;1,00\n";

class ImportPreviews : public testsupport::ImportRoutesTest {
 protected:
  void SetUp() override {
    ImportRoutesTest::SetUp();
    ana = insert_employee("1", "ANA LIMA");
  }
  std::string preview(const std::string& target, const std::string& bytes) {
    HttpReply reply = upload(target, bytes);
    EXPECT_EQ(reply.status, 200) << target << " " << reply.body;
    return reply.json()["preview_id"];
  }
  std::string pdf_preview() {
    return preview("/api/pdf/preview?month=2024-05",
                   testsupport::tiny_pdf({{{"RESUMO DE LÍQUIDOS DA EMPRESA EXEMPLO"}, {"0001", "ANA LIMA", "1,00"}}}));
  }
  std::string purchases_preview() { return preview("/api/compras/preview?month=2024-05", PURCHASES); }
  std::string batch_preview() {
    return preview("/api/funcionarios/lote/preview", "Registro;Nome completo\n2;Bruno Lima\n");
  }

  HttpReply commit_pdf(const Json& id) {
    return post("/api/pdf/commit",
                {{"preview_id", id}, {"mapping", {{{"index", 0}, {"employee_id", ana}, {"approved", false}}}}});
  }
  HttpReply commit_purchases(const Json& id) {
    return post("/api/compras/commit", {{"preview_id", id}, {"mapping", {{{"index", 0}, {"employee_id", ana}}}}});
  }
  HttpReply commit_batch(const Json& id) { return post("/api/funcionarios/lote/commit", {{"preview_id", id}}); }

  std::int64_t ana = 0;
};

TEST_F(ImportPreviews, TheFourteenthPreviewEmptiesOnlyItsOwnStore) {
  const std::string pdf = pdf_preview();
  const std::string batch = batch_preview();
  std::vector<std::string> ids;
  for (int i = 0; i < 13; ++i) {
    ids.push_back(purchases_preview());
    // A refused preview is not kept and does not count.
    EXPECT_EQ(upload("/api/compras/preview?month=2024-05", "Funcionário;Valor\n").status, 400);
  }
  EXPECT_EQ(server::COMPRAS_PREVIEWS.size(), 13u);
  const std::string fourteenth = purchases_preview();
  EXPECT_EQ(server::COMPRAS_PREVIEWS.size(), 1u);

  // Every id is new, 24 characters of the URL-safe alphabet.
  std::set<std::string> distinct(ids.begin(), ids.end());
  distinct.insert({pdf, batch, fourteenth});
  EXPECT_EQ(distinct.size(), 16u);
  for (const std::string& id : distinct) {
    EXPECT_EQ(id.size(), 24u);
    EXPECT_EQ(id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
  }

  for (const std::string& id : ids) {
    HttpReply reply = commit_purchases(id);
    EXPECT_EQ(reply.status, 410);
    EXPECT_EQ(reply.error(), SHEET_EXPIRED);
  }
  EXPECT_EQ(commit_purchases(fourteenth).status, 200);
  EXPECT_EQ(commit_pdf(pdf).status, 200);
  EXPECT_EQ(commit_batch(batch).status, 200);
}

TEST_F(ImportPreviews, OnlyATextIssuedByTheSameStoreNamesAPreview) {
  const std::string pdf = pdf_preview();
  const std::string purchases = purchases_preview();
  const std::string batch = batch_preview();
  const std::vector<Json> nothing = {nullptr, 5, true, "nope", Json::array({pdf}), Json{{"id", pdf}}};
  for (const Json& id : nothing) {
    EXPECT_EQ(commit_pdf(id).error(), PDF_EXPIRED) << id.dump();
    EXPECT_EQ(commit_purchases(id).error(), SHEET_EXPIRED) << id.dump();
    EXPECT_EQ(commit_batch(id).error(), SHEET_EXPIRED) << id.dump();
  }
  EXPECT_EQ(post("/api/pdf/commit", {{"mapping", Json::array()}}).status, 410);
  // Another import's id names nothing here.
  EXPECT_EQ(commit_pdf(purchases).status, 410);
  EXPECT_EQ(commit_purchases(batch).status, 410);
  EXPECT_EQ(commit_batch(pdf).status, 410);
  // None of that touched the previews.
  EXPECT_EQ(commit_pdf(pdf).status, 200);
  EXPECT_EQ(commit_purchases(purchases).status, 200);
  EXPECT_EQ(commit_batch(batch).status, 200);
}

TEST_F(ImportPreviews, AnUploadOverItsLimitIsRefusedBeforeItsBodyIsSent) {
  // Only the announced length goes out: a route that waited for the body would time out.
  struct Case {
    std::string target, length, kb;
  };
  const std::vector<Case> cases = {
      {"/api/pdf/preview?month=2024-05", "16777217", "16384"},
      {"/api/compras/preview?month=2024-05", "5242881", "5120"},
      {"/api/funcionarios/lote/preview", "3145729", "3072"},
  };
  for (const Case& c : cases) {
    HttpReply reply = call("POST", c.target, "", {{"Content-Length", c.length}});
    EXPECT_EQ(reply.status, 413) << c.target;
    EXPECT_EQ(reply.error(), "Arquivo/requisição excede o limite (" + c.kb + " KB).");
  }
}

TEST_F(ImportPreviews, AnUploadOfExactlyItsLimitReachesItsReader) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"/api/pdf/preview?month=2024-05", 16777216},
      {"/api/compras/preview?month=2024-05", 5242880},
      {"/api/funcionarios/lote/preview", 3145728},
  };
  for (const auto& [target, size] : cases) {
    HttpReply reply = upload(target, std::string(size, 'x'));
    EXPECT_EQ(reply.status, 400) << target;
    EXPECT_EQ(reply.error().find("excede o limite"), std::string::npos) << reply.error();
  }
}

}  // namespace
