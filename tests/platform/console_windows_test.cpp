#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <utility>

#include "platform/console.h"

namespace {

using namespace std::chrono_literals;

// What the program's stop does, seen from the handler: asked once, and the writing it still had
// in hand done only after the ask.
std::atomic<int> stops_asked{0};
std::atomic<bool> writing_done{false};

void ask_stop() { ++stops_asked; }

/// Runs the handler for `event` as the system does, on a thread of its own; the handler's answer
/// and whether the program's writing was done by the time it returned.
std::future<std::pair<bool, bool>> deliver(DWORD event) {
  return std::async(std::launch::async, [event] {
    const bool handled = platform::deliver_console_event(event);
    return std::pair{handled, writing_done.load()};
  });
}

bool stop_asked_within(std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (stops_asked.load() == 0) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(ConsoleEvents, CtrlCAndBreakAskTheProgramToStopAndLetItGoOn) {
  for (DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT}) {
    SCOPED_TRACE(event);
    stops_asked = 0;
    platform::StopRequests requests(ask_stop);
    // The process goes on after Ctrl+C: the handler answers while the requests still hold.
    EXPECT_TRUE(deliver(event).get().first);
    EXPECT_EQ(stops_asked.load(), 1);
  }
}

// Windows ends the process the moment the handler of these returns: a return before the program
// has finished would cut its last write short.
TEST(ConsoleEvents, CloseLogoffAndShutdownWaitUntilTheProgramHasStopped) {
  for (DWORD event : {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
    SCOPED_TRACE(event);
    stops_asked = 0;
    writing_done = false;
    std::optional<platform::StopRequests> requests(std::in_place, ask_stop);
    auto answer = deliver(event);
    ASSERT_TRUE(stop_asked_within(30s));
    // Still stopping: the handler must not have answered, even past the few seconds the system
    // itself grants a close (once is enough to show a handler that gives up on its own).
    const auto stopping_for = event == CTRL_CLOSE_EVENT ? 6s : 200ms;
    EXPECT_EQ(answer.wait_for(stopping_for), std::future_status::timeout);
    writing_done = true;
    requests.reset();
    const auto [handled, written] = answer.get();
    EXPECT_TRUE(handled);
    EXPECT_TRUE(written);
    EXPECT_EQ(stops_asked.load(), 1);
  }
}

TEST(ConsoleEvents, WithoutRequestsTheSystemsDefaultEndsTheProcess) {
  stops_asked = 0;
  { platform::StopRequests requests(ask_stop); }
  for (DWORD event : {CTRL_C_EVENT, CTRL_CLOSE_EVENT, CTRL_SHUTDOWN_EVENT}) {
    SCOPED_TRACE(event);
    EXPECT_FALSE(platform::deliver_console_event(event));
  }
  EXPECT_EQ(stops_asked.load(), 0);
}

}  // namespace
