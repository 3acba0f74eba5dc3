/*
 * Runs automatic backups against real folders and a real settings table. A backup's name is built
 * from the clock, which the fixture starts at 2024-05-31 14:02:03, so the expected names are fixed
 * and a second backup needs the clock advanced to get a name of its own. The tests follow one
 * backup through the local copy, the pruning to thirty, the optional copy in an extra folder and
 * the settings that record time and error. Those settings then decide when the next backup is due
 * and what the status shows.
 */
#include <gtest/gtest.h>

#include "common/errors.h"
#include "common/files.h"
#include "common/json_text.h"
#include "server/backups.h"
#include "server/state.h"
#include "support/shell.h"

namespace {

namespace fs = std::filesystem;
using testsupport::write_file;

class BackupTest : public testsupport::ShellTest {
 protected:
  fs::path folder() const { return server::BACKUP_DIR / "automaticos"; }

  // Writes `n` dated backup files named kavu_auto_2024010<...>, the lowest first.
  static std::vector<std::string> dated_files(const fs::path& where, int n, int year = 2024) {
    // The folder may not exist yet, since no backup has run when the tests call this.
    fs::create_directories(where);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
      // The padded day keeps name order equal to index order: i = 0 gives
      // kavu_auto_20240101_000000.sqlite3 and i = 9 gives kavu_auto_20240110_000000.sqlite3.
      // Callers rely on this when they take the first elements as the lowest names.
      names.push_back(fmt::format("kavu_auto_{}01{:02d}_000000.sqlite3", year, i + 1));
      write_file(where / names.back(), "old");
    }
    return names;
  }

  // Opens the backup itself as a database and reads the setting "marca" from it, which tells which
  // state of the live database was copied; -1 means the backup holds no such value.
  std::int64_t marker() {
    db::Connection c(folder() / "kavu_auto_20240531_140203.sqlite3", std::chrono::seconds(1));
    return c.int_value("SELECT value FROM settings WHERE key='marca'").value_or(-1);
  }
};

TEST_F(BackupTest, FirstBackupCreatesTheFolderAndRecordsItWithoutAuditRow) {
  set_setting("marca", "1");
  // Read after the setting is written, so only a row added by the backup itself could make the two
  // values differ.
  auto before = audits();
  Json result = server::backup_automatico();
  EXPECT_EQ(json_text::dumps(result), R"({"arquivo": "kavu_auto_20240531_140203.sqlite3", "pasta_extra": "", "erro": ""})");
  EXPECT_EQ(names_in(folder()), std::vector<std::string>{"kavu_auto_20240531_140203.sqlite3"});
  EXPECT_EQ(marker(), 1);
  EXPECT_EQ(setting("backup_ultimo"), "2024-05-31T14:02:03");
  EXPECT_EQ(setting("backup_erro"), "");
  EXPECT_EQ(audits(), before);
}

// The clock stands still between the two calls, so the second backup takes the first one's name
// and a single file is left.
TEST_F(BackupTest, ReasonChangesNothing) {
  for (const char* motivo : {"manual", "config"}) {
    Json result = server::backup_automatico(motivo);
    EXPECT_EQ(result["arquivo"], "kavu_auto_20240531_140203.sqlite3");
  }
  EXPECT_EQ(names_in(folder()), std::vector<std::string>{"kavu_auto_20240531_140203.sqlite3"});
}

