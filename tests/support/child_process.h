#pragma once
// A program started by a test, with its standard output and error captured through pipes.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

/// Runs `work` in a forked copy of this process (another process towards every file lock) and
/// waits for it; whether it returned true. Only what `work` does itself runs in the copy.
bool run_in_child(const std::function<bool()>& work);

class ChildProcess {
 public:
  /// Starts `program` without arguments, with this process's environment plus `environment`
  /// (each name set to its value), in the folder `cwd` when one is given.
  ChildProcess(const std::string& program, const std::vector<std::pair<std::string, std::string>>& environment,
               const std::string& cwd = "");
  /// Kills the program when it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  /// Reads output until `done(stdout text)` holds, both streams end, or `timeout` passes;
  /// whether `done` held.
  bool read_until(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds timeout);
  /// Sends a signal.
  void signal(int number);
  /// Reads both streams to their end and waits for the program (at most `timeout`); its exit
  /// status, or nullopt when it did not exit normally in time.
  std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  /// Waits for the program (at most `timeout`) without reading anything it writes, as a console
  /// nobody reads; its exit status, or nullopt. wait() then reads what is left in the pipes.
  std::optional<int> wait_unread(std::chrono::milliseconds timeout);

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  bool pump(std::chrono::milliseconds timeout);
  /// Reaps the program when it has ended; whether it has.
  bool reap();
  /// The status of a reaped program that exited normally.
  std::optional<int> exit_status() const;

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_;
  std::string err_;
  bool reaped_ = false;
  int status_ = 0;
};

}  // namespace testsupport
