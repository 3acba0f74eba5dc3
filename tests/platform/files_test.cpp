// Files and folders through the system's own calls, on both systems: private access, holds that
// another process sees, the folder lock between instances, durable replacement, and links never
// followed.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "support/system.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::LinkTo;
using testsupport::plant_link;
using testsupport::read_file;
using testsupport::write_file;

TEST(PlatformFiles, WhatItCreatesIsPrivateAndWhatExistsIsLeftAlone) {
  testsupport::TempDir dir;
  EXPECT_FALSE(platform::create_private_folder(dir.path() / "pasta"));
  EXPECT_FALSE(platform::create_private_file(dir.path() / "pasta" / "a"));
  EXPECT_TRUE(platform::is_private(dir.path() / "pasta"));
  EXPECT_TRUE(platform::is_private(dir.path() / "pasta" / "a"));
  EXPECT_EQ(platform::create_private_folder(dir.path() / "pasta"), std::errc::file_exists);
  EXPECT_EQ(platform::create_private_file(dir.path() / "pasta" / "a"), std::errc::file_exists);

  // A copy takes its source's access until it is made private.
  write_file(dir.path() / "shared", "x");
  EXPECT_FALSE(platform::is_private(dir.path() / "shared"));
  platform::make_private(dir.path() / "shared");
  EXPECT_TRUE(platform::is_private(dir.path() / "shared"));
}

TEST(PlatformFiles, AHeldFileIsBusyToOthersUntilItsHolderGoes) {
  testsupport::TempDir dir;
  const fs::path file = dir.path() / "a.tmp-00000000";
  std::error_code ec;
  {
    platform::Handle held = platform::create_held_file(file, ec);
    ASSERT_TRUE(held) << ec.message();
    EXPECT_TRUE(platform::is_private(file));
    // Readable and writable through other handles while held: SQLite and the writer use the file.
    write_file(file, "data");
    EXPECT_EQ(read_file(file), "data");
    platform::Lock lock;
    platform::Handle other = platform::open_held(file, lock);
    EXPECT_EQ(lock, platform::Lock::busy);
    EXPECT_FALSE(platform::create_held_file(file, ec));
    EXPECT_EQ(ec, std::errc::file_exists);
  }
  platform::Lock lock;
  platform::Handle now = platform::open_held(file, lock);
  EXPECT_TRUE(now);
  EXPECT_EQ(lock, platform::Lock::taken);
}

TEST(PlatformFiles, AHeldFolderIsBusyToOthersAndRemovedWhole) {
  testsupport::TempDir dir;
  const fs::path folder = dir.path() / "staging.tmp-00000000";
  std::error_code ec;
  platform::Handle held = platform::create_held_folder(folder, ec);
  ASSERT_TRUE(held) << ec.message();
  EXPECT_TRUE(platform::is_private(folder));
  // Files come and go inside it meanwhile, renames included.
  write_file(folder / "upload", "x");
  fs::rename(folder / "upload", folder / "restore.sqlite3");
  platform::Lock lock;
  platform::Handle other = platform::open_held(folder, lock);
  EXPECT_EQ(lock, platform::Lock::busy);
  EXPECT_TRUE(platform::remove_held_folder(std::move(held), folder));
  EXPECT_FALSE(fs::exists(folder));
}

TEST(PlatformFiles, TheFolderLockKeepsASecondHolderWaitingThenRefusesIt) {
  testsupport::TempDir dir;
  std::promise<void> taken, release;
  std::thread holder([&] {
    platform::FolderLock lock = platform::lock_folder(dir.path(), 1s);
    taken.set_value();
    release.get_future().wait();
  });
  taken.get_future().wait();
  // Another thread stands for another instance: the lock is between processes and threads alike.
  auto second = std::async(std::launch::async, [&] {
    platform::FolderLock lock = platform::lock_folder(dir.path(), 50ms);
  });
  EXPECT_THROW(second.get(), fs::filesystem_error);
  release.set_value();
  holder.join();
  EXPECT_NO_THROW(std::async(std::launch::async, [&] { platform::lock_folder(dir.path(), 1s); }).get());
  EXPECT_THROW(platform::lock_folder(dir.path() / "missing", 1s), fs::filesystem_error);
}

TEST(PlatformFiles, ReplacingWritesThroughAndRenamesOnlyIntoAFreeName) {
  testsupport::TempDir dir;
  const fs::path target = dir.path() / "kavu.sqlite3";
  write_file(target, "old");
  write_file(dir.path() / "new", "");
  platform::write_durably(dir.path() / "new", "new bytes");
  platform::replace_file(dir.path() / "new", target);
  EXPECT_EQ(read_file(target), "new bytes");
  EXPECT_FALSE(fs::exists(dir.path() / "new"));

  write_file(dir.path() / "other", "other");
  EXPECT_FALSE(platform::rename_if_absent(dir.path() / "other", target));
  EXPECT_EQ(read_file(target), "new bytes");
  EXPECT_TRUE(platform::rename_if_absent(dir.path() / "other", dir.path() / "free"));
  EXPECT_EQ(read_file(dir.path() / "free"), "other");
  EXPECT_THROW(platform::write_durably(dir.path() / "missing", "x"), fs::filesystem_error);
}

