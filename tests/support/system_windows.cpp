#include "support/system.h"

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

constexpr DWORD ACCESS_VIOLATION = 0xC0000005;

}  // namespace

void crash() {
  // No dialog of the system's: the run's exit code tells the crash.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  RaiseException(ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  ExitProcess(ACCESS_VIOLATION);
}

std::string process_id() { return std::to_string(GetCurrentProcessId()); }

void close_standard_streams() {
  CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
  CloseHandle(GetStdHandle(STD_ERROR_HANDLE));
}

std::intptr_t open_inheritable_handle() {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  return reinterpret_cast<std::intptr_t>(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                     &inheritable, OPEN_EXISTING, 0, nullptr));
}

void close_handle(std::intptr_t handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

bool handle_is_open(std::intptr_t handle) {
  DWORD flags = 0;
  return GetHandleInformation(reinterpret_cast<HANDLE>(handle), &flags) != 0;
}

void use_time_zone_minus_three() {
  // The C runtime's form: a name of three letters and the hours west of UTC.
  _putenv_s("TZ", "BRT3");
  _tzset();
}

bool ended_by_crash(const platform::ProgramRun& run) {
  return run.exited && static_cast<DWORD>(run.exit_code) == ACCESS_VIOLATION;
}

std::string crash_refusal() {
  return "o leitor de PDF terminou com erro (código " + std::to_string(static_cast<int>(ACCESS_VIOLATION)) + ")";
}

void kill_process(long long pid) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  if (!process) return;
  TerminateProcess(process, 1);
  CloseHandle(process);
}

// A console program started by another gets Ctrl+C through its console group; the fault trials,
// which would need that, are Linux-only for now.
void interrupt_process(long long) { throw std::runtime_error("no Ctrl+C to another process here yet"); }

void limit_file_size(long long, std::uint64_t) { throw std::runtime_error("Windows has no file size limit"); }

void file_size_limit_fails_writes() {}

bool hold_file_unshared(const std::filesystem::path& file, std::chrono::milliseconds hold) {
  HANDLE h = CreateFileW(file.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold the file");
  std::thread([h, hold] {
    std::this_thread::sleep_for(hold);
    CloseHandle(h);
  }).detach();
  return true;
}

long peak_resident_kib() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}

bool runs_shell_scripts() { return false; }

bool browser_opener_on_path() { return false; }

}  // namespace testsupport
