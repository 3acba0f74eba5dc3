#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

int fd_of(const Handle& h) { return static_cast<int>(h.native()); }

std::error_code last_error(int error = errno) { return std::error_code(error, std::generic_category()); }

bool same_file(int fd, const fs::path& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

/// Locks the entry just made under `path` and tells whether it is still the one there. A file
/// system without locks (some mounted drives) gives none: the clean-up, unable to lock it either,
/// then leaves it alone. A clean-up may have taken the fresh name in the instant before the lock.
bool hold(int fd, const fs::path& path) {
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  return same_file(fd, path);
}

}  // namespace

std::error_code create_private_folder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0) return last_error();
  return {};
}

std::error_code create_private_file(const fs::path& file) {
  Handle fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return last_error();
  return {};
}

void make_private(const fs::path& p) {
  fs::permissions(p, fs::is_directory(p) ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

bool is_private(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
  return (st.st_mode & 07777) == (S_ISDIR(st.st_mode) ? 0700u : 0600u);
}

bool is_link(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

Handle create_held_file(const fs::path& file, std::error_code& ec) {
  Handle fd(::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) {
    ec = last_error();
    return {};
  }
  if (!hold(fd_of(fd), file)) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return {};
  }
  ec.clear();
  return fd;
}

Handle create_held_folder(const fs::path& folder, std::error_code& ec) {
  if (::mkdir(folder.c_str(), 0700) != 0) {
    ec = last_error();
    return {};
  }
  Handle fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd || !hold(fd_of(fd), folder)) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return {};
  }
  ec.clear();
  return fd;
}

Handle open_held(const fs::path& p, Lock& lock) {
  lock = Lock::none;
  Handle fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return {};
  if (::flock(fd_of(fd), LOCK_EX | LOCK_NB) == 0)
    lock = same_file(fd_of(fd), p) ? Lock::taken : Lock::moved;
  else if (errno == EWOULDBLOCK || errno == EINTR)
    lock = Lock::busy;
  return fd;
}

FolderLock::~FolderLock() = default;

FolderLock lock_folder(const fs::path& folder, std::chrono::milliseconds wait) {
  Handle fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) fail("cannot open folder", folder, errno);
  const auto until = std::chrono::steady_clock::now() + wait;
  while (::flock(fd_of(fd), LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    if (error != EWOULDBLOCK && error != EINTR) break;  // a file system without locks: none to keep
    if (std::chrono::steady_clock::now() >= until) fail("cannot lock folder", folder, error);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return FolderLock(std::move(fd));
}

void write_durably(const fs::path& p, std::string_view bytes) {
  Handle fd(::open(p.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) fail("cannot open file", p, errno);
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_of(fd), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("cannot write file", p, n < 0 ? errno : EIO);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(fd_of(fd)) != 0) fail("cannot flush file", p, errno);
  if (!fd.reset()) fail("cannot close file", p, errno);
}

void replace_file(const fs::path& from, const fs::path& to) { fs::rename(from, to); }

void copy_file(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

bool rename_if_absent(const fs::path& from, const fs::path& to) {
  struct stat present {};
  // lstat, so that even a dangling link under the target's name stays.
  return ::lstat(to.c_str(), &present) != 0 && errno == ENOENT && ::rename(from.c_str(), to.c_str()) == 0;
}

bool remove_file(const fs::path& p) { return ::unlink(p.c_str()) == 0; }

std::optional<std::string> read_regular_file(const fs::path& p) {
  // Non-blocking, so that a pipe put where a file was expected is refused instead of waited on;
  // the type is then judged on what was opened, not on an earlier look at the name. A link is
  // refused by the open itself (ELOOP), so none can be swapped in between a look and the read.
  Handle fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (!fd) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == ENXIO || errno == ENAMETOOLONG)
      return std::nullopt;
    fail("cannot open file", p, errno);
  }
  struct stat st {};
  if (::fstat(fd_of(fd), &st) != 0) fail("cannot examine file", p, errno);
  if (!S_ISREG(st.st_mode)) return std::nullopt;

  std::string content;
  content.reserve(static_cast<std::size_t>(st.st_size));
  std::vector<char> buffer(65536);
  while (true) {
    ssize_t n = ::read(fd_of(fd), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot read file", p, errno);
    }
    if (n == 0) break;
    content.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return content;
}

std::optional<FileStamp> file_stamp(const fs::path& p) {
  struct stat now {};
  if (::stat(p.c_str(), &now) != 0) return std::nullopt;
  return FileStamp{static_cast<std::uint64_t>(now.st_dev), static_cast<std::uint64_t>(now.st_ino),
                   static_cast<std::int64_t>(now.st_size),
                   static_cast<std::int64_t>(now.st_mtim.tv_sec) * 1'000'000'000 + now.st_mtim.tv_nsec};
}

bool is_executable(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace platform
