/*
 * Checks, on real folders, how private files and folders are created and how leftovers are
 * removed. `TempFile` and `TempFolder` own a private path that goes when they leave scope, unless
 * a file was committed over its target first. `remove_stale_temporaries` goes by the name and by
 * whether a live object still holds the path, so the tests create those objects before the
 * clean-up and keep them alive until the folder has been listed.
 */
#include "common/files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/system.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::is_private;
using testsupport::names_in;
using testsupport::read_file;
using testsupport::write_file;

TEST(PrivateFiles, NewFoldersAreOwnerOnlyAndExistingOnesKeepTheirAccess) {
  testsupport::TempDir dir;
  fs::create_directory(dir.path() / "shared");
  // Group access makes the folder visibly not private, so the check below would notice if creating
  // the folders beneath it had tightened it.
  fs::permissions(dir.path() / "shared", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  // Two levels are missing here, and both must come out private, not just the last.
  files::create_private_directories(dir.path() / "shared" / "a" / "b");
  EXPECT_FALSE(is_private(dir.path() / "shared"));
  EXPECT_TRUE(is_private(dir.path() / "shared" / "a"));
  EXPECT_TRUE(is_private(dir.path() / "shared" / "a" / "b"));
  files::create_private_directories(dir.path() / "shared" / "a" / "b");  // existing: no error

  write_file(dir.path() / "file", "x");
  // A plain file in the way is an error, both as the folder asked for and as a parent of it.
  EXPECT_THROW(files::create_private_directories(dir.path() / "file"), fs::filesystem_error);
  EXPECT_THROW(files::create_private_directories(dir.path() / "file" / "below"), fs::filesystem_error);
}

TEST(PrivateFiles, TemporaryFileIsPrivateAndGoesUnlessCommitted) {
  testsupport::TempDir dir;
  const fs::path target = dir.path() / "log.txt";
  write_file(target, "old");
  {
    files::TempFile temp(target);
    EXPECT_TRUE(files::is_temporary_name(temp.path().filename().string())) << temp.path();
    EXPECT_TRUE(is_private(temp.path()));
    write_file(temp.path(), "new");
    // SQLite names its rollback journal after the database file plus "-journal"; it has to go
    // together with the temporary file.
    write_file(temp.path().string() + "-journal", "j");
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"log.txt"});
  EXPECT_EQ(read_file(target), "old");
  {
    files::TempFile temp(target);
    write_file(temp.path(), "new");
    // After the commit the new content stands under the target's name, and the end of the scope
    // has nothing left to remove.
    temp.commit();
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"log.txt"});
  EXPECT_EQ(read_file(target), "new");
}

TEST(PrivateFiles, OnlyTheProgramsOwnTemporaryNamesCount) {
  // A name counts when it has some text, then ".tmp-", then exactly eight lower-case hexadecimal
  // digits, with nothing after them but an optional "-journal".
  const std::pair<std::string, bool> cases[] = {
      {"kavu_auto_20240531_140203.sqlite3.tmp-0a1b2c3d", true},
      {"kavu_auto_20240531_140203.sqlite3.tmp-0a1b2c3d-journal", true},
      {"erros.jsonl.tmp-ffffffff", true},
      {".tmp-0a1b2c3d", false},                      // no name before the mark
      {"x.sqlite3.tmp-0A1B2C3D", false},             // upper-case digits are not ours
      {"x.sqlite3.tmp-0a1b2c3", false},              // seven digits
      {"x.sqlite3.tmp-0a1b2c3d4", false},            // nine
      {"x.sqlite3.tmp-0a1b2c3d-wal", false},
      {"x.tmp", false},
      {"kavu_auto_20240531_140203.sqlite3", false},
  };
  for (const auto& [name, ours] : cases) EXPECT_EQ(files::is_temporary_name(name), ours) << name;
}

TEST(PrivateFiles, StartUpCleanUpRemovesOnlyTemporariesThatNoWriterHolds) {
  testsupport::TempDir dir;
  const fs::path folder = dir.path();
  write_file(folder / "kavu_auto_20240531_140203.sqlite3", "backup");
  write_file(folder / "kavu_auto_20240531_140203.sqlite3.tmp-0a1b2c3d", "cut short");
  write_file(folder / "kavu_auto_20240531_140203.sqlite3.tmp-0a1b2c3d-journal", "its journal");
  write_file(folder / "erros.jsonl.tmp-99999999-journal", "journal without its copy");
  write_file(folder / "notas.tmp", "not ours");
  // Stays in scope to the end of the test, so the clean-up finds this file held and must leave it
  // and its journal alone.
  files::TempFile live(folder / "kavu_20240531_140203_antes_compras.sqlite3");  // another instance at work
  write_file(live.path(), "in progress");
  write_file(live.path().string() + "-journal", "in progress");

  // The three are the abandoned copy, its journal, and the journal whose copy is already gone.
  EXPECT_EQ(files::remove_stale_temporaries(folder), 3);
  // `TempFile` picks the live name, so the expected list is built from it and then sorted to match
  // the listing.
  std::vector<std::string> left = {live.path().filename().string(), live.path().filename().string() + "-journal",
                                   "kavu_auto_20240531_140203.sqlite3", "notas.tmp"};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(names_in(folder), left);
  EXPECT_EQ(read_file(live.path()), "in progress");
  EXPECT_EQ(files::remove_stale_temporaries(folder / "missing"), 0);
}

// A staging folder lives for one task; one that a crash left behind is removed at the next start,
// while one that another running instance is using stays.
TEST(PrivateFiles, TemporaryFolderIsPrivateGoesWithItsContentAndOnlyAStaleOneIsCleanedUp) {
  testsupport::TempDir dir;
  const fs::path folder = dir.path();
  fs::path gone;
  {
    files::TempFolder staging(folder, "restauracao");
    // Copied out, because `staging` no longer exists when the path is checked.
    gone = staging.path();
    EXPECT_TRUE(files::is_temporary_name(gone.filename().string())) << gone;
    EXPECT_TRUE(is_private(gone));
    write_file(gone / "restore.sqlite3", "upload");
    write_file(gone / "restore.sqlite3-journal", "journal");
  }
  EXPECT_FALSE(fs::exists(gone));

  // Left by a crash: nobody holds it.
  const fs::path stale = folder / "restauracao.tmp-0a1b2c3d";
  fs::create_directory(stale);
  write_file(stale / "restore.sqlite3", "upload");
  // Held by another instance at work.
  files::TempFolder live(folder, "restauracao");
  write_file(live.path() / "restore.sqlite3", "in progress");
  // Not of the program's naming, or a link: not touched, nor what it leads to.
  fs::create_directory(folder / "restauracao.tmp");
  fs::create_directory(folder / "alheia");
  write_file(folder / "alheia" / "dado", "keep");
  // The link's own name has the temporary form, so the name alone would not save it. Some systems
  // do not let every user create links; the test is skipped there, before the clean-up runs.
  if (const auto why = testsupport::plant_link(folder / "alheia", folder / "link.tmp-0a1b2c3d", testsupport::LinkTo::folder))
    GTEST_SKIP() << *why;

  // A stale folder counts once, whatever it contained.
  EXPECT_EQ(files::remove_stale_temporaries(folder), 1);
  std::vector<std::string> left = {live.path().filename().string(), "alheia", "link.tmp-0a1b2c3d", "restauracao.tmp"};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(names_in(folder), left);
  EXPECT_EQ(read_file(live.path() / "restore.sqlite3"), "in progress");
  // Following the link while removing would have deleted this file.
  EXPECT_EQ(read_file(folder / "alheia" / "dado"), "keep");
}

}  // namespace
