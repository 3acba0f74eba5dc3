/*
 * Reads from and waits for a child process by looping over pump() and reap(), each loop bounded by
 * a steady-clock deadline.
 */
#include "support/child_process.h"

#include <thread>

namespace testsupport {

bool ChildProcess::read_until(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  // Text already read is tested first, so a match counts even with no time left.
  while (!done(out_)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || streams_ended()) return false;
    pump(left);
  }
  return true;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  // Never satisfied, so this reads until both streams end or time runs out.
  read_until([](const std::string&) { return false; }, timeout);
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!reap()) {
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    // Once both streams have ended pump() returns false without waiting, and the sleep keeps the
    // loop from spinning.
    if (!pump(std::chrono::milliseconds(20))) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return exit_status();
}

std::optional<int> ChildProcess::wait_unread(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!reap()) {
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return exit_status();
}

}  // namespace testsupport
