// The page, its asset files and the bootstrap route.
#include <gtest/gtest.h>

#include "acesso/error_log.h"
#include "common/console.h"
#include "server/served_state.h"
#include "server/state.h"
#include "importers/lote.h"
#include "support/http_app.h"

namespace {

using testsupport::write_file;

class GetRoutes : public testsupport::HttpAppTest {};

// File names with the exact Content-Type each must be served with. The tests use the table both to
// create the files and to check the replies, so an asset added to the server's list needs an entry
// here to be covered.
const std::vector<std::pair<std::string, std::string>> ASSETS = {
    {"app.css", "text/css; charset=utf-8"},
    {"app.js", "text/javascript; charset=utf-8"},
    {"inputs.js", "text/javascript; charset=utf-8"},
    {"modules.js", "text/javascript; charset=utf-8"},
    {"corvel.js", "text/javascript; charset=utf-8"},
    {"rescisao.js", "text/javascript; charset=utf-8"},
    {"compras.js", "text/javascript; charset=utf-8"},
    {"extras.js", "text/javascript; charset=utf-8"},
    {"ferias.js", "text/javascript; charset=utf-8"},
    {"vales.js", "text/javascript; charset=utf-8"},
    {"gestao.js", "text/javascript; charset=utf-8"},
    {"receipts.css", "text/css; charset=utf-8"},
    {"v2.css", "text/css; charset=utf-8"},
    {"corvel.css", "text/css; charset=utf-8"},
    {"extras.css", "text/css; charset=utf-8"},
    {"moderno.css", "text/css; charset=utf-8"},
};

TEST_F(GetRoutes, ServeThePageAndTheSixteenAssetsReadAnewEachTime) {
  write_file(root / "index.html", "<html>página</html>");
  // Each body contains its own file name, so a reply that served the wrong asset would fail the
  // comparison.
  for (const auto& [name, type] : ASSETS) write_file(root / "assets" / name, "conteúdo de " + name);
  // Both spellings of the page's address return the same file.
  for (std::string target : {"/", "/index.html"}) {
    auto reply = get(target);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(reply.body, "<html>página</html>");
  }
  for (const auto& [name, type] : ASSETS) {
    // The query plays no part in choosing the file: "app.js?v=3" is served from app.js.
    auto reply = get("/assets/" + name + "?v=3");
    EXPECT_EQ(reply.status, 200) << name;
    EXPECT_EQ(reply.header("Content-Type"), type) << name;
    EXPECT_EQ(reply.body, "conteúdo de " + name);
  }
  // Files are replaced while the server runs, and the next request must return the new text. A
  // copy held in memory from the first read would fail here.
  write_file(root / "assets" / "app.js", "novo");
  write_file(root / "index.html", "nova");
  EXPECT_EQ(get("/assets/app.js").body, "novo");
  EXPECT_EQ(get("/").body, "nova");
}

TEST_F(GetRoutes, ServeNothingElseFromTheAssetFolderOrAboveIt) {
  write_file(root / "assets" / "app.js", "js");
  // This file really exists in the asset folder, so its 404 shows that names are checked against a
  // fixed list and not against the disk.
  write_file(root / "assets" / "other.js", "outro");
  write_file(root / "segredo.txt", "segredo");
  // The targets vary one valid path at a time: parent folders, plain or percent-encoded, letter
  // case, an extra slash, an encoded zero byte. The one listed asset on disk, app.js, answers only
  // to its exact path.
  for (std::string target :
       {"/assets/other.js", "/assets/../kavu.sqlite3", "/assets/%2e%2e/data/kavu.sqlite3", "/assets/..%2Fsegredo.txt",
        "/assets/../segredo.txt", "/assets/", "/assets", "/Assets/app.js", "/assets/app.js/", "/assets//app.js",
        "/assets/app.js%00", "/assets/APP.JS", "/index.htm", "/INDEX.HTML", "/segredo.txt", "/data/kavu.sqlite3"}) {
    auto reply = get(target);
    EXPECT_EQ(reply.status, 404) << target;
    EXPECT_EQ(reply.error(), "Rota não encontrada.") << target;
  }
}

TEST_F(GetRoutes, AMissingAssetOfTheListIsAnUnexpectedError) {
  // Flushing before the capture keeps earlier console output out of it. Flushing again before it
  // ends makes sure the message of this request has reached stderr; without that, the search below
  // could miss it.
  console::process().flush();
  testing::internal::CaptureStderr();
  // vales.js is on the served list but was never written in this test, so the route is found and
  // the read fails: 500, not the 404 of an unknown name.
  auto reply = get("/assets/vales.js");
  console::process().flush();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(reply.status, 500);
  // The failure also lands in the error log, with the request path as its place.
  auto records = acesso::Erros(data).listar(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["onde"], "/assets/vales.js");
  // Told as missing, not as unreadable: the usual cause is a folder without the interface files.
  EXPECT_NE(err.find("Arquivo da interface não encontrado"), std::string::npos) << err;
  // The stored stack carries the same explanation as the console, so the cause can be found from
  // the record alone.
  EXPECT_NE(records[0]["pilha"].get<std::string>().find("Arquivo da interface não encontrado"), std::string::npos)
      << records[0]["pilha"];
}

TEST_F(GetRoutes, BootstrapHandsOverTheLocalKeyAndThePort) {
  auto first = get("/api/bootstrap").json();
  EXPECT_EQ(first.size(), 4u);
  // The page gets its local key from this route, and it must be the very value the server holds.
  EXPECT_EQ(first["token"], server::TOKEN);
  EXPECT_EQ(first["token"].get<std::string>().size(), 43u);
  EXPECT_EQ(first["port"], port());
  EXPECT_EQ(first["name"], "KAVU Tarvelinos");
  EXPECT_EQ(first["storage_path"], server::DB.string());
  // A second request returns the same key, so loading the page again doesn't invalidate a page
  // already open.
  EXPECT_EQ(get("/api/bootstrap").json()["token"], first["token"]);
  // Json keeps the order in which fields were added, so this comparison fixes the order of the
  // four fields as well as their names.
  std::vector<std::string> keys;
  for (auto it = first.begin(); it != first.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"token", "port", "name", "storage_path"}));
}

