#include "server/served_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/json_text.h"
#include "server/paths.h"
#include "server/state.h"
#include "server/state_cache.h"
#include "store/data_access.h"
#include "support/child_process.h"
#include "support/month_records.h"
#include "support/refusal.h"
#include "support/temp_dir.h"

namespace {

// A month's records in a data folder of their own, served as the month-state route serves them.
class ServedState : public testsupport::MonthTest {
 protected:
  ServedState() {
    server::set_paths(dir.path() / "app", dir.path() / "data");
    server::state_cache().forget();
  }
  ~ServedState() override {
    server::state_cache().forget();
    server::set_paths({}, {});
  }

  std::string served(const std::string& m) {
    db::Connection reads = server::read_connection();
    std::string out = "left over from the previous reply";
    server::write_state(reads, m, out);
    return out;
  }
  // The document computed now, with its logo flag, as text.
  std::string computed(const std::string& m) { return json_text::dumps(server::get_state(m)); }

  // Whether the cache holds the month's text for the database as it is now.
  bool kept(const std::string& m, bool has_logo = false) {
    auto version = server::state_cache().version(server::DB);
    return version && server::state_cache().find(m, *version, has_logo) != nullptr;
  }

  // Every kind of record the month shows, with texts that need escaping and values of every
  // storage class.
  void fill_month() {
    std::int64_t ana = insert_employee("1", "Ana \"Nina\" Souza\\ção\t😀");
    std::int64_t bruno = insert_employee("2", "bruno");
    std::int64_t carla = insert_employee("3", "Carla");
    std::int64_t davi = insert_employee("4", "Davi", "FREELANCER", 12000);
    std::int64_t eva = insert_employee("5", "Eva");
    auto c = connect();
    c.run("UPDATE employees SET daily_cents=12.5, sector=CAST('Cozinha' AS BLOB), job_title=? WHERE id=?",
          {std::string("linha\nnova \x01 fim"), ana});
    entry(ana, "2024-05", "salary", 150000, "pdf");
    entry(ana, "2024-05", "vale", 1000);
    entry(bruno, "2024-05", "sem_catalogo", 700);
    installments(ana, "vale", "2024-04", 3, 2000);
    std::int64_t recurring = plan(bruno, "aluguel", "recurring", "2024-01", "", 30000);
    item(recurring, "2024-05", 30000, 0, 0, "held", "Afastado INSS");
    std::int64_t cancelled = plan(carla, "grat", "recurring", "2024-01", "", 5000);
    item(cancelled, "2024-05", 5000, 0, 0, "cancelled");
    std::int64_t released = plan(eva, "bonif", "recurring", "2024-01", "", 4000);
    item(released, "2024-05", 4000, 0, 0, "released");
    absence(eva, "inss", "2024-04-10");
    absence(carla, "vacation", "2024-05-02", "2024-05-10");
    free_day(davi, "2024-05-02", 12000);
    free_day(davi, "2024-05-03", 12000);
    termination(bruno, "sem_justa_causa", "2024-05-20");
    rescisao(bruno, "2024-05", 350000, 40000, "nota ç");
    termination(carla, "aviso_trabalhado", "2024-06-15", "2024-05-16", "2024-06-15");
    carried(ana, "2024-04", "2024-05", 2500);
    vacation(ana, "2024-05-06", "2024-06-04", "2024-05", 200000, 20000);
    setting("acesso_senha", "segredo");
    setting("rubricas_rotulos", R"({"vale": "Vale \"rápido\""})");
    import_row("2024-05", "folha maio.pdf");
  }
};

TEST_F(ServedState, IsTheDocumentsTextByteForByte) {
  fill_month();
  for (const std::string m : {"2024-05", "2024-06", "2024-04", "1999-01"}) {
    EXPECT_EQ(served(m), computed(m)) << m;
    EXPECT_EQ(served(m), computed(m)) << m << " (from the cache)";
  }
  // The fixture reaches every part of the document.
  Json doc = server::get_state("2024-05");
  for (const char* list : {"ferias", "rescisoes", "em_aviso", "employees", "entries", "manual_entries", "components",
                           "scheduled_items", "absences", "imports"})
    EXPECT_FALSE(doc[list].empty()) << list;
  EXPECT_EQ(json_text::dumps(doc).find("acesso_senha"), std::string::npos);
}