TEST_F(BackupTest, KeepsTheThirtyNewestNamesAndForeignFilesStay) {
  auto dated = dated_files(folder(), 30);
  write_file(folder() / "kavu_auto_zzz.sqlite3", "foreign, sorts above every date");
  write_file(folder() / "kavu_auto_20230101_000000.db", "other extension");
  write_file(folder() / "copia.sqlite3", "other name");
  fs::create_directory(folder() / "kavu_auto_pasta.sqlite3");

  server::backup_automatico();

  auto names = names_in(folder());
  // The new backup, the thirty dated files and kavu_auto_zzz.sqlite3 make 32 names that count, so
  // 32 - 30 = 2 are removed. The folder kavu_auto_pasta.sqlite3 isn't counted, or a third dated
  // file would have gone.
  std::vector<std::string> expected(dated.begin() + 2, dated.end());  // the two lowest go
  expected.insert(expected.end(), {"copia.sqlite3", "kavu_auto_20230101_000000.db", "kavu_auto_20240531_140203.sqlite3",
                                   "kavu_auto_pasta.sqlite3", "kavu_auto_zzz.sqlite3"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

// Pruning by name order alone would delete the file just written, because 2024 sorts below the
// thirty names of 2025.
TEST_F(BackupTest, NewBackupIsNeverPrunedByItsOwnPruning) {
  // The clock was set back: thirty names sort above the new one.
  auto later = dated_files(folder(), 30, 2025);
  Json result = server::backup_automatico();
  EXPECT_TRUE(fs::exists(folder() / result["arquivo"].get<std::string>()));
  auto names = names_in(folder());
  // 31 files less the one pruned.
  EXPECT_EQ(names.size(), 30u);
  EXPECT_EQ(names.front(), "kavu_auto_20240531_140203.sqlite3");
  EXPECT_FALSE(fs::exists(folder() / later.front()));  // the lowest of the others made room
}

TEST_F(BackupTest, TwoBackupsInOneSecondLeaveOneFileWithTheLaterCopy) {
  set_setting("marca", "1");
  server::backup_automatico();
  set_setting("marca", "2");
  server::backup_automatico();
  EXPECT_EQ(names_in(folder()), std::vector<std::string>{"kavu_auto_20240531_140203.sqlite3"});
  // The value 2 shows that the second copy replaced the first, rather than being dropped because
  // the name was taken.
  EXPECT_EQ(marker(), 2);
}

// The local copy is the part that must succeed: its failure reaches the caller as an exception,
// unlike trouble with the extra folder, which is only reported.
TEST_F(BackupTest, FailedCopyLeavesNoFileAndRecordsNothing) {
  fs::create_directories(folder() / "kavu_auto_20240531_140203.sqlite3");  // the name is taken by a folder
  EXPECT_ANY_THROW(server::backup_automatico());
  // The one name left is the folder made above, so no temporary copy stays behind either.
  EXPECT_EQ(names_in(folder()), std::vector<std::string>{"kavu_auto_20240531_140203.sqlite3"});
  EXPECT_FALSE(setting("backup_ultimo"));
  EXPECT_FALSE(setting("backup_erro"));
}

TEST_F(BackupTest, CopiesIntoTheExtraFolderAndPrunesItSeparately) {
  fs::path extra = dir.path() / "nuvem";
  fs::path sub = extra / "KAVU_backups";
  // 31 old names and the new copy make 32, so the two lowest are pruned here while the local
  // folder holds a single file.
  auto from_other_computer = dated_files(sub, 31);
  write_file(sub / "leia-me.txt", "x");
  set_setting("backup_pasta", extra.string());

  Json result = server::backup_automatico();

  EXPECT_EQ(result["pasta_extra"], sub.string());
  EXPECT_EQ(result["erro"], "");
  fs::path local = folder() / "kavu_auto_20240531_140203.sqlite3";
  fs::path copy = sub / "kavu_auto_20240531_140203.sqlite3";
  EXPECT_EQ(testsupport::read_file(copy), testsupport::read_file(local));
  // The copy keeps the modification time of the local file as well as its bytes.
  EXPECT_EQ(fs::last_write_time(copy), fs::last_write_time(local));
  auto names = names_in(sub);
  EXPECT_EQ(names.size(), 31u);  // 30 backups and the foreign text file
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(fs::exists(sub / from_other_computer[i]));
  EXPECT_EQ(names_in(folder()).size(), 1u);  // the local folder keeps its own count
}

TEST_F(BackupTest, BackupsAndTheirFoldersAreReadableByTheOwnerOnlyInBothPlaces) {
  using testsupport::is_private;
  // Not created here, so the backup has to make both this folder and the one inside it, and give
  // each of them private permissions.
  fs::path extra = dir.path() / "nuvem";
  set_setting("backup_pasta", extra.string());
  server::backup_automatico();
  const std::string name = "kavu_auto_20240531_140203.sqlite3";
  for (const fs::path& p : {folder(), folder() / name, extra, extra / "KAVU_backups", extra / "KAVU_backups" / name})
    EXPECT_TRUE(is_private(p)) << p;
}

TEST_F(BackupTest, TemporaryCopiesAreNeitherCountedNorListedNorPruned) {
  auto dated = dated_files(folder(), 30);
  // Another instance's copy in progress, named after the newest backup.
  files::TempFile in_progress(folder() / "kavu_auto_20991231_235959.sqlite3");
  server::backup_automatico();
  EXPECT_TRUE(fs::exists(in_progress.path()));
  Json status = server::backup_status();
  // Thirty old names and the new one make 31, and one is pruned. The copy in progress adds nothing
  // to the count.
  EXPECT_EQ(status["quantidade"], 30);
  EXPECT_EQ(status["recentes"][0], "kavu_auto_20240531_140203.sqlite3");
}

TEST_F(BackupTest, UnreachableExtraFolderIsReportedAndClearedByTheNextGoodBackup) {
  // A plain file in the middle of the path makes it impossible to create the folder, whatever
  // rights the test runs with.
  write_file(dir.path() / "arquivo", "a file where a folder should be");
  set_setting("backup_pasta", (dir.path() / "arquivo" / "pendrive").string());

  Json result = server::backup_automatico();

  const std::string message = "Pasta extra indisponível (caminho ocupado por outro item). O backup local foi feito.";
  EXPECT_EQ(result["pasta_extra"], "");
  EXPECT_EQ(result["erro"], message);
  EXPECT_EQ(setting("backup_erro"), message);
  // The time is recorded although the extra copy failed, so the local backup alone counts for
  // deciding when the next one is due.
  EXPECT_EQ(setting("backup_ultimo"), "2024-05-31T14:02:03");
  EXPECT_TRUE(fs::exists(folder() / "kavu_auto_20240531_140203.sqlite3"));

  // This folder doesn't exist yet but can be created, so the same setting now leads to a good
  // copy.
  set_setting("backup_pasta", (dir.path() / "pendrive").string());
  // Moves the recorded time to 14:02:08, which tells the second run's record from the first one's.
  clock.advance(std::chrono::seconds(5));
  result = server::backup_automatico();
  EXPECT_EQ(result["erro"], "");
  EXPECT_EQ(setting("backup_erro"), "");
  EXPECT_EQ(setting("backup_ultimo"), "2024-05-31T14:02:08");
}

TEST_F(BackupTest, DueOnlyWhenNoneIsRecordedOrTheLastIsADayOldOrInTheFuture) {
  set_clock(2024, 5, 31, 14, 2, 3);
  auto now = wallclock::now();
  // A date without a time counts from midnight: "2024-05-31" is 14:02:03 ago and not due, while
  // "2024-05-30" is 38:02:03 ago and due. Fractions count too: 14:02:03.5 the day before is half a
  // second short of 24 hours.
  struct Case {
    std::optional<std::string> stored;
    bool due;
  } cases[] = {
      {std::nullopt, true},
      {"", true},
      {"2024-05-30T14:02:04", false},  // 23:59:59 ago
      {"2024-05-30T14:02:03", true},   // exactly 24:00:00 ago
      {"2024-05-30 14:02:03", true},
      {"2024-05-30T14:02:03.5", false},
      {"2024-05-31", false},
      {"2024-05-30", true},
      {"2024-05-31T14:02:03", false},
      {"2024-05-31T14:02:04", true},  // recorded in the future: the clock was wrong
  };
  for (const auto& c : cases) EXPECT_EQ(server::backup_devido(c.stored, now), c.due) << c.stored.value_or("(absent)");
  // A word, a day that doesn't exist, hour 24, a zone offset and a trailing newline are errors;
  // none of them is taken as "no backup recorded".
  for (const char* bad : {"ontem", "2024-02-30T10:00:00", "2024-05-30T24:00:00", "2024-05-30T10:00:00-03:00",
                          "2024-05-30T10:00:00\n"})
    EXPECT_THROW(server::backup_devido(std::string(bad), now), ValidationError) << bad;
}

TEST_F(BackupTest, BackupIfNeededFollowsTheRecordedTime) {
  server::_backup_se_preciso();  // none recorded
  EXPECT_EQ(names_in(folder()).size(), 1u);
  clock.advance(std::chrono::hours(1));
  server::_backup_se_preciso();  // an hour later: not due
  EXPECT_EQ(names_in(folder()).size(), 1u);
  clock.advance(std::chrono::hours(23));
  server::_backup_se_preciso();  // 24 hours after the first
  EXPECT_EQ(names_in(folder()).size(), 2u);

  // An unreadable time stops the check with an error instead of starting a backup.
  set_setting("backup_ultimo", "quebrado");
  EXPECT_THROW(server::_backup_se_preciso(), ValidationError);
}

TEST_F(BackupTest, LastBackupDate) {
  EXPECT_FALSE(server::ultimo_backup_data());
  set_setting("backup_ultimo", "");
  EXPECT_FALSE(server::ultimo_backup_data());
  // Later than the fixture's clock, and still returned: the date is taken from the text without
  // comparing it with now.
  set_setting("backup_ultimo", "2030-01-02T03:04:05");
  EXPECT_EQ(server::ultimo_backup_data(), (calendar::Date{2030, 1, 2}));
  set_setting("backup_ultimo", "quebrado");
  EXPECT_THROW(server::ultimo_backup_data(), ValidationError);
}

TEST_F(BackupTest, StatusWithoutBackups) {
  Json status = server::backup_status();
  EXPECT_EQ(json_text::dumps(status),
            R"({"ultimo": null, "pasta_extra": "", "erro": "", "quantidade": 0, "recentes": [], "pasta_local": )" +
                json_text::dumps(folder().string()) + "}");
  // Asking for the status must not create the backup folder.
  EXPECT_FALSE(fs::exists(folder()));
  set_setting("backup_ultimo", "");
  EXPECT_EQ(server::backup_status()["ultimo"], "");
}

TEST_F(BackupTest, StatusListsTheFiveHighestNames) {
  auto dated = dated_files(folder(), 7);
  write_file(folder() / "outro.sqlite3", "x");
  set_setting("backup_ultimo", "2024-01-07T00:00:00");
  // The status gives this setting as stored, whereas a backup's result names the KAVU_backups
  // folder inside it.
  set_setting("backup_pasta", "/mnt/nuvem");
  set_setting("backup_erro", "falhou");
  Json status = server::backup_status();
  EXPECT_EQ(status["ultimo"], "2024-01-07T00:00:00");
  EXPECT_EQ(status["pasta_extra"], "/mnt/nuvem");
  EXPECT_EQ(status["erro"], "falhou");
  EXPECT_EQ(status["quantidade"], 7);
  // Highest name first, and at most five, while the count above covers all seven dated files and
  // leaves out outro.sqlite3.
  EXPECT_EQ(status["recentes"], Json({dated[6], dated[5], dated[4], dated[3], dated[2]}));
}

}  // namespace