// The backup's copy into the extra folder goes onto a temporary file the program has just created
// and still holds: an existing target is the rule, not the exception (the standard library's copy
// of MinGW refuses every existing target on Windows as the source itself).
TEST(PlatformFiles, ACopyReplacesItsTargetAndWaitsOutAFileHeldForAMoment) {
  testsupport::TempDir dir;
  const fs::path backup = dir.path() / "kavu_auto_20260318_101500.sqlite3";
  const fs::path copy = dir.path() / "extra" / "kavu_auto_20260318_101500.sqlite3";
  fs::create_directory(dir.path() / "extra");
  write_file(backup, "backup");
  write_file(copy, "older and longer");
  platform::copy_file(backup, copy);
  EXPECT_EQ(read_file(copy), "backup");

  const fs::path temporary = dir.path() / "extra" / "kavu_auto_20260318_101500.sqlite3.tmp-0a1b2c3d";
  std::error_code ec;
  platform::Handle held = platform::create_held_file(temporary, ec);
  ASSERT_TRUE(held) << ec.message();
  platform::copy_file(backup, temporary);
  EXPECT_EQ(read_file(temporary), "backup");
  held.reset();
  EXPECT_THROW(platform::copy_file(dir.path() / "missing", copy), fs::filesystem_error);

  // An antivirus scanning the new backup: the copy goes through once it lets go (Windows).
  if (testsupport::hold_file_unshared(backup, 400ms)) {
    platform::copy_file(backup, dir.path() / "extra" / "segunda.sqlite3");
    EXPECT_EQ(read_file(dir.path() / "extra" / "segunda.sqlite3"), "backup");
  }
}

TEST(PlatformFiles, AReadIsOfARegularFileOnly) {
  testsupport::TempDir dir;
  write_file(dir.path() / "page.html", std::string("a\0b", 3));
  EXPECT_EQ(platform::read_regular_file(dir.path() / "page.html"), std::string("a\0b", 3));
  EXPECT_EQ(platform::read_regular_file(dir.path() / "missing"), std::nullopt);
  EXPECT_EQ(platform::read_regular_file(dir.path()), std::nullopt);
  EXPECT_FALSE(platform::is_link(dir.path() / "page.html"));
  EXPECT_FALSE(platform::is_link(dir.path()));
}

// Every kind of link a person could plant counts as one: on Windows a link to a folder may be a
// junction, which any account can make. The folder kind goes first: where only junctions can be
// made, it is checked before the file kind skips the rest.
TEST(PlatformFiles, ALinkOfEitherKindIsNeverFollowed) {
  testsupport::TempDir dir;
  write_file(dir.path() / "page.html", "segredo");
  fs::create_directory(dir.path() / "pasta");
  write_file(dir.path() / "pasta" / "page.html", "segredo");
  const struct {
    LinkTo kind;
    fs::path target;
  } kinds[] = {{LinkTo::folder, dir.path() / "pasta"}, {LinkTo::file, dir.path() / "page.html"}};
  for (const auto& [kind, target] : kinds) {
    const std::string name = kind == LinkTo::folder ? "folder" : "file";
    SCOPED_TRACE(name);
    const fs::path link = dir.path() / (name + ".link");
    const fs::path dangling = dir.path() / (name + ".dangling");
    if (const auto why = plant_link(target, link, kind)) GTEST_SKIP() << *why;
    if (const auto why = plant_link(dir.path() / "gone", dangling, kind)) GTEST_SKIP() << *why;
    for (const fs::path& planted : {link, dangling}) {
      SCOPED_TRACE(planted.filename().string());
      EXPECT_TRUE(platform::is_link(planted));
      EXPECT_FALSE(platform::is_private(planted));
      EXPECT_EQ(platform::read_regular_file(planted), std::nullopt);
      platform::Lock lock;
      EXPECT_FALSE(platform::open_held(planted, lock));
      EXPECT_EQ(lock, platform::Lock::none);
      EXPECT_THROW(platform::write_durably(planted, "escrito"), fs::filesystem_error);
      // The name is taken all the same, even where nothing is behind it.
      write_file(dir.path() / "x", "x");
      EXPECT_FALSE(platform::rename_if_absent(dir.path() / "x", planted));
    }
    EXPECT_EQ(read_file(dir.path() / "page.html"), "segredo");
    EXPECT_EQ(read_file(dir.path() / "pasta" / "page.html"), "segredo");
  }
}

TEST(PlatformFiles, AStampTellsAnotherFileOrAChangedOne) {
  testsupport::TempDir dir;
  const fs::path db = dir.path() / "kavu.sqlite3";
  EXPECT_EQ(platform::file_stamp(db), std::nullopt);
  write_file(db, "one");
  const auto first = platform::file_stamp(db);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size, 3);
  EXPECT_EQ(platform::file_stamp(db), first);
  write_file(dir.path() / "other", "one");
  platform::replace_file(dir.path() / "other", db);
  const auto second = platform::file_stamp(db);
  ASSERT_TRUE(second);
  EXPECT_NE(second->file, first->file);
}

}  // namespace
