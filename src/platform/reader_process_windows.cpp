#include "platform/reader_process.h"

#include <windows.h>

#include <algorithm>

namespace platform {

bool limit_reader(std::uint64_t, std::uint64_t) {
  // The parent set the limits on the Job Object it started this process in. No dialog of the
  // system's own for a crash: the parent reads the exit code.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  return true;
}

bool read_standard_input(std::string& out) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return false;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, buffer, sizeof buffer, &got, nullptr)) return GetLastError() == ERROR_BROKEN_PIPE;
    if (got == 0) return true;
    out.append(buffer, got);
  }
}

bool write_standard_output(std::string_view data) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
  while (!data.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 20));
    if (!WriteFile(out, data.data(), chunk, &written, nullptr) || written == 0) return false;
    data.remove_prefix(written);
  }
  return true;
}

void end_process(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace platform
