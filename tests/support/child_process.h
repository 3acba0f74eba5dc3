#pragma once
// A program started by a test, with its standard output and error captured through pipes. One
// file per system (child_process_posix.cpp, child_process_windows.cpp) for the process itself;
// the reading and waiting are common (child_process.cpp).
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

/// Runs `work` in a forked copy of this process (another process towards every file lock) and
/// waits for it; whether it returned true. Only what `work` does itself runs in the copy.
/// Linux only: Windows has no fork.
bool run_in_child(const std::function<bool()>& work);

class ChildProcess {
 public:
  /// Starts `program` without arguments, with this process's environment plus `environment`
  /// (each name set to its value), in the folder `cwd` when one is given. Paths are UTF-8.
  ChildProcess(const std::string& program, const std::vector<std::pair<std::string, std::string>>& environment,
               const std::string& cwd = "");
  /// Kills the program when it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  /// Reads output until `done(stdout text)` holds, both streams end, or `timeout` passes;
  /// whether `done` held.
  bool read_until(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds timeout);
  /// Sends a signal. Windows knows only SIGINT, sent as Ctrl+Break to the program's console group
  /// (Ctrl+C cannot be sent to one group alone); the program's console handler takes both alike.
  void signal(int number);
  /// Reads both streams to their end and waits for the program (at most `timeout`); its exit
  /// status, or nullopt when it did not exit normally in time.
  std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  /// Waits for the program (at most `timeout`) without reading anything it writes, as a console
  /// nobody reads; its exit status, or nullopt. wait() then reads what is left in the pipes.
  std::optional<int> wait_unread(std::chrono::milliseconds timeout);

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

  struct Parts;  // the system's own: the process and the reading ends of its pipes

 private:
  /// Reads what either stream has, waiting at most `timeout` for something; whether anything was
  /// read or a stream ended (false when nothing came in time or both streams had ended).
  bool pump(std::chrono::milliseconds timeout);
  /// Whether both streams have ended.
  bool streams_ended() const;
  /// Reaps the program when it has ended; whether it has.
  bool reap();
  /// The status of a reaped program that exited normally.
  std::optional<int> exit_status() const;

  std::unique_ptr<Parts> parts_;
  std::string out_;
  std::string err_;
};

}  // namespace testsupport