TEST_F(GetRoutes, EmployeeTemplateIsACsvDownload) {
  auto reply = get("/api/funcionarios/modelo.csv");
  EXPECT_EQ(reply.status, 200);
  // The body is compared with the importer's own template function, so a change to the template
  // needs no edit here.
  EXPECT_EQ(reply.body, lote::modelo_csv());
  EXPECT_EQ(reply.header("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(reply.header("Content-Disposition"), "attachment; filename=\"KAVU_modelo_funcionarios.csv\"");
}

TEST_F(GetRoutes, AnswerNotFoundForEveryOtherPath) {
  // Paths must match exactly as sent. "%73" is an encoded "s", yet "/api/%73tate" isn't taken for
  // "/api/state", and a trailing slash makes a different path too.
  for (std::string target : {"/api/state/", "/api/%73tate", "/api/entries/bulk", "/api/restore", "/api/gestao",
                             "/api/funcionario/ficha/", "/api/bootstrap/", "/favicon.ico"}) {
    auto reply = get(target);
    EXPECT_EQ(reply.status, 404) << target;
    EXPECT_EQ(reply.error(), "Rota não encontrada.");
  }
}

}  // namespace

namespace {

class StateRoute : public testsupport::HttpAppTest {};

TEST_F(StateRoute, ServesTheRequestedOrTheCurrentMonthWithTheLogoFlag) {
  struct Case {
    std::string target, month;
  };
  // A missing month and an empty one both give the current month, which is 2024-05 in these tests.
  // When month is repeated the first wins, 2024-02 over 2023-01, and other parameters are ignored.
  const std::vector<Case> cases = {
      {"/api/state", "2024-05"},
      {"/api/state?month=", "2024-05"},
      {"/api/state?month=2024-02&month=2023-01", "2024-02"},
      {"/api/state?x=1&month=2023-12", "2023-12"},
  };
  for (const auto& c : cases) {
    auto state = get(c.target).json();
    EXPECT_EQ(state["month"], c.month) << c.target;
    EXPECT_EQ(state["has_logo"], false);
  }
}

TEST_F(StateRoute, RefusesAMonthThatIsNoCompetence) {
  // Month 13 and year 1899 lie just outside the accepted ranges. A bad month is refused with 400
  // and doesn't fall back to the current one, as an empty month does.
  for (std::string month : {"2024-13", "02%2F2024", "abc", "1899-12"}) {
    auto reply = get("/api/state?month=" + month);
    EXPECT_EQ(reply.status, 400) << month;
    EXPECT_EQ(reply.error(), "Competência inválida. Use MM/AAAA, entre 1900 e 2199.");
  }
}

TEST_F(StateRoute, FlagsALogoFileAsItIsNow) {
  // Asks the route again at each call, so every check sees the folder as it is at that moment.
  auto has_logo = [&] { return get("/api/state?month=2024-05").json()["has_logo"]; };
  // The ending "jpg" isn't one of the recognised ones, though "jpeg" is.
  testsupport::write_file(data / "logo.jpg", "x");
  EXPECT_EQ(has_logo(), false);
  // A folder with a logo's name is not a logo. It stays in place below, where the webp file is
  // still found after it.
  std::filesystem::create_directories(data / "logo.png");
  EXPECT_EQ(has_logo(), false);
  testsupport::write_file(data / "logo.webp", "x");
  EXPECT_EQ(has_logo(), true);
  // Once the file is gone the flag drops at the next request, so the earlier true was not
  // remembered.
  std::filesystem::remove(data / "logo.webp");
  EXPECT_EQ(has_logo(), false);
}

}  // namespace

namespace {

class LogoPath : public testsupport::HttpAppTest {};

TEST_F(LogoPath, TriesPngThenJpegThenWebpAndOnlyRegularFiles) {
  // With no candidate present the result is empty, not a default path.
  EXPECT_FALSE(server::get_logo_path());
  testsupport::write_file(data / "logo.webp", "x");
  // The png was written after the webp, yet it wins: the order of endings decides, not the order
  // of creation.
  testsupport::write_file(data / "logo.png", "x");
  EXPECT_EQ(server::get_logo_path(), data / "logo.png");
  std::filesystem::remove(data / "logo.png");
  // With a folder in the png's place, the search moves on to jpeg and stops there, although the
  // webp file still exists.
  std::filesystem::create_directories(data / "logo.png");
  testsupport::write_file(data / "logo.jpeg", "x");
  EXPECT_EQ(server::get_logo_path(), data / "logo.jpeg");
}

}  // namespace
