/*
 * Applies the reader's limits through setrlimit and moves its input and output with raw read and
 * write calls, looping until the end of the stream or of the data.
 */
#include "platform/reader_process.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace platform {

namespace {

bool limit(int resource, rlim_t soft, rlim_t hard) {
  rlimit value{soft, hard};
  return ::setrlimit(resource, &value) == 0;
}

}  // namespace

bool limit_reader(std::uint64_t memory_bytes, std::uint64_t cpu_seconds) {
  const rlim_t memory = static_cast<rlim_t>(memory_bytes), cpu = static_cast<rlim_t>(cpu_seconds);
  // The first refusal stops the chain, leaving earlier limits in place. With cpu_seconds 10,
  // SIGXCPU comes at 10 seconds and SIGKILL at 11. A file size of 0 stops regular files from
  // growing; pipes are unaffected.
  if (!limit(RLIMIT_AS, memory, memory) || !limit(RLIMIT_CPU, cpu, cpu + 1) || !limit(RLIMIT_CORE, 0, 0) ||
      !limit(RLIMIT_FSIZE, 0, 0))
    return false;
  // Should the program end first, this one ends with it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  return true;
}

bool read_standard_input(std::string& out) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(0, buffer, sizeof buffer);
    // A signal interrupted the call before any byte arrived, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

bool write_standard_output(std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(1, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A write may take only part of the data, as on a pipe; the rest goes round again.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void end_process(int code) { ::_exit(code); }

}  // namespace platform
