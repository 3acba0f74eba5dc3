#include "platform/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The input as a file of its own in memory: the program reads it at its pace, and nothing here
// waits on a pipe that a dead program no longer empties.
Fd input_file(std::string_view input) {
  Fd file(::memfd_create("kavu-entrada", MFD_CLOEXEC));
  if (file.fd < 0) fail("memfd_create");
  for (std::size_t done = 0; done < input.size();) {
    ssize_t n = ::write(file.fd, input.data() + done, input.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("write");
    done += static_cast<std::size_t>(n);
  }
  if (::lseek(file.fd, 0, SEEK_SET) != 0) fail("lseek");
  return file;
}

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

ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       std::string_view input, std::chrono::milliseconds deadline, std::size_t max_output) {
  const Clock::time_point until = Clock::now() + deadline;
  Pipe out, err;
  Child child(spawn(program, args, input_file(input), out, err));
  out.write.reset();
  err.write.reset();

  ProgramRun run;
  char buffer[65536];
  while (out.read.fd >= 0 || err.read.fd >= 0) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) {
      run.timed_out = true;
      break;
    }
    pollfd fds[2];
    nfds_t n = 0;
    for (Fd* fd : {&out.read, &err.read})
      if (fd->fd >= 0) fds[n++] = {fd->fd, POLLIN, 0};
    int ready = ::poll(fds, n, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) fail("poll");
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      const bool is_out = fds[i].fd == out.read.fd;
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        (is_out ? out.read : err.read).reset();
        continue;
      }
      std::string& kept = is_out ? run.out : run.err;
      const std::size_t cap = is_out ? max_output : ERR_KEPT;
      std::size_t room = cap - std::min(cap, kept.size());
      kept.append(buffer, std::min(room, static_cast<std::size_t>(got)));
      if (is_out && static_cast<std::size_t>(got) > room) run.output_cut = true;
    }
    if (run.output_cut) break;
  }
  // Both streams have ended: the program is ending too, unless it closed them and went on.
  while (!run.timed_out && !run.output_cut && !child.reap(WNOHANG)) {
    if (Clock::now() >= until) run.timed_out = true;
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (run.timed_out || run.output_cut) child.kill();
  child.reap(0);

  const int status = child.status();
  run.exited = WIFEXITED(status);
  run.exit_code = run.exited ? WEXITSTATUS(status) : 0;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return run;
}

}  // namespace platform
