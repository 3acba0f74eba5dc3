#include "server/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace server {

namespace fs = std::filesystem;

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void fail(const char* what, const fs::path& p, int error) {
  throw fs::filesystem_error(what, p, std::error_code(error, std::generic_category()));
}

}  // namespace

std::optional<std::string> read_regular_file(const fs::path& p) {
  // Non-blocking, so that a pipe put where a file was expected is refused instead of waited on;
  // the type is then judged on what was opened, not on an earlier look at the name. A link is
  // refused by the open itself (ELOOP), so none can be swapped in between a look and the read.
  FileDescriptor fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == ENXIO || errno == ENAMETOOLONG)
      return std::nullopt;
    fail("cannot open file", p, errno);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail("cannot examine file", p, errno);
  if (!S_ISREG(st.st_mode)) return std::nullopt;

  std::string content;
  content.reserve(static_cast<std::size_t>(st.st_size));
  std::vector<char> buffer(65536);
  while (true) {
    ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot read file", p, errno);
    }
    if (n == 0) break;
    content.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return content;
}

}  // namespace server
