#pragma once
// Files and folders as the program keeps them. Private to the account that runs the program
// (Linux: folders 0700, files 0600; Windows: an access list of that user and SYSTEM alone),
// never reached through a link (a symbolic link, and on Windows any reparse point such as a
// junction), written to disk before they are renamed into place, and held by a lock that other
// instances of the program see. Paths are UTF-8 on both systems.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/handle.h"

namespace platform {

/// Creates the one folder `folder`, private. An existing entry under the name gives
/// errc::file_exists (whatever it is).
std::error_code create_private_folder(const std::filesystem::path& folder);

/// Creates `file` empty and private when nothing exists under its name; anything already there
/// is left alone (errc::file_exists).
std::error_code create_private_file(const std::filesystem::path& file);

/// Gives an existing file or folder the private access: mode 0600 (file) or 0700 (folder) on
/// Linux, the owner-only access list on Windows. For copies, which take their source's access.
void make_private(const std::filesystem::path& p);

/// Whether `p` has exactly the private access make_private gives (a link: never). For tests.
bool is_private(const std::filesystem::path& p);

/// Whether `p` is a link of any kind: a symbolic link, and on Windows also a junction or any
/// other reparse point. The entry itself is looked at, never what it points to.
bool is_link(const std::filesystem::path& p);

/// How a lock asked for without waiting came out.
enum class Lock {
  taken,  // this process holds it now
  busy,   // another holder has it
  none,   // the file system has no locks (some mounted drives)
  moved,  // locked, but another entry is under the name by now
};

/// A new private file under `file`, locked (exclusively, for the life of the handle) and still
/// the one under that name. Empty, with `ec` set, when the name is taken (errc::file_exists) or
/// the file was removed or replaced before the lock was taken (errc::no_such_file_or_directory),
/// or it could not be created. On Windows the lock covers a byte far past any data, so that other
/// handles read and write the file freely.
Handle create_held_file(const std::filesystem::path& file, std::error_code& ec);

/// As create_held_file, for a new private folder. Windows has no locks on folders: there the hold
/// is a named object of the session's, named after the folder's full path, that lives while a
/// process holds it.
Handle create_held_folder(const std::filesystem::path& folder, std::error_code& ec);

/// Opens the existing file or folder `p` (never through a link, never waiting on a pipe) and
/// takes its lock without waiting, telling how that went in `lock`. Empty when it cannot be
/// opened (on Windows a held folder cannot be: `lock` then says `busy`).
Handle open_held(const std::filesystem::path& p, Lock& lock);

/// Removes the folder `folder` held as `held`, with everything in it, and then releases it.
/// Whether it is gone.
bool remove_held_folder(Handle held, const std::filesystem::path& folder);

/// A lock on a folder between processes, released with the object on the thread that took it
/// (Linux: a lock on the folder itself; Windows: a named mutex of the session's, named after the
/// folder's full path, which a crashed holder leaves free).
class FolderLock {
 public:
  FolderLock() = default;
  explicit FolderLock(Handle held) : held_(std::move(held)) {}
  FolderLock(FolderLock&&) = default;
  FolderLock& operator=(FolderLock&&) = delete;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

 private:
  Handle held_;
};

/// Takes the lock on the folder `folder`, waiting at most `wait` for another holder. Throws
/// filesystem_error when the folder cannot be opened or the wait passes; a file system without
/// locks gives a lock that holds none.
FolderLock lock_folder(const std::filesystem::path& folder, std::chrono::milliseconds wait);

/// Writes all of `bytes` into the existing file `file` (never through a link) from its start and
/// flushes them to the disk before closing it. Throws filesystem_error.
void write_durably(const std::filesystem::path& file, std::string_view bytes);

/// Renames `from` onto `to`, replacing what is there, and has the rename on the disk before it
/// returns. On Windows a file that another program (an antivirus, a backup tool) holds open for
/// a moment is tried again for a few seconds. Throws filesystem_error.
void replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

/// Copies the file `from` onto `to`, replacing what is there. On Windows a source or target that
/// another program (an antivirus scanning a new backup) holds open for a moment is tried again for
/// a few seconds. Throws filesystem_error.
void copy_file(const std::filesystem::path& from, const std::filesystem::path& to);

/// Renames `from` to `to` only when nothing at all (not even a dangling link) is under `to`.
/// Whether it renamed.
bool rename_if_absent(const std::filesystem::path& from, const std::filesystem::path& to);

/// Removes the file `p` (a link itself, never its target); whether it was removed.
bool remove_file(const std::filesystem::path& p);

/// The content of the regular file `p`; nothing when it is missing, a link, or not a regular
/// file (a pipe put where a file was expected is refused, not waited on). Throws
/// filesystem_error when it exists but cannot be read.
std::optional<std::string> read_regular_file(const std::filesystem::path& p);

/// What tells one version of a file from another: which file is under the name (its device and
/// number there), its size and its modification time.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

/// The stamp of the file `p` (following links), nothing when it cannot be examined.
std::optional<FileStamp> file_stamp(const std::filesystem::path& p);

/// Whether `p` is a regular file this process may start as a program.
bool is_executable(const std::filesystem::path& p);

}  // namespace platform
