/*
 * The POSIX answers to what the tests ask of the system, each a thin call that acts on this
 * process or on another by its pid. Descriptors travel as plain integers, so close_handle takes
 * what open_inheritable_handle gave. crash, ended_by_crash and crash_refusal must keep to one
 * signal, SIGSEGV, number 11.
 */
#include "support/system.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace testsupport {

void crash() {
  // The default action comes back first, so that no installed handler can catch the signal. _exit
  // is reached only if raise returns, and gives 128 + 11 = 139.
  std::signal(SIGSEGV, SIG_DFL);
  std::raise(SIGSEGV);
  ::_exit(139);
}

std::string process_id() { return std::to_string(::getpid()); }

void close_standard_streams() {
  ::close(1);
  ::close(2);
}

std::intptr_t open_inheritable_handle() { return ::open("/dev/null", O_RDONLY); }

void close_handle(std::intptr_t handle) { ::close(static_cast<int>(handle)); }

bool handle_is_open(std::intptr_t handle) { return ::fcntl(static_cast<int>(handle), F_GETFD) != -1; }

void use_time_zone_minus_three() {
  ::setenv("TZ", "<-03>3", 1);
  ::tzset();
}

bool ended_by_crash(const platform::ProgramRun& run) { return !run.exited && run.signal == SIGSEGV; }

std::string crash_refusal() { return "o leitor de PDF terminou de forma inesperada (sinal 11)"; }

void kill_process(long long pid) { ::kill(static_cast<pid_t>(pid), SIGKILL); }

void interrupt_process(long long pid) { ::kill(static_cast<pid_t>(pid), SIGINT); }

void limit_file_size(long long pid, std::uint64_t bytes) {
  // The hard limit stays infinite, so a later call can lift the cap again; without privilege this
  // needs a target whose hard limit is already infinite.
  const rlimit limit{bytes == NO_FILE_SIZE_LIMIT ? RLIM_INFINITY : static_cast<rlim_t>(bytes), RLIM_INFINITY};
  if (::prlimit(static_cast<pid_t>(pid), RLIMIT_FSIZE, &limit, nullptr) != 0) throw std::runtime_error("prlimit failed");
}

void file_size_limit_fails_writes() { std::signal(SIGXFSZ, SIG_IGN); }

std::optional<std::string> plant_link(const std::filesystem::path& target, const std::filesystem::path& link,
                                      LinkTo) {
  std::error_code ec;
  // The target is not looked at, so a dangling link succeeds; a name already taken at `link` is an
  // error.
  std::filesystem::create_symlink(target, link, ec);
  if (ec) return "no symbolic link made at " + link.string() + ": " + ec.message();
  return std::nullopt;
}

bool hold_file_unshared(const std::filesystem::path&, std::chrono::milliseconds) { return false; }

long peak_resident_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

bool runs_shell_scripts() { return true; }

bool browser_opener_on_path() { return true; }

}  // namespace testsupport
