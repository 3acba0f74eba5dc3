#include "server/backup_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "common/random.h"
#include "common/sqlite.h"
#include "payroll/data_access.h"
#include "server/state.h"

namespace server {

namespace fs = std::filesystem;

std::string file_stamp(wallclock::TimePoint t) { return wallclock::format_local(t, "%Y%m%d_%H%M%S"); }

void copy_live_database(const fs::path& target) {
  std::lock_guard<std::recursive_mutex> lock(MUTEX);
  database([&](db::Connection& source) { db::backup_copy(source, target); });
}

namespace {

constexpr std::string_view TEMP_MARK = ".tmp-";
constexpr std::size_t TEMP_HEX = 8;

fs::path temporary_beside(const fs::path& target) {
  fs::path temp = target;
  temp += std::string(TEMP_MARK) + secure_random::hex(TEMP_HEX / 2);
  return temp;
}

[[noreturn]] void fail(const char* what, const fs::path& p, int error) {
  throw fs::filesystem_error(what, p, std::error_code(error, std::generic_category()));
}

/// An open file descriptor, closed when the object goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  /// Closes now, reporting the failure that a late write error shows only here.
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

void write_all(const fs::path& temp, std::string_view bytes) {
  Descriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) fail("cannot create file", temp, errno);
  while (!bytes.empty()) {
    ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("cannot write file", temp, n < 0 ? errno : EIO);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(fd.get()) != 0) fail("cannot flush file", temp, errno);
  if (fd.close() != 0) fail("cannot close file", temp, errno);
}

}  // namespace

void write_file_atomically(const fs::path& target, std::string_view bytes) {
  fs::path temp = temporary_beside(target);
  try {
    write_all(temp, bytes);
    fs::rename(temp, target);
  } catch (...) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw;
  }
}

bool is_temporary_name(const std::string& name) {
  const std::size_t mark = name.size() >= TEMP_MARK.size() + TEMP_HEX ? name.size() - TEMP_HEX - TEMP_MARK.size() : 0;
  if (name.size() < TEMP_MARK.size() + TEMP_HEX || name.compare(mark, TEMP_MARK.size(), TEMP_MARK) != 0) return false;
  return std::all_of(name.end() - static_cast<std::ptrdiff_t>(TEMP_HEX), name.end(),
                     [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); });
}

void copy_file_atomically(const fs::path& source, const fs::path& target) {
  fs::path temp = temporary_beside(target);
  try {
    fs::copy_file(source, temp, fs::copy_options::overwrite_existing);
    fs::last_write_time(temp, fs::last_write_time(source));
    fs::rename(temp, target);
  } catch (...) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw;
  }
}

std::vector<fs::path> files_named(const fs::path& folder, const std::function<bool(const std::string&)>& wanted) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return out;
    throw fs::filesystem_error("cannot list folder", folder, ec);
  }
  for (const fs::directory_entry& entry : it) {
    std::error_code type_ec;
    if (!entry.is_regular_file(type_ec)) continue;
    if (wanted(entry.path().filename().string())) out.push_back(entry.path());
  }
  return out;
}

void remove_files(const std::vector<fs::path>& files) {
  for (const fs::path& file : files) {
    std::error_code ec;
    fs::remove(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) throw fs::filesystem_error("cannot remove file", file, ec);
  }
}

void keep_newest(const std::vector<fs::path>& newest_first, const fs::path& written, std::size_t keep) {
  std::vector<fs::path> doomed;
  std::size_t kept = 1;
  for (const fs::path& file : newest_first) {
    if (file.filename() == written.filename()) continue;
    if (kept < keep)
      ++kept;
    else
      doomed.push_back(file);
  }
  remove_files(doomed);
}

bool named_like(const std::string& name, const std::string& prefix, const std::string& suffix) {
  return name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace server
