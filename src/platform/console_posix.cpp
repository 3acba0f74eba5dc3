/*
 * Writes straight to the descriptors and routes SIGINT to a callback. The callback and the saved
 * signal action are single process-wide slots, so StopRequests objects must not overlap.
 */
#include "platform/console.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {

namespace {

std::atomic<void (*)()> on_stop{nullptr};
struct sigaction previous {};

extern "C" void on_interrupt(int) {
  if (auto stop = on_stop.load()) stop();
}

}  // namespace

bool write_standard(bool error, std::string_view text) {
  const int fd = error ? 2 : 1;
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part of the text; the next pass sends the rest.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void prepare_console() {}

void hold_failure_message() {}

StopRequests::StopRequests(void (*stop)()) {
  on_stop.store(stop);
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previous);
}

StopRequests::~StopRequests() {
  // The earlier action returns before the callback is cleared, so no interrupt is swallowed by a
  // handler with nothing to call.
  sigaction(SIGINT, &previous, nullptr);
  on_stop.store(nullptr);
}

}  // namespace platform