TEST_F(ServedState, ServesAClosedMonthFromItsSnapshotAndTheLogoOfNow) {
  fill_month();
  Json snapshot = book().get_state("2024-05");
  snapshot["saldos_transportados"] = Json::array({Json::object({{"employee_id", 1}, {"cents", 10}})});
  snapshot["settings"]["acesso_senha"] = "segredo";
  EXPECT_EQ(served("2024-05"), computed("2024-05"));
  close_with("2024-05", snapshot, "2024-05-31T14:02:03-03:00");
  entry(2, "2024-05", "bonif", 100);  // never shows in the closed month

  const std::string closed = served("2024-05");
  EXPECT_EQ(closed, computed("2024-05"));
  Json doc = Json::parse(closed);
  EXPECT_EQ(doc["closed"], true);
  EXPECT_EQ(doc["closed_at"], "2024-05-31T14:02:03-03:00");
  EXPECT_FALSE(doc["settings"].contains("acesso_senha"));
  EXPECT_EQ(testsupport::keys_of(doc).back(), "has_logo");

  testsupport::write_file(server::DATA / "logo.png", "x");
  EXPECT_EQ(Json::parse(served("2024-05"))["has_logo"], true);
  EXPECT_EQ(served("2024-05"), computed("2024-05"));
  std::filesystem::remove(server::DATA / "logo.png");
  EXPECT_EQ(Json::parse(served("2024-05"))["has_logo"], false);

  // Reopened: computed again, with the value added after the closing.
  connect().run("DELETE FROM month_closures WHERE competence='2024-05'");
  EXPECT_EQ(served("2024-05"), computed("2024-05"));
  EXPECT_NE(served("2024-05").find("\"bonif\""), std::string::npos);
}

// Closing stores the document it builds; the served text of the open month must be that text
// to the byte, and the closing and the reopening, both commits, are served at once.
TEST_F(ServedState, ClosingStoresTheTextThatWasServedAndIsServedAtOnce) {
  fill_month();
  const std::string m = "2024-05";
  served(m);
  ASSERT_TRUE(kept(m));
  ASSERT_TRUE(book().close(m).at("ok").get<bool>());
  EXPECT_FALSE(kept(m));
  const std::string closed = served(m);
  EXPECT_EQ(closed, computed(m));
  EXPECT_EQ(Json::parse(closed)["closed"], true);

  const std::string snapshot =
      *connect().text_value("SELECT snapshot FROM month_closures WHERE competence=?", {m});
  const std::string logo_member = ", \"has_logo\": false}";
  const std::string carried_member = ", \"saldos_transportados\": ";
  // The closing prepared the month first (stored item states may have caught up), so the open
  // month is served again from the database as the closing saw it.
  ASSERT_TRUE(book().reopen(m).at("ok").get<bool>());
  const std::string reopened = served(m);
  EXPECT_EQ(reopened, computed(m));
  EXPECT_EQ(Json::parse(reopened)["closed"], false);
  ASSERT_TRUE(reopened.ends_with(logo_member));
  const std::string body = reopened.substr(0, reopened.size() - logo_member.size());
  EXPECT_EQ(snapshot.substr(0, body.size() + carried_member.size()), body + carried_member);
}

TEST_F(ServedState, AnswersAnUnchangedMonthFromMemoryAndAnyCommitAtOnce) {
  fill_month();
  const std::string m = "2024-05";
  auto changes_it = [&](const std::string& what, const std::function<void()>& commit) {
    const std::string before = served(m);
    EXPECT_TRUE(kept(m)) << what;
    commit();
    EXPECT_FALSE(kept(m)) << what;
    const std::string after = served(m);
    EXPECT_NE(after, before) << what;
    EXPECT_EQ(after, computed(m)) << what;
  };
  changes_it("through the program", [&] {
    book().save_manual(
        Json::parse(R"({"month": "2024-05", "rubric": "grat", "items": [{"employee_id": 1, "cents": 1234}]})"));
  });
  changes_it("through another connection", [&] { connect().run("UPDATE employees SET full_name='Bruna' WHERE id=2"); });
  changes_it("by another process", [&] {
    const std::filesystem::path file = server::DB;
    ASSERT_TRUE(testsupport::run_in_child([&] {
      db::Connection c(file, std::chrono::seconds(5));
      return c.run("UPDATE settings SET value='Outra' WHERE key='company'") == 1;
    }));
  });
  changes_it("to the catalogue", [&] { setting("rubricas_ocultas", R"(["vale"])"); });
}

