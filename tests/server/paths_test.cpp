/*
 * Covers where the program keeps its files and the state it shares across a process. The path
 * tests call set_paths first, since prepare_data_folder works on the globals it fills, and then
 * look at the folders and at the takeover of a database under its earlier name. Some repeat this
 * with the real binary, started in a temporary folder and ended with Ctrl+C. The last tests check
 * the local key, the open routes, the size limits and the preview store, including its use from
 * several threads.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <set>
#include <thread>

#include "common/sqlite.h"
#include "platform/files.h"
#include "server/paths.h"
#include "server/state.h"
#include "support/child_process.h"
#include "support/system.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

struct ProgramRun {
  // Holds -1 when waiting yields no exit status, so it cannot pass for a normal 0 or 1.
  int status;
  // Standard output followed by standard error, not in the order they were printed.
  std::string output;
};

// Runs the program in `cwd` with KAVU_DADOS set to `dados` until its banner is out, then ends it
// with Ctrl+C; its exit status and everything it printed.
ProgramRun run_program(const fs::path& cwd, const std::string& dados) {
  testsupport::ChildProcess kavu(KAVU_BINARY, {{"KAVU_DADOS", dados}, {"KAVU_NO_BROWSER", "1"}}, cwd.string());
  if (kavu.read_until([](const std::string& out) { return out.find("PARA ENCERRAR") != std::string::npos; },
                      std::chrono::seconds(60))) {
    // Sent only after the banner, so a start that fails earlier keeps its own exit status; the
    // test with a file as data folder relies on this.
    kavu.signal(SIGINT);
  }
  auto status = kavu.wait();
  return {status.value_or(-1), kavu.out() + kavu.err()};
}

TEST(DataFolder, ComesFromKavuDadosWhenSetAndNotEmpty) {
  const fs::path root = "/opt/kavu";
  EXPECT_EQ(server::data_folder(root, nullptr), root / "data");
  EXPECT_EQ(server::data_folder(root, ""), root / "data");
  // A relative value is returned as given and is not joined to the root.
  EXPECT_EQ(server::data_folder(root, "dados"), fs::path("dados"));
  EXPECT_EQ(server::data_folder(root, "/srv/kavu/dados"), fs::path("/srv/kavu/dados"));
}

TEST(DataFolder, ProgramFolderIsAbsoluteAndResolved) {
  fs::path folder = server::program_folder();
  EXPECT_TRUE(folder.is_absolute());
  EXPECT_EQ(folder, fs::canonical(folder));
}

class PathsTest : public ::testing::Test {
 protected:
  // Runs before the member dir is destroyed, so the path globals stop naming the temporary folder
  // first, and no later test inherits them.
  ~PathsTest() override { server::set_paths({}, {}); }
  TempDir dir;
};

TEST_F(PathsTest, EveryPathHangsOffTheRootAndTheDataFolder) {
  server::set_paths("/app", "dados");
  EXPECT_EQ(server::ROOT, fs::path("/app"));
  EXPECT_EQ(server::ASSETS, fs::path("/app/assets"));
  // The relative data folder stays relative to the working directory; only the assets hang off
  // /app.
  EXPECT_EQ(server::DATA, fs::path("dados"));
  EXPECT_EQ(server::PDF_DIR, fs::path("dados/folhas"));
  EXPECT_EQ(server::BACKUP_DIR, fs::path("dados/backups"));
  EXPECT_EQ(server::DB, fs::path("dados/kavu.sqlite3"));
  EXPECT_EQ(server::_LEGADO, fs::path("dados/kavu_pagamento_lindor.sqlite3"));
}

TEST_F(PathsTest, CreatesTheWholeChainOfFolders) {
  fs::path data = dir.path() / "a" / "b" / "c";
  server::set_paths(dir.path(), data);
  server::prepare_data_folder();
  EXPECT_TRUE(fs::is_directory(data / "folhas"));
  EXPECT_TRUE(fs::is_directory(data / "backups"));
  // Preparing makes neither the automatic backup folder nor the database; those come from later
  // steps.
  EXPECT_FALSE(fs::exists(data / "backups" / "automaticos"));
  EXPECT_FALSE(fs::exists(data / "kavu.sqlite3"));
  server::prepare_data_folder();  // existing folders are left alone
}

TEST_F(PathsTest, DataFolderThatIsAFileFails) {
  write_file(dir.path() / "dados", "x");
  server::set_paths(dir.path(), dir.path() / "dados");
  EXPECT_THROW(server::prepare_data_folder(), fs::filesystem_error);
}

// The three steps share one folder and build on each other: the file moved by the first is what
// occupies the new name in the second, and both names are cleared before the third.
TEST_F(PathsTest, EarlierDatabaseIsTakenOverOnlyWhenTheNewNameIsFree) {
  fs::path data = dir.path() / "data";
  server::set_paths(dir.path(), data);
  fs::create_directories(data);

  // Only the earlier file: it moves.
  write_file(server::_LEGADO, "earlier");
  server::prepare_data_folder();
  EXPECT_EQ(read_file(server::DB), "earlier");
  EXPECT_FALSE(fs::exists(server::_LEGADO));

  // Both present: the earlier file stays untouched.
  write_file(server::_LEGADO, "older");
  server::prepare_data_folder();
  EXPECT_EQ(read_file(server::DB), "earlier");
  EXPECT_EQ(read_file(server::_LEGADO), "older");

  // The earlier name taken by a folder: nothing moves.
  fs::remove(server::DB);
  fs::remove(server::_LEGADO);
  fs::create_directory(server::_LEGADO);
  server::prepare_data_folder();
  // symlink_status does not follow links, so this also proves that no dangling link was left under
  // the new name; a plain exists would report such a link as absent.
  EXPECT_FALSE(fs::exists(fs::symlink_status(server::DB)));
  EXPECT_TRUE(fs::is_directory(server::_LEGADO));
}

TEST_F(PathsTest, ADanglingLinkUnderTheNewNameKeepsTheEarlierDatabaseWhereItIs) {
  fs::path data = dir.path() / "data";
  server::set_paths(dir.path(), data);
  fs::create_directories(data);
  write_file(server::_LEGADO, "older");
  // The target does not exist, so a check that follows links would take the new name for free and
  // the move could replace the link. Where the link cannot be made, the test is skipped with the
  // reason.
  if (const auto why = testsupport::plant_link(data / "nowhere", server::DB, testsupport::LinkTo::file))
    GTEST_SKIP() << *why;
  server::prepare_data_folder();
  EXPECT_EQ(read_file(server::_LEGADO), "older");
  EXPECT_TRUE(platform::is_link(server::DB));
}

TEST_F(PathsTest, ProgramKeepsARelativeDataFolderRelative) {
  ProgramRun run = run_program(dir.path(), "dados");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find((fs::path("dados") / "kavu.sqlite3").string()), std::string::npos) << run.output;
  // The absolute temporary path must appear nowhere in the output, which shows that the relative
  // folder was not resolved along the way.
  EXPECT_EQ(run.output.find(dir.path().string()), std::string::npos) << run.output;
  EXPECT_TRUE(fs::is_directory(dir.path() / "dados" / "folhas"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "dados" / "backups"));
  db::Connection c(dir.path() / "dados" / "kavu.sqlite3", std::chrono::seconds(1));
  // A first start stamps the new database with 310.
  EXPECT_EQ(c.int_value("PRAGMA user_version"), 310);
}

TEST_F(PathsTest, ProgramTakesOverTheEarlierDatabase) {
  fs::path data = dir.path() / "dados";
  fs::create_directories(data);
  {
    // The inner scope closes this connection before the program starts, so the file is not held
    // open while it is moved. The value 7 marks the database, to recognise it under its new name.
    db::Connection c(data / "kavu_pagamento_lindor.sqlite3", std::chrono::seconds(1));
    c.exec("CREATE TABLE marca(x); INSERT INTO marca VALUES(7);");
  }
  ProgramRun run = run_program(dir.path(), data.string());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_FALSE(fs::exists(data / "kavu_pagamento_lindor.sqlite3"));
  db::Connection c(data / "kavu.sqlite3", std::chrono::seconds(1));
  EXPECT_EQ(c.int_value("SELECT x FROM marca"), 7);
}

TEST_F(PathsTest, ProgramEndsWithStatusOneWhenTheDataFolderIsAFile) {
  write_file(dir.path() / "dados", "x");
  ProgramRun run = run_program(dir.path(), "dados");
  // No banner appears in this run, so no Ctrl+C is sent and the 1 is the program's own status.
  EXPECT_EQ(run.status, 1) << run.output;
}

TEST(ProcessState, LocalKeyIsUrlSafeBase64OfThirtyTwoBytes) {
  // 32 bytes are 256 bits; at 6 bits a character that takes 43 characters, with the padding left
  // out.
  ASSERT_EQ(server::TOKEN.size(), 43u);
  for (char ch : server::TOKEN) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_');
}

TEST(ProcessState, OpenRoutesAndLimits) {
  // Compares the whole set, so opening or closing a route without a password has to be a
  // deliberate change here too.
  EXPECT_EQ(server::LIVRES_SEM_SENHA,
            (std::set<std::string, std::less<>>{"/api/bootstrap", "/api/acesso/status", "/api/acesso/entrar",
                                                 "/api/acesso/recuperar", "/api/erros/tela"}));
  // Routes match by exact text: a trailing slash is enough to fall outside the set.
  EXPECT_FALSE(server::LIVRES_SEM_SENHA.count("/api/acesso/status/"));
  EXPECT_EQ(server::MAX_PDF, 16 * 1024 * 1024);
  EXPECT_EQ(server::MAX_IMAGE, 3 * 1024 * 1024);
  EXPECT_EQ(server::MAX_DB_UPLOAD, 70 * 1024 * 1024);
  EXPECT_EQ(server::BACKUP_AUTO_MANTER, 30u);
  // Holds only while no earlier test in the same process leaves a preview in these shared stores.
  EXPECT_TRUE(server::PREVIEWS.size() == 0 && server::COMPRAS_PREVIEWS.size() == 0 && server::LOTE_PREVIEWS.size() == 0);
}

TEST(PreviewStore, LooksUpInsertsRemovesAndEmpties) {
  server::PreviewStore store;
  EXPECT_EQ(store.find("a"), nullptr);
  store.insert("a", Json{{"month", "2024-05"}});
  auto held = store.find("a");
  ASSERT_NE(held, nullptr);
  store.erase("a");
  store.erase("a");  // gone already: no error
  EXPECT_EQ(store.find("a"), nullptr);
  EXPECT_EQ((*held)["month"], "2024-05");  // the caller's share outlives the removal

  // The limit is compared with the size before inserting, and only a larger size triggers
  // clearing. The 13th insert finds 12 entries, which is not above 12, so the store reaches 13.
  for (int i = 0; i < 13; ++i) store.insert(fmt::format("p{}", i), Json(i), 12);
  EXPECT_EQ(store.size(), 13u);
  // Now 13 is above 12: the store is emptied completely, not just of its oldest entry, and then
  // holds this one alone.
  store.insert("last", Json("x"), 12);
  EXPECT_EQ(store.size(), 1u);
  EXPECT_NE(store.find("last"), nullptr);
  store.clear();
  EXPECT_EQ(store.size(), 0u);
}

TEST(PreviewStore, ConcurrentOperationsStayConsistent) {
  server::PreviewStore store;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 500; ++i) {
        // The thread number makes each id unique, so no thread can erase another's entry, and at
        // most 4 entries exist at once.
        std::string id = std::to_string(t) + "-" + std::to_string(i);
        store.insert(id, Json(i));
        auto entry = store.find(id);
        // A failed ASSERT returns from this lambda only, ending one thread's loop while the others
        // go on.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(*entry, i);
        store.erase(id);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(store.size(), 0u);
}

}  // namespace
