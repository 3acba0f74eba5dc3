#pragma once
// Private folders and files: what the program creates is readable by its own account only
// (folders 0700, files 0600), and every file that replaces another is written under a
// temporary name of the program's own ("<name>.tmp-" and 8 hex digits) renamed into place.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/handle.h"

namespace files {

/// Creates `folder` and any missing parents, each new one with mode 0700; folders that exist
/// keep their mode. Throws filesystem_error as std::filesystem::create_directories does.
void create_private_directories(const std::filesystem::path& folder);

/// Creates `file` empty with mode 0600 when nothing exists under its name; anything already
/// there (or a folder that is missing) is left for the caller's own open to report.
void create_private_file(const std::filesystem::path& file);

/// A temporary file beside `target`, new, mode 0600, named "<target name>.tmp-<8 hex digits>".
/// It carries an exclusive lock for its whole life (where the file system has locks), which
/// tells the start-up clean-up of any instance that a writer still works on it. The destructor removes it (with the journal SQLite
/// may leave beside it) unless it was committed.
class TempFile {
 public:
  explicit TempFile(const std::filesystem::path& target);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

  /// Renames the temporary file onto the target (replacing what is there).
  void commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path path_;
  platform::Handle held_;
  bool committed_ = false;
};

/// A new folder (mode 0700) in `parent`, named "<stem>.tmp-<8 hex digits>", for files that live
/// for one task. Like TempFile it carries an exclusive lock for its whole life (where the file
/// system has locks), so that the start-up clean-up of another instance leaves it alone while
/// one left by a crash is removed. The destructor removes it with everything in it.
class TempFolder {
 public:
  TempFolder(const std::filesystem::path& parent, const std::string& stem);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  platform::Handle held_;
};

/// An exclusive lock on a folder, taken by every process that opens it here: it keeps the
/// read-and-rewrite of files in that folder apart between instances of the program. Waits at
/// most `wait` for another holder, then throws; a file system without locks gives none.
class FolderLock {
 public:
  FolderLock(const std::filesystem::path& folder, std::chrono::milliseconds wait);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  platform::FolderLock held_;
};

/// Renames the temporary file `temp` onto `target` when no writer holds it and nothing is under
/// the target's name: the finishing step of a write cut short after it was already recorded as
/// done. Whether it renamed.
bool adopt_stale_temporary(const std::filesystem::path& temp, const std::filesystem::path& target);

/// The name of the file that the temporary file `name` was written for ("a.pdf" for
/// "a.pdf.tmp-0a1b2c3d"); nothing for any other name, a journal beside one included.
std::optional<std::string> temporary_target(const std::string& name);

/// Whether `name` is one of the program's temporary names (with or without SQLite's
/// "-journal" after it).
bool is_temporary_name(const std::string& name);

/// Removes the temporary files and TempFolders directly in `folder` that no writer holds:
/// copies, rewrites and staging folders cut short by a crash (what is inside a folder of another
/// name is not looked at). A missing folder, and an entry that cannot be removed, are passed
/// over. Returns how many entries were removed.
int remove_stale_temporaries(const std::filesystem::path& folder);

}  // namespace files