// A copy changed elsewhere and put in place of the database, as a restore does: renamed over
// it (another file under the same name) or written over it byte by byte (the same file).
TEST_F(ServedState, ServesADatabaseReplacedOutrightAtOnce) {
  fill_month();
  const std::filesystem::path copy = server::DATA / "restaurado.sqlite3";
  auto changed_copy = [&](const std::string& name) {
    {
      auto c = connect();
      db::backup_copy(c, copy);
    }
    db::Connection other(copy, std::chrono::seconds(5));
    other.run("UPDATE employees SET full_name=? WHERE id=1", {name});
  };
  const std::vector<std::pair<std::string, std::function<void()>>> ways = {
      {"Renomeada", [&] { std::filesystem::rename(copy, server::DB); }},
      {"Sobrescrita",
       [&] {
         std::filesystem::copy_file(copy, server::DB, std::filesystem::copy_options::overwrite_existing);
         std::filesystem::remove(copy);
       }},
  };
  for (const auto& [name, put_in_place] : ways) {
    const std::string before = served("2024-05");
    ASSERT_TRUE(kept("2024-05")) << name;
    changed_copy(name);
    put_in_place();
    const std::string after = served("2024-05");
    EXPECT_NE(after, before) << name;
    EXPECT_NE(after.find(name), std::string::npos) << name;
    EXPECT_EQ(after, computed("2024-05")) << name;
  }
}

TEST_F(ServedState, RefusesAMonthThatIsNoCompetenceBeforeReading) {
  for (const std::string m : {"2024-13", "05/2024", ""}) {
    EXPECT_EQ(testsupport::message_of([&] { served(m); }), "Competência inválida. Use MM/AAAA, entre 1900 e 2199.");
  }
  EXPECT_EQ(server::state_cache().size(), 0u);
}

TEST(StateCache, KeepsABoundedNumberOfMonthsAndBytes) {
  server::StateCache cache(3, 100);
  const server::DataVersion v{1, 7, 4096, 1};
  for (const std::string m : {"2024-01", "2024-02", "2024-03", "2024-04"})
    cache.store(m, v, false, std::string(10, 'x'));
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_FALSE(cache.find("2024-01", v, false));  // the least recently used went first
  ASSERT_TRUE(cache.find("2024-04", v, false));
  EXPECT_EQ(*cache.find("2024-04", v, false), std::string(10, 'x'));
  // Another version, or another logo flag, is not the same state.
  EXPECT_FALSE(cache.find("2024-04", server::DataVersion{1, 8, 4096, 1}, false));
  EXPECT_FALSE(cache.find("2024-04", server::DataVersion{2, 7, 4096, 1}, false));
  // The file written around SQLite: same counter, other size or time.
  EXPECT_FALSE(cache.find("2024-04", server::DataVersion{1, 7, 8192, 1}, false));
  EXPECT_FALSE(cache.find("2024-04", server::DataVersion{1, 7, 4096, 2}, false));
  EXPECT_FALSE(cache.find("2024-04", v, true));

  cache.find("2024-02", v, false);  // now the most recently used
  cache.store("2024-05", v, false, std::string(90, 'y'));
  // 90 more bytes leave room for one 10-byte entry: the most recently used one stays.
  EXPECT_TRUE(cache.find("2024-05", v, false));
  EXPECT_TRUE(cache.find("2024-02", v, false));
  EXPECT_EQ(cache.size(), 2u);
  cache.store("2024-06", v, false, std::string(101, 'z'));  // larger than the whole budget
  EXPECT_FALSE(cache.find("2024-06", v, false));

  cache.limit(0, 0);
  cache.store("2024-07", v, false, "{}");
  EXPECT_EQ(cache.size(), 0u);
}

TEST(StateCache, HasNoVersionForAMissingFile) {
  testsupport::TempDir dir;
  server::StateCache cache(3, 100);
  EXPECT_FALSE(cache.version(dir.path() / "nada.sqlite3"));
}

}  // namespace
