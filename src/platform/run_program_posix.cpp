#include "platform/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const char* what, int error = errno) {
  throw std::system_error(error, std::generic_category(), what);
}

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd = std::exchange(other.fd, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct Pipe {
  Fd read, write;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) fail("pipe2");
    read.fd = fds[0];
    write.fd = fds[1];
  }
};

// The program's standard input: a socket pair, its end given to the program, this one written
// without blocking and without a signal should the program be gone, so that nothing here waits
// on a program that no longer reads.
struct InputSocket {
  Fd mine, theirs;
  InputSocket() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) fail("socketpair");
    mine.fd = fds[0];
    theirs.fd = fds[1];
    if (::fcntl(mine.fd, F_SETFL, ::fcntl(mine.fd, F_GETFL) | O_NONBLOCK) != 0) fail("fcntl");
    // Not to be read from this side: only the end of file matters to the program.
    ::shutdown(mine.fd, SHUT_RD);
  }
};

// The started program until it is reaped: whatever way this function leaves, it is killed and
// reaped, never left running nor as a zombie.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (!reaped_) {
      kill();
      reap(0);
    }
  }
  void kill() {
    if (!reaped_) ::kill(pid_, SIGKILL);
  }
  // Whether it has ended (waiting for it unless `flags` says WNOHANG).
  bool reap(int flags) {
    while (!reaped_) {
      pid_t r = ::waitpid(pid_, &status_, flags);
      if (r == pid_) reaped_ = true;
      else if (r < 0 && errno == EINTR) continue;
      else if (r < 0) fail("waitpid");
      else break;
    }
    return reaped_;
  }
  int status() const { return status_; }
  // Waits until it has ended or `until` has come; whether it has ended (it is then reaped). Its
  // pid descriptor tells the end as it comes; where the kernel gives none, it is looked for every
  // millisecond.
  bool wait_until(Clock::time_point until) {
    if (reap(WNOHANG)) return true;
    Fd end(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    while (!reap(WNOHANG)) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0) return false;
      pollfd f{end.fd, POLLIN, 0};
      if (end.fd < 0 || ::poll(&f, 1, static_cast<int>(std::min<long long>(left.count(), 1000))) < 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  pid_t pid_;
  bool reaped_ = false;
  int status_ = 0;
};

pid_t spawn(const std::filesystem::path& program, const std::vector<std::string>& args, const Fd& input,
            const Pipe& out, const Pipe& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.fd, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write.fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write.fd, 2);
  // Sockets, database files and their locks stay with this process, whatever flags they were
  // opened with.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGXFSZ, SIGSEGV, SIGABRT}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // A group of its own: Ctrl+C in the console stops the program, which ends its children itself.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::string path = program.string();
  std::vector<std::string> words;
  words.push_back(path);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  char* envp[] = {nullptr};

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) fail("posix_spawn", rc);
  return pid;
}

}  // namespace

struct StartedProgram::Parts {
  Child child;
  Fd input, out, err;
  explicit Parts(pid_t pid) : child(pid) {}
};

StartedProgram::StartedProgram() = default;
StartedProgram::StartedProgram(StartedProgram&&) noexcept = default;
StartedProgram& StartedProgram::operator=(StartedProgram&&) noexcept = default;
StartedProgram::~StartedProgram() = default;
StartedProgram::operator bool() const { return parts_ != nullptr; }
bool StartedProgram::ended() { return parts_ && parts_->child.reap(WNOHANG); }

StartedProgram start_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                             std::uint64_t) {
  InputSocket input;
  Pipe out, err;
  StartedProgram started;
  started.parts_ = std::make_unique<StartedProgram::Parts>(spawn(program, args, input.theirs, out, err));
  started.parts_->input = std::move(input.mine);
  started.parts_->out = std::move(out.read);
  started.parts_->err = std::move(err.read);
  return started;
}

ProgramRun finish_program(StartedProgram program, std::string_view input, std::chrono::milliseconds deadline,
                          std::size_t max_output) {
  const Clock::time_point until = Clock::now() + deadline;
  StartedProgram::Parts& p = *program.parts_;
  if (input.empty()) p.input.reset();

  ProgramRun run;
  char buffer[65536];
  while (p.out.fd >= 0 || p.err.fd >= 0 || p.input.fd >= 0) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) {
      run.timed_out = true;
      break;
    }
    pollfd fds[3];
    nfds_t n = 0;
    for (Fd* fd : {&p.out, &p.err})
      if (fd->fd >= 0) fds[n++] = {fd->fd, POLLIN, 0};
    if (p.input.fd >= 0) fds[n++] = {p.input.fd, POLLOUT, 0};
    int ready = ::poll(fds, n, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) fail("poll");
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == p.input.fd) {
        ssize_t sent = ::send(p.input.fd, input.data(), input.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (sent < 0) {
          p.input.reset();  // the program is gone or stopped reading: its outcome tells the rest
          continue;
        }
        input.remove_prefix(static_cast<std::size_t>(sent));
        if (input.empty()) p.input.reset();  // end of file for the program
        continue;
      }
      const bool is_out = fds[i].fd == p.out.fd;
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        (is_out ? p.out : p.err).reset();
        continue;
      }
      std::string& kept = is_out ? run.out : run.err;
      const std::size_t cap = is_out ? max_output : ERR_KEPT;
      std::size_t room = cap - std::min(cap, kept.size());
      kept.append(buffer, std::min(room, static_cast<std::size_t>(got)));
      if (is_out && static_cast<std::size_t>(got) > room) run.output_cut = true;
    }
    if (run.output_cut) break;
    // Both streams ended and the program gone: whatever input is left has nobody to read it.
    if (p.out.fd < 0 && p.err.fd < 0 && p.input.fd >= 0 && p.child.reap(WNOHANG)) p.input.reset();
  }
  p.input.reset();
  // Both streams have ended: the program is ending too, unless it closed them and went on.
  if (!run.timed_out && !run.output_cut && !p.child.wait_until(until)) run.timed_out = true;
  if (run.timed_out || run.output_cut) p.child.kill();
  p.child.reap(0);

  const int status = p.child.status();
  run.exited = WIFEXITED(status);
  run.exit_code = run.exited ? WEXITSTATUS(status) : 0;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.cpu_limit = run.signal == SIGXCPU;
  return run;
}

ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       std::string_view input, std::chrono::milliseconds deadline, std::size_t max_output,
                       std::uint64_t memory_limit) {
  return finish_program(start_program(program, args, memory_limit), input, deadline, max_output);
}

}  // namespace platform
