#include "platform/console.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace platform {

namespace {

std::atomic<void (*)()> on_stop{nullptr};

/// Whether a StopRequests lives, and the wait of a close, logoff or shutdown for its end. Never
/// destroyed: a handler may still be waking from the wait while the process runs its exit.
struct Watch {
  std::mutex mutex;
  std::condition_variable ended;
  bool watching = false;
};

Watch& watch() {
  static Watch* const w = new Watch;
  return *w;
}

BOOL WINAPI on_console_event(DWORD event) {
  auto stop = on_stop.load();
  if (!stop) return FALSE;  // the system's default: the process ends
  stop();
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // The system ends the process as soon as this returns: it returns only once the program has
    // stopped and let go of the requests, so that no write is cut short by the return itself.
    // Should the program take longer than the system allows, the system ends it anyway.
    Watch& w = watch();
    std::unique_lock lock(w.mutex);
    w.ended.wait(lock, [&] { return !w.watching; });
  }
  return TRUE;
}

}  // namespace

bool write_standard(bool error, std::string_view text) {
  HANDLE out = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
  while (!text.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
    if (!WriteFile(out, text.data(), chunk, &written, nullptr)) return false;
    text.remove_prefix(written);
  }
  return true;
}

void prepare_console() {
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
}

void hold_failure_message() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  // Redirected or absent input (a test, a script) waits for nobody.
  if (in == nullptr || in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) return;
  write_standard(true, "\nPressione Enter para fechar.\n");
  wchar_t typed[64];
  DWORD count = 0;
  while (ReadConsoleW(in, typed, 64, &count, nullptr) && count > 0) {
    for (DWORD i = 0; i < count; ++i)
      if (typed[i] == L'\r' || typed[i] == L'\n') return;
  }
}

StopRequests::StopRequests(void (*stop)()) {
  on_stop.store(stop);
  {
    std::lock_guard lock(watch().mutex);
    watch().watching = true;
  }
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

StopRequests::~StopRequests() {
  on_stop.store(nullptr);
  SetConsoleCtrlHandler(on_console_event, FALSE);
  {
    std::lock_guard lock(watch().mutex);
    watch().watching = false;
  }
  watch().ended.notify_all();
}

bool deliver_console_event(unsigned long event) { return on_console_event(event) != FALSE; }

}  // namespace platform
