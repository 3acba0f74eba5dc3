/*
 * Checks the copies of the database that are taken before risky operations: their names, their
 * content, the trimming to twelve, the listing for the page and the locking. The names expect a
 * clock that stands still at 2024-05-31 14:02:03, while the age of a copy comes from its file's
 * modification time, which the tests set by hand. Trimming and listing recognise copies by name
 * and leave other files and subfolders of the backups folder alone.
 */
#include <gtest/gtest.h>

#include <future>

#include "common/json_text.h"
#include "server/snapshot.h"
#include "server/state.h"
#include "support/shell.h"

namespace {

namespace fs = std::filesystem;
using testsupport::write_file;

class SnapshotTest : public testsupport::ShellTest {
 protected:
  // A file in the backups folder whose modification time is `age` before now.
  void old_file(const std::string& name, std::chrono::minutes age) {
    fs::path p = server::BACKUP_DIR / name;
    write_file(p, "old");
    // Must follow the write, which would itself set the modification time to now.
    fs::last_write_time(p, fs::file_time_type::clock::now() - age);
  }
};

TEST_F(SnapshotTest, CopiesTheDatabaseUnderItsName) {
  set_setting("marca", "7");
  fs::path made = server::snapshot("antes_compras");
  EXPECT_EQ(made, server::BACKUP_DIR / "kavu_20240531_140203_antes_compras.sqlite3");
  EXPECT_EQ(names_in(server::BACKUP_DIR), std::vector<std::string>{"kavu_20240531_140203_antes_compras.sqlite3"});
  // Opening the copy as a database and reading the marker shows that it holds the data, not just
  // that a file exists.
  db::Connection c(made, std::chrono::seconds(1));
  EXPECT_EQ(c.text_value("SELECT value FROM settings WHERE key='marca'"), "7");
  EXPECT_EQ(server::snapshot().filename(), "kavu_20240531_140203_manual.sqlite3");
}

TEST_F(SnapshotTest, KeepsTheTwelveNewestCopiesOfAnyKind) {
  // Eleven older copies of every kind that counts, the oldest first.
  const char* counted[] = {"kavu_20240101_000000_manual.sqlite3",
                           "kavu_20240102_000000_123456_antes_fechamento.sqlite3",
                           "KAVU_BACKUP_2024-01-03.sqlite3",
                           "kavu_20240104_000000_antes_importacao.sqlite3",
                           "kavu_20240105_000000_antes_compras.sqlite3",
                           "kavu_20240106_000000_antes_restauracao.sqlite3",
                           "kavu_20240107_000000_antes_lote_funcionarios.sqlite3",
                           "kavu_20240108_000000_manual.sqlite3",
                           "kavu_20240109_000000_manual.sqlite3",
                           "kavu_20240110_000000_manual.sqlite3",
                           "kavu_20240111_000000_manual.sqlite3",
                           "kavu_20240112_000000_manual.sqlite3"};
  int age = 100;
  // Ages run from 100 minutes down to 89, so the first name is the oldest. With the new copy there
  // are thirteen that count, and exactly counted[0] has to go.
  for (const char* name : counted) old_file(name, std::chrono::minutes(age--));
  // These two are far older than the rest, so they would be the first to go if their names
  // counted.
  old_file("copia.sqlite3", std::chrono::minutes(1000));
  old_file("kavu_20250131.db", std::chrono::minutes(1000));
  fs::create_directories(server::BACKUP_DIR / "automaticos");
  write_file(server::BACKUP_DIR / "automaticos" / "kavu_auto_20200101_000000.sqlite3", "x");

  fs::path made = server::snapshot("antes_compras");

  auto names = names_in(server::BACKUP_DIR);
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n != "copia.sqlite3" && n != "kavu_20250131.db" && n != "automaticos"; }),
            12);
  EXPECT_FALSE(fs::exists(server::BACKUP_DIR / counted[0]));
  for (std::size_t i = 1; i < std::size(counted); ++i) EXPECT_TRUE(fs::exists(server::BACKUP_DIR / counted[i])) << counted[i];
  EXPECT_TRUE(fs::exists(made));
  EXPECT_TRUE(fs::exists(server::BACKUP_DIR / "copia.sqlite3"));
  EXPECT_TRUE(fs::exists(server::BACKUP_DIR / "kavu_20250131.db"));
  EXPECT_TRUE(fs::exists(server::BACKUP_DIR / "automaticos" / "kavu_auto_20200101_000000.sqlite3"));
}

