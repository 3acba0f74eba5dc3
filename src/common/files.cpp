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
    path_ = target;
    path_ += std::string(TEMP_MARK) + secure_random::hex(TEMP_DIGITS / 2);
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
      if (errno == EEXIST && attempt < 8) continue;
      fail("cannot create temporary file", path_, errno);
    }
    // A file system without locks (some mounted drives) gets none: the clean-up, unable to lock
    // the file either, then leaves it alone.
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
    // A clean-up may have taken the fresh name in the instant before the lock: then it is gone
    // (or replaced), and another name is drawn.
    if (same_file(fd_, path_)) return;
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

int remove_stale_temporaries(const fs::path& folder) {
  std::vector<fs::path> temps, journals;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec) || it->is_symlink(type_ec)) continue;
    std::string name = it->path().filename().string();
    if (!is_temporary_name(name)) continue;
    (name.ends_with(JOURNAL) ? journals : temps).push_back(it->path());
  }
  int removed = 0;
  for (const fs::path& temp : temps) {
    int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    // A writer holds its file locked until it renames or removes it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && same_file(fd, temp) && ::unlink(temp.c_str()) == 0) ++removed;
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
