/*
 * Runs a program through Win32 with its output and error on anonymous pipes and its input on the
 * NUL device. The constructor creates the process with the merged environment and keeps its
 * handle, its id and the reading ends. pump polls both pipes until something happens or time runs
 * out, and reap stores the exit code that exit_status returns. A null reading end marks an ended
 * stream.
 */
#include "support/child_process.h"

#include <windows.h>

#include <csignal>
#include <algorithm>
#include <map>
#include <stdexcept>
#include <thread>

#include "platform/windows_text.h"

namespace testsupport {

namespace {

// Call it directly after the failing function, because another Win32 call may replace the thread's
// last error.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": erro " + std::to_string(GetLastError()));
}

/// Environment names compare without case on Windows ("Path" and "PATH" are one variable).
struct NoCase {
  // With this order a change to "PATH" finds an inherited "Path" and replaces its value; the map
  // keeps the spelling it met first.
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return _wcsicmp(a.c_str(), b.c_str()) < 0;
  }
};

/// This process's environment with `changes` made, as the block CreateProcessW takes.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::map<std::wstring, std::wstring, NoCase> variables;
  if (wchar_t* all = GetEnvironmentStringsW()) {
    // The strings lie one after another, each closed by a null, and an empty one ends the list;
    // the +1 steps over the closing null.
    for (const wchar_t* entry = all; *entry; entry += std::wcslen(entry) + 1) {
      const std::wstring text = entry;
      // The hidden "=C:=C:\..." entries begin with '=': the name runs to the second one.
      const auto eq = text.find(L'=', 1);
      if (eq != std::wstring::npos) variables[text.substr(0, eq)] = text.substr(eq + 1);
    }
    FreeEnvironmentStringsW(all);
  }
  for (const auto& [name, value] : changes) variables[platform::wide(name)] = platform::wide(value);
  std::wstring block;
  for (const auto& [name, value] : variables) block += name + L'=' + value + L'\0';
  // A second null ends the block: a single variable A=1 gives "A=1", null, null.
  block += L'\0';
  return block;
}

}  // namespace

struct ChildProcess::Parts {
  HANDLE process = nullptr;
  DWORD id = 0;
  HANDLE out = nullptr;  // the reading ends; null once the stream has ended
  HANDLE err = nullptr;
  bool reaped = false;
  DWORD exit_code = 0;
};

bool run_in_child(const std::function<bool()>&) { throw std::logic_error("run_in_child: Windows has no fork"); }

ChildProcess::ChildProcess(const std::string& program,
                           const std::vector<std::pair<std::string, std::string>>& environment,
                           const std::string& cwd)
    : parts_(std::make_unique<Parts>()) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE out_write = nullptr, err_write = nullptr;
  if (!CreatePipe(&parts_->out, &out_write, &inheritable, 0)) fail("CreatePipe");
  if (!CreatePipe(&parts_->err, &err_write, &inheritable, 0)) fail("CreatePipe");
  // CreateProcessW below hands over every inheritable handle, so the reading ends are taken out
  // and the child receives just the writing ones.
  SetHandleInformation(parts_->out, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(parts_->err, HANDLE_FLAG_INHERIT, 0);
  HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                             0, nullptr);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  const std::wstring file = platform::wide(program);
  // The quotes keep a path with spaces together as the program's first argument.
  std::wstring line = L"\"" + file + L"\"";
  std::wstring block = environment_block(environment);
  const std::wstring folder = platform::wide(cwd);
  PROCESS_INFORMATION started{};
  // Its own console group, so that Ctrl+Break reaches it alone and not this process too.
  const BOOL made = CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, TRUE,
                                   CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP, block.data(),
                                   cwd.empty() ? nullptr : folder.c_str(), &startup, &started);
  // Saved before the CloseHandle calls, which could overwrite it.
  const DWORD error = GetLastError();
  // The parent must give up its writing ends: while one is open, the pipes never report their end
  // and pump would not see the streams finish.
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  // A constructor that throws gets no destructor call, so the reading ends are closed here.
  if (!made) {
    CloseHandle(parts_->out);
    CloseHandle(parts_->err);
    throw std::runtime_error("CreateProcessW " + program + ": erro " + std::to_string(error));
  }
  CloseHandle(started.hThread);
  parts_->process = started.hProcess;
  parts_->id = started.dwProcessId;
}

ChildProcess::~ChildProcess() {
  if (!parts_->reaped) {
    TerminateProcess(parts_->process, 1);
    // TerminateProcess only starts the ending; this wait lasts until the process is really gone.
    WaitForSingleObject(parts_->process, INFINITE);
  }
  CloseHandle(parts_->process);
  if (parts_->out) CloseHandle(parts_->out);
  if (parts_->err) CloseHandle(parts_->err);
}

bool ChildProcess::pump(std::chrono::milliseconds timeout) {
  // An anonymous pipe cannot be waited on: look into both in short steps.
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    bool moved = false;
    // Pointers to the handle fields let the loop set a finished stream to null in parts_ itself.
    for (auto [pipe, text] : {std::pair{&parts_->out, &out_}, std::pair{&parts_->err, &err_}}) {
      if (!*pipe) continue;
      DWORD ready = 0;
      if (!PeekNamedPipe(*pipe, nullptr, 0, nullptr, &ready, nullptr)) {  // the program's end closed
        CloseHandle(*pipe);
        *pipe = nullptr;
        moved = true;
        continue;
      }
      // ReadFile on an empty pipe would block past the time limit, so it is called only for bytes
      // already there, and for at most one buffer: with 10000 ready, 4096 are taken and the rest
      // waits for the next call.
      if (ready == 0) continue;
      char buf[4096];
      DWORD got = 0;
      if (ReadFile(*pipe, buf, std::min<DWORD>(ready, sizeof buf), &got, nullptr) && got > 0) {
        text->append(buf, got);
        moved = true;
      }
    }
    if (moved) return true;
    // Checked after the pipes, so even a timeout of 0 looks at them once.
    if (streams_ended() || std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool ChildProcess::streams_ended() const { return !parts_->out && !parts_->err; }

void ChildProcess::signal(int number) {
  if (number != SIGINT) throw std::logic_error("ChildProcess::signal: only SIGINT on Windows");
  // A new process group ignores Ctrl+C by default, so SIGINT is sent as Ctrl+Break. The child's
  // process id is also its group id because of CREATE_NEW_PROCESS_GROUP.
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, parts_->id)) fail("GenerateConsoleCtrlEvent");
}

bool ChildProcess::reap() {
  if (!parts_->reaped && WaitForSingleObject(parts_->process, 0) == WAIT_OBJECT_0) {
    GetExitCodeProcess(parts_->process, &parts_->exit_code);
    parts_->reaped = true;
  }
  return parts_->reaped;
}

// Holds a value in every case, 0 until reap has returned true. Codes above the int range turn
// negative: 0xC0000005 becomes -1073741819.
std::optional<int> ChildProcess::exit_status() const { return static_cast<int>(parts_->exit_code); }

}  // namespace testsupport