// The page names the way back after a restore, an import or a closing: every copy the trimming
// counts, whatever wrote it, newest first with the time it was written; nothing else of the folder.
TEST_F(SnapshotTest, ListsTheCopiesNewestFirstWithTheirTimes) {
  // Sets the modification time from a local time on the given day of May 2024, at 09 hours and 7
  // seconds, since the listing reports local time.
  const auto written_at = [](const std::string& name, int day, int minute) {
    fs::path p = server::BACKUP_DIR / name;
    write_file(p, "x");
    fs::last_write_time(p, std::chrono::file_clock::from_sys(wallclock::from_local(2024, 5, day, 9, minute, 7)));
  };
  written_at("kavu_20240502_093007_antes_compras.sqlite3", 2, 30);
  written_at("kavu_20240503_093007123456_antes_fechamento.sqlite3", 3, 30);
  written_at("KAVU_BACKUP_2024-05-01.sqlite3", 1, 0);
  written_at("kavu_20240503_093007_antes_restauracao.sqlite3", 3, 30);  // the same second: by name
  // Newer than every listed copy, so it would come first if the listing took any file.
  written_at("copia.sqlite3", 4, 0);
  fs::create_directories(server::BACKUP_DIR / "automaticos");
  write_file(server::BACKUP_DIR / "automaticos" / "kavu_auto_20240504_000000.sqlite3", "x");

  // The two copies of 3 May tie on time and fall back to descending name order: after "093007" one
  // has "_" and the other "1", and "_" has the higher character code, so it comes first.
  const Json expected = {
      {"pasta", server::BACKUP_DIR.string()},
      {"copias", Json::array({
                     Json{{"arquivo", "kavu_20240503_093007_antes_restauracao.sqlite3"}, {"criado", "2024-05-03T09:30:07"}},
                     Json{{"arquivo", "kavu_20240503_093007123456_antes_fechamento.sqlite3"}, {"criado", "2024-05-03T09:30:07"}},
                     Json{{"arquivo", "kavu_20240502_093007_antes_compras.sqlite3"}, {"criado", "2024-05-02T09:30:07"}},
                     Json{{"arquivo", "KAVU_BACKUP_2024-05-01.sqlite3"}, {"criado", "2024-05-01T09:00:07"}},
                 })},
  };
  EXPECT_EQ(json_text::dumps(server::safety_copies()), json_text::dumps(expected));
  // An empty folder must still be named in the reply, with an empty list beside it.
  fs::remove_all(server::BACKUP_DIR);
  fs::create_directories(server::BACKUP_DIR);
  EXPECT_EQ(json_text::dumps(server::safety_copies()),
            json_text::dumps(Json{{"pasta", server::BACKUP_DIR.string()}, {"copias", Json::array()}}));
}

TEST_F(SnapshotTest, NewCopyIsNeverTrimmedByItsOwnTrimming) {
  // Twelve copies dated after the new one (the clock was set back).
  for (int i = 0; i < 12; ++i) {
    fs::path p = server::BACKUP_DIR / fmt::format("kavu_2030{:02d}01_000000_manual.sqlite3", i + 1);
    write_file(p, "future");
    // Each copy is dated one more day ahead, which makes the new copy the oldest of thirteen.
    // Trimming purely by age would delete the copy just made; the January 2030 one, next in age,
    // goes instead.
    fs::last_write_time(p, fs::file_time_type::clock::now() + std::chrono::hours(24 * (i + 1)));
  }
  fs::path made = server::snapshot("antes_restauracao");
  EXPECT_TRUE(fs::exists(made));
  EXPECT_EQ(names_in(server::BACKUP_DIR).size(), 12u);
  EXPECT_FALSE(fs::exists(server::BACKUP_DIR / "kavu_20300101_000000_manual.sqlite3"));
}

TEST_F(SnapshotTest, TwoSnapshotsInOneSecondBothStay) {
  set_setting("marca", "1");
  fs::path first = server::snapshot("antes_compras");
  // Changing the marker between the copies shows that the second did not overwrite the first,
  // although both ask for the same name.
  set_setting("marca", "2");
  fs::path second = server::snapshot("antes_compras");
  EXPECT_EQ(second.filename(), "kavu_20240531_140203_antes_compras_2.sqlite3");
  db::Connection a(first, std::chrono::seconds(1));
  db::Connection b(second, std::chrono::seconds(1));
  EXPECT_EQ(a.text_value("SELECT value FROM settings WHERE key='marca'"), "1");
  EXPECT_EQ(b.text_value("SELECT value FROM settings WHERE key='marca'"), "2");
  EXPECT_EQ(server::snapshot("antes_compras").filename(), "kavu_20240531_140203_antes_compras_3.sqlite3");
}

TEST_F(SnapshotTest, MissingBackupsFolderFailsWithoutRecreatingIt) {
  fs::remove_all(server::BACKUP_DIR);
  // SQLite can create a missing file but not a missing folder, so the copy fails, and nothing may
  // create the folder on the way.
  EXPECT_ANY_THROW(server::snapshot("antes_compras"));
  EXPECT_FALSE(fs::exists(server::BACKUP_DIR));
}

TEST_F(SnapshotTest, CopyWaitsForTheWriteLockAndWorksUnderIt) {
  // Declared outside the locked block because the future of std::async waits in its destructor:
  // destroyed while the lock is still held, it would wait forever for a thread that needs that
  // lock.
  std::future<fs::path> pending;
  {
    std::lock_guard<std::recursive_mutex> lock(server::MUTEX);
    EXPECT_TRUE(fs::exists(server::snapshot("antes_importacao")));  // re-entrant for a caller holding it
    // Runs on another thread, because the recursive mutex would let this one straight through.
    pending = std::async(std::launch::async, [] { return server::snapshot("antes_compras"); });
    // Still waiting after 200 ms means the copy is blocked; it can finish only once the block ends
    // and releases the lock.
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  }
  EXPECT_TRUE(fs::exists(pending.get()));
}

}  // namespace
