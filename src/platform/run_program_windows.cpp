#include "platform/run_program.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/handle.h"
#include "platform/windows_text.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const char* what, DWORD error = GetLastError()) {
  throw std::system_error(error_from(error), what);
}

HANDLE raw(const Handle& h) { return reinterpret_cast<HANDLE>(h.native()); }
Handle wrap(HANDLE h) { return Handle(reinterpret_cast<std::intptr_t>(h)); }

/// An anonymous pipe whose one end goes to the program: that end alone is inheritable.
struct Pipe {
  Handle mine, theirs;
  // `to_program`: the program reads (its standard input); otherwise it writes.
  explicit Pipe(bool to_program) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inheritable, 0)) fail("CreatePipe");
    Handle r = wrap(read), w = wrap(write);
    mine = std::move(to_program ? w : r);
    theirs = std::move(to_program ? r : w);
    if (!SetHandleInformation(raw(mine), HANDLE_FLAG_INHERIT, 0)) fail("SetHandleInformation");
  }
};

/// One argument as the C runtime of the program splits its command line again: quoted when it
/// holds a space, a tab or a quote, backslashes doubled where a quote follows them.
void append_argument(std::wstring& line, const std::wstring& argument) {
  if (!line.empty()) line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
    else line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

/// The program's environment: nothing of this process's but what the system's own libraries need
/// to load (the Windows folder).
std::wstring minimal_environment() {
  std::wstring block;
  if (const wchar_t* root = _wgetenv(L"SystemRoot")) block += L"SystemRoot=" + std::wstring(root) + L'\0';
  block += L'\0';
  if (block.size() == 1) block += L'\0';
  return block;
}

/// A Job Object that holds the program: its committed memory, one process only, and killed with
/// everything in it when the last handle to the job closes (the object dropped, or this process
/// ended in any way).
Handle make_job(std::uint64_t memory_limit) {
  Handle job = wrap(CreateJobObjectW(nullptr, nullptr));
  if (!job.native() || raw(job) == nullptr) fail("CreateJobObjectW");
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                            JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION |
                                            JOB_OBJECT_LIMIT_ACTIVE_PROCESS;
  limits.BasicLimitInformation.ActiveProcessLimit = 1;
  if (memory_limit > 0) {
    limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(memory_limit);
  }
  if (!SetInformationJobObject(raw(job), JobObjectExtendedLimitInformation, &limits, sizeof limits))
    fail("SetInformationJobObject");
  return job;
}

/// The started program until its end is known: whatever way it is left, the job is ended, so
/// that nothing of it outlives its object.
struct Child {
  Handle job, process;
  DWORD exit_code = 0;
  bool ended = false;
  Child() = default;
  Child(Child&&) = default;
  Child& operator=(Child&&) = default;
  ~Child() {
    if (job) TerminateJobObject(raw(job), 1);
  }
  void kill() {
    if (job) TerminateJobObject(raw(job), 1);
  }
  /// Whether it has ended, waiting at most `wait` milliseconds.
  bool wait(DWORD wait) {
    if (ended) return true;
    if (WaitForSingleObject(raw(process), wait) != WAIT_OBJECT_0) return false;
    GetExitCodeProcess(raw(process), &exit_code);
    ended = true;
    return true;
  }
};

Child spawn(const std::filesystem::path& program, const std::vector<std::string>& args, std::uint64_t memory_limit,
            HANDLE input, HANDLE output, HANDLE error) {
  std::wstring line;
  append_argument(line, wide_path(program));
  for (const std::string& a : args) append_argument(line, wide(a));
  std::wstring environment = minimal_environment();

  // Only the three ends of the pipes are inherited, whatever else this process holds open and
  // however it was opened.
  HANDLE inherited[3] = {input, output, error};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) fail("InitializeProcThreadAttributeList");
  struct Release {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~Release() { DeleteProcThreadAttributeList(list); }
  } release{attributes};
  if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                 nullptr, nullptr))
    fail("UpdateProcThreadAttribute");

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = error;
  startup.lpAttributeList = attributes;

  Child child;
  child.job = make_job(memory_limit);
  PROCESS_INFORMATION started{};
  // Suspended until it is in the job, so that it runs no instruction outside the limits; without
  // a console window of its own.
  const DWORD flags = CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
  const std::wstring file = wide_path(program);
  if (!CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, TRUE, flags, environment.data(), nullptr,
                      &startup.StartupInfo, &started))
    fail("CreateProcessW");
  child.process = wrap(started.hProcess);
  Handle thread = wrap(started.hThread);
  if (!AssignProcessToJobObject(raw(child.job), started.hProcess)) {
    const DWORD error_code = GetLastError();
    TerminateProcess(started.hProcess, 1);
    fail("AssignProcessToJobObject", error_code);
  }
  if (ResumeThread(raw(thread)) == static_cast<DWORD>(-1)) fail("ResumeThread");
  return child;
}

}  // namespace

