#include "platform/console.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

namespace {

std::atomic<void (*)()> on_stop{nullptr};
std::atomic<bool> watching{false};

BOOL WINAPI on_console_event(DWORD event) {
  auto stop = on_stop.load();
  if (!stop) return FALSE;  // the system's default: the process ends
  stop();
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // Returning lets the system end the process at once: the program is given the few seconds
    // the system allows to close its server and its files.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (watching.load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
  watching.store(true);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

StopRequests::~StopRequests() {
  on_stop.store(nullptr);
  SetConsoleCtrlHandler(on_console_event, FALSE);
  watching.store(false);
}

}  // namespace platform
