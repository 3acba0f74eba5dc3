/*
 * Starts a program with its output and error on two pipes and lets a test drive it through POSIX
 * calls. The constructor spawns the child and keeps the reading ends; pump moves arriving bytes
 * into out_ and err_ and closes each pipe when it ends. reap collects the wait status, which
 * exit_status decodes, and the destructor kills and waits for a child not yet reaped. A descriptor
 * of -1 marks an ended stream.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <stdexcept>

extern char** environ;

namespace testsupport {

struct ChildProcess::Parts {
  pid_t pid = -1;
  int out_fd = -1;
  int err_fd = -1;
  bool reaped = false;
  // Raw status as waitpid fills it. The initial 0 decodes as a normal exit with code 0, so
  // exit_status has meaning only once reap has returned true.
  int status = 0;
};

bool run_in_child(const std::function<bool()>& work) {
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    bool ok = false;
    try {
      ok = work();
    } catch (...) {
    }
    // _exit skips the atexit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be written twice. An exception from work leaves ok false and so ends as
    // code 1.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ChildProcess::ChildProcess(const std::string& program,
                           const std::vector<std::pair<std::string, std::string>>& environment,
                           const std::string& cwd)
    : parts_(std::make_unique<Parts>()) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : environment) env[k] = v;
  std::vector<std::string> entries;
  for (const auto& [k, v] : env) entries.push_back(k + "=" + v);
  std::vector<char*> envp;
  // These pointers lead into the strings of entries, which must stay unchanged until posix_spawn
  // has returned.
  for (auto& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2], err[2];
  // Close-on-exec keeps the original descriptors out of the program; the dup2 copies made below as
  // 1 and 2 do not carry the flag and stay open.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  int rc = posix_spawn(&parts_->pid, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  parts_->out_fd = out[0];
  parts_->err_fd = err[0];
  if (rc != 0) throw std::runtime_error("posix_spawn: " + std::string(std::strerror(rc)));
}

ChildProcess::~ChildProcess() {
  if (!parts_->reaped && parts_->pid > 0) {
    ::kill(parts_->pid, SIGKILL);
    int status = 0;
    ::waitpid(parts_->pid, &status, 0);
  }
  if (parts_->out_fd >= 0) ::close(parts_->out_fd);
  if (parts_->err_fd >= 0) ::close(parts_->err_fd);
}

bool ChildProcess::pump(std::chrono::milliseconds timeout) {
  std::vector<pollfd> fds;
  if (parts_->out_fd >= 0) fds.push_back({parts_->out_fd, POLLIN, 0});
  if (parts_->err_fd >= 0) fds.push_back({parts_->err_fd, POLLIN, 0});
  if (fds.empty()) return false;
  int n = ::poll(fds.data(), fds.size(), static_cast<int>(timeout.count()));
  // A timeout gives false, while a failed poll, such as one interrupted by a signal, gives true so
  // that the caller tries again.
  if (n <= 0) return n < 0;
  for (const auto& p : fds) {
    // A hang-up without data also sets revents; the read then returns 0, and that is how the end
    // of a stream is noticed.
    if (p.revents == 0) continue;
    char buf[4096];
    ssize_t got = ::read(p.fd, buf, sizeof buf);
    bool is_out = p.fd == parts_->out_fd;
    if (got > 0) {
      (is_out ? out_ : err_).append(buf, static_cast<std::size_t>(got));
    } else {
      ::close(p.fd);
      (is_out ? parts_->out_fd : parts_->err_fd) = -1;
    }
  }
  return true;
}

bool ChildProcess::streams_ended() const { return parts_->out_fd < 0 && parts_->err_fd < 0; }

void ChildProcess::signal(int number) { ::kill(parts_->pid, number); }

bool ChildProcess::reap() {
  // WNOHANG makes waitpid return 0 while the child runs. Once reaped, the pid is not waited for
  // again, since the system may give it to another process.
  if (!parts_->reaped && ::waitpid(parts_->pid, &parts_->status, WNOHANG) == parts_->pid) parts_->reaped = true;
  return parts_->reaped;
}

std::optional<int> ChildProcess::exit_status() const {
  if (!WIFEXITED(parts_->status)) return std::nullopt;
  return WEXITSTATUS(parts_->status);
}

}  // namespace testsupport
