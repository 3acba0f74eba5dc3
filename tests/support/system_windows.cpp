#include "support/system.h"

#include <windows.h>
// After windows.h, which they need.
#include <psapi.h>
#include <winioctl.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/windows_text.h"

namespace testsupport {

namespace {

constexpr DWORD ACCESS_VIOLATION = 0xC0000005;

struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

/// The head of the system's mount-point reparse data (REPARSE_DATA_BUFFER of the driver kit's
/// headers, which do not mix with windows.h). The two names follow it, each ending in a null; the
/// lengths and offsets count bytes and leave the nulls out.
struct MountPointHead {
  DWORD tag;
  WORD data_length;  // every byte after the first eight
  WORD reserved;
  WORD substitute_offset;
  WORD substitute_length;
  WORD print_offset;
  WORD print_length;
};
static_assert(sizeof(MountPointHead) == 16);

std::string error_number(DWORD error) { return "error " + std::to_string(error); }

/// Whether `name` is there as a link itself: the attributes of a name are its own, never those of
/// what a link leads to.
bool is_reparse_point(const std::wstring& name) {
  const DWORD attributes = GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

/// A junction at `link` to the folder `target`: an empty folder made a mount point, which needs no
/// privilege. Nothing when it is there; otherwise why not, with the empty folder removed again.
std::optional<std::string> plant_junction(const std::wstring& link, const std::filesystem::path& target) {
  std::filesystem::path full = std::filesystem::absolute(target).lexically_normal();
  const std::wstring shown = full.make_preferred().wstring();
  // The system resolves the substitute name itself: the full path in its own NT form.
  std::wstring substitute;
  if (shown.starts_with(L"\\\\?\\"))
    substitute = L"\\??\\" + shown.substr(4);
  else if (shown.starts_with(L"\\\\"))
    substitute = L"\\??\\UNC\\" + shown.substr(2);
  else
    substitute = L"\\??\\" + shown;

  const std::size_t substitute_bytes = substitute.size() * sizeof(wchar_t);
  const std::size_t shown_bytes = shown.size() * sizeof(wchar_t);
  std::vector<unsigned char> data(sizeof(MountPointHead) + substitute_bytes + shown_bytes + 2 * sizeof(wchar_t));
  const MountPointHead head{IO_REPARSE_TAG_MOUNT_POINT,
                            static_cast<WORD>(data.size() - 8),
                            0,
                            0,
                            static_cast<WORD>(substitute_bytes),
                            static_cast<WORD>(substitute_bytes + sizeof(wchar_t)),
                            static_cast<WORD>(shown_bytes)};
  std::memcpy(data.data(), &head, sizeof head);
  std::memcpy(data.data() + sizeof head, substitute.c_str(), substitute_bytes + sizeof(wchar_t));
  std::memcpy(data.data() + sizeof head + head.print_offset, shown.c_str(), shown_bytes + sizeof(wchar_t));

  if (!CreateDirectoryW(link.c_str(), nullptr))
    return "no junction either: its folder was not made (" + error_number(GetLastError()) + ")";
  DWORD error = ERROR_SUCCESS;
  HANDLE opened = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    error = GetLastError();
  } else {
    OwnedHandle folder(opened);
    DWORD returned = 0;
    if (!DeviceIoControl(opened, FSCTL_SET_REPARSE_POINT, data.data(), static_cast<DWORD>(data.size()), nullptr, 0,
                         &returned, nullptr))
      error = GetLastError();
  }
  if (error == ERROR_SUCCESS && is_reparse_point(link)) return std::nullopt;
  RemoveDirectoryW(link.c_str());
  return "no junction either: DeviceIoControl(FSCTL_SET_REPARSE_POINT) " +
         (error == ERROR_SUCCESS ? std::string("answered success and made none") : "failed, " + error_number(error));
}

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

std::optional<std::string> plant_link(const std::filesystem::path& target, const std::filesystem::path& link,
                                      LinkTo kind) {
  const std::wstring name = platform::wide_path(link);
  std::filesystem::path to = target;
  to.make_preferred();
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (kind == LinkTo::folder) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  std::string why = "no symbolic link made at " + platform::utf8(name) + ": CreateSymbolicLinkW ";
  if (!CreateSymbolicLinkW(name.c_str(), to.c_str(), flags))
    why += "failed (" + error_number(GetLastError()) + "; it needs an administrator or Developer Mode)";
  else if (is_reparse_point(name))
    return std::nullopt;
  else
    why += "answered success and made none";
  if (kind == LinkTo::file) return why;
  const std::optional<std::string> junction_refused = plant_junction(name, target);
  if (!junction_refused) return std::nullopt;
  return why + "; " + *junction_refused;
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
