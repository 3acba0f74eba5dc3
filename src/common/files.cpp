#include "common/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <thread>
#include <system_error>
#include <vector>

#include "common/random.h"

namespace files {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view TEMP_MARK = ".tmp-";
constexpr std::size_t TEMP_DIGITS = 8;  // 4 random bytes in hex
constexpr std::string_view JOURNAL = "-journal";

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

fs::path journal_of(const fs::path& file) {
  fs::path journal = file;
  journal += std::string(JOURNAL);
  return journal;
}

bool same_file(int fd, const fs::path& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

/// `target` with the temporary mark and fresh random digits after its name.
fs::path temp_name(const fs::path& target) {
  fs::path name = target;
  name += std::string(TEMP_MARK) + secure_random::hex(TEMP_DIGITS / 2);
  return name;
}

/// Locks the file or folder just made under `path` (open as `fd`) and tells whether it is still
/// the one there. A file system without locks (some mounted drives) gives none: the clean-up,
/// unable to lock it either, then leaves it alone. A clean-up may have taken the fresh name in
/// the instant before the lock: then it is gone (or replaced), and the caller draws another.
bool hold(int fd, const fs::path& path) {
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  return same_file(fd, path);
}

/// Whether nobody holds the entry open as `fd` under `path`: then the clean-up may take it.
bool unheld(int fd, const fs::path& path) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 && same_file(fd, path); }

}  // namespace

void create_private_directories(const fs::path& folder) {
  std::error_code ec;
  if (folder.empty() || fs::is_directory(folder, ec)) return;
  fs::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder) create_private_directories(parent);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) fail("cannot create folder", folder, errno);
  if (!fs::is_directory(folder, ec)) fail("cannot create folder", folder, ENOTDIR);
}

void create_private_file(const fs::path& file) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) ::close(fd);
}

TempFile::TempFile(const fs::path& target) : target_(target) {
  for (int attempt = 0;; ++attempt) {
    path_ = temp_name(target);
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
      if (errno == EEXIST && attempt < 8) continue;
      fail("cannot create temporary file", path_, errno);
    }
    if (hold(fd_, path_)) return;
    ::close(fd_);
    fd_ = -1;
    if (attempt >= 8) fail("cannot keep temporary file", path_, ENOENT);
  }
}

TempFile::~TempFile() {
  if (!committed_) {
    ::unlink(path_.c_str());
    ::unlink(journal_of(path_).c_str());
  }
  if (fd_ >= 0) ::close(fd_);
}

void TempFile::commit() {
  fs::rename(path_, target_);
  committed_ = true;
}

TempFolder::TempFolder(const fs::path& parent, const std::string& stem) {
  for (int attempt = 0;; ++attempt) {
    path_ = temp_name(parent / stem);
    if (::mkdir(path_.c_str(), 0700) != 0) {
      if (errno == EEXIST && attempt < 8) continue;
      fail("cannot create temporary folder", path_, errno);
    }
    fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ >= 0 && hold(fd_, path_)) return;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (attempt >= 8) fail("cannot keep temporary folder", path_, ENOENT);
  }
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);  // while still locked: no clean-up takes it half-removed
  ::close(fd_);
}

FolderLock::FolderLock(const fs::path& folder, std::chrono::milliseconds wait)
    : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (fd_ < 0) fail("cannot open folder", folder, errno);
  const auto until = std::chrono::steady_clock::now() + wait;
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    if (error != EWOULDBLOCK && error != EINTR) return;  // a file system without locks: none to keep
    if (std::chrono::steady_clock::now() >= until) {
      ::close(fd_);
      fail("cannot lock folder", folder, error);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

FolderLock::~FolderLock() { ::close(fd_); }

std::optional<std::string> temporary_target(const std::string& name) {
  if (name.ends_with(JOURNAL) || !is_temporary_name(name)) return std::nullopt;
  return name.substr(0, name.size() - TEMP_MARK.size() - TEMP_DIGITS);
}

bool is_temporary_name(const std::string& full) {
  std::string_view name = full;
  if (name.ends_with(JOURNAL)) name.remove_suffix(JOURNAL.size());
  if (name.size() <= TEMP_MARK.size() + TEMP_DIGITS) return false;
  std::string_view tail = name.substr(name.size() - TEMP_DIGITS);
  std::string_view mark = name.substr(name.size() - TEMP_DIGITS - TEMP_MARK.size(), TEMP_MARK.size());
  if (mark != TEMP_MARK) return false;
  for (char c : tail)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool adopt_stale_temporary(const fs::path& temp, const fs::path& target) {
  int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  // Renamed while locked, so that no writer can take the file up meanwhile; lstat, so that even
  // a dangling link under the target's name stays.
  struct stat present {};
  const bool adopted = unheld(fd, temp) && ::lstat(target.c_str(), &present) != 0 && errno == ENOENT &&
                       ::rename(temp.c_str(), target.c_str()) == 0;
  ::close(fd);
  return adopted;
}

int remove_stale_temporaries(const fs::path& folder) {
  std::vector<fs::path> temps, journals, folders;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_symlink(type_ec)) continue;
    const bool is_folder = it->is_directory(type_ec);
    if (!is_folder && !it->is_regular_file(type_ec)) continue;
    std::string name = it->path().filename().string();
    if (!is_temporary_name(name)) continue;
    if (is_folder)
      folders.push_back(it->path());
    else
      (name.ends_with(JOURNAL) ? journals : temps).push_back(it->path());
  }
  int removed = 0;
  for (const fs::path& temp : temps) {
    int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    // A writer holds its file locked until it renames or removes it.
    if (unheld(fd, temp) && ::unlink(temp.c_str()) == 0) ++removed;
    ::close(fd);
  }
  for (const fs::path& temp : folders) {
    int fd = ::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    std::error_code gone;
    // Removed while locked, so that a TempFolder being made under this name draws another.
    if (unheld(fd, temp) && fs::remove_all(temp, gone) > 0 && !gone) ++removed;
    ::close(fd);
  }
  for (const fs::path& journal : journals) {
    fs::path temp = journal;
    std::string name = temp.filename().string();
    temp.replace_filename(name.substr(0, name.size() - JOURNAL.size()));
    std::error_code gone;
    if (!fs::exists(fs::symlink_status(temp, gone)) && ::unlink(journal.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace files