struct StartedProgram::Parts {
  Child child;
  Handle input, out, err;
};

StartedProgram::StartedProgram() = default;
StartedProgram::StartedProgram(StartedProgram&&) noexcept = default;
StartedProgram& StartedProgram::operator=(StartedProgram&&) noexcept = default;
StartedProgram::~StartedProgram() = default;
StartedProgram::operator bool() const { return parts_ != nullptr; }
bool StartedProgram::ended() { return parts_ && parts_->child.wait(0); }

StartedProgram start_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                             std::uint64_t memory_limit) {
  Pipe input(true), out(false), err(false);
  StartedProgram started;
  started.parts_ = std::make_unique<StartedProgram::Parts>();
  started.parts_->child = spawn(program, args, memory_limit, raw(input.theirs), raw(out.theirs), raw(err.theirs));
  // The program's ends are its own now: the pipes end when it does.
  started.parts_->input = std::move(input.mine);
  started.parts_->out = std::move(out.mine);
  started.parts_->err = std::move(err.mine);
  return started;
}

ProgramRun finish_program(StartedProgram program, std::string_view input, std::chrono::milliseconds deadline,
                          std::size_t max_output) {
  const Clock::time_point until = Clock::now() + deadline;
  StartedProgram::Parts& p = *program.parts_;
  ProgramRun run;
  std::atomic<bool> cut{false};

  // Anonymous pipes have no waiting with a time limit: each stream has a thread of its own, and
  // this one waits on the process. Ending the job breaks every pipe, which ends the threads.
  std::thread writer([&] {
    std::string_view left = input;
    while (!left.empty()) {
      DWORD sent = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left.size(), 1u << 16));
      if (!WriteFile(raw(p.input), left.data(), chunk, &sent, nullptr)) break;  // gone or not reading
      left.remove_prefix(sent);
    }
    p.input.reset();  // end of file for the program
  });
  auto reader = [&](Handle& from, std::string& kept, std::size_t cap, bool is_out) {
    char buffer[65536];
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(raw(from), buffer, sizeof buffer, &got, nullptr) || got == 0) break;
      std::size_t room = cap - std::min(cap, kept.size());
      kept.append(buffer, std::min<std::size_t>(room, got));
      if (is_out && got > room) {
        cut.store(true);
        p.child.kill();
        break;
      }
    }
    from.reset();
  };
  std::thread out_reader([&] { reader(p.out, run.out, max_output, true); });
  std::thread err_reader([&] { reader(p.err, run.err, ERR_KEPT, false); });

  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) {
      run.timed_out = !p.child.wait(0);
      break;
    }
    if (p.child.wait(static_cast<DWORD>(std::min<long long>(left.count(), 1000)))) break;
  }
  // Whatever is left of the job goes: the pipes break and every thread returns.
  p.child.kill();
  writer.join();
  out_reader.join();
  err_reader.join();
  p.child.wait(INFINITE);

  run.output_cut = cut.load();
  if (run.output_cut) run.timed_out = false;
  run.exited = !run.timed_out && !run.output_cut;
  run.exit_code = run.exited ? static_cast<int>(p.child.exit_code) : 0;
  return run;
}

ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       std::string_view input, std::chrono::milliseconds deadline, std::size_t max_output,
                       std::uint64_t memory_limit) {
  return finish_program(start_program(program, args, memory_limit), input, deadline, max_output);
}

}  // namespace platform
