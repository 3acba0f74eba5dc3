#pragma once
// What the tests and their stand-in programs ask of the operating system beyond the program's own
// seam (src/platform/): crashing on purpose, a handle left inheritable, the limits of the fault
// trials. One file per system (system_posix.cpp, system_windows.cpp), as in src/platform/.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/run_program.h"

namespace testsupport {

/// Ends this process as a crash does (Linux: SIGSEGV; Windows: an access violation).
[[noreturn]] void crash();

/// This process's id, as text.
std::string process_id();

/// Closes this process's standard output and error.
void close_standard_streams();

/// A handle (Linux: a descriptor) open on the null device that a started program would inherit
/// if nothing stopped it; its number as text, and close_handle() to close it.
std::intptr_t open_inheritable_handle();
void close_handle(std::intptr_t handle);

/// Whether `handle` is open in this process.
bool handle_is_open(std::intptr_t handle);

/// Sets this process's time zone to UTC-3 without daylight saving, whatever the machine's.
void use_time_zone_minus_three();

/// Whether the run ended as crash() ends a program.
bool ended_by_crash(const platform::ProgramRun& run);

/// The refusal's end for a reading program that crashed ("terminou de forma inesperada (sinal
/// 11)" on Linux, "terminou com erro (código …)" with the exception's code on Windows).
std::string crash_refusal();

/// Opens `file` with no sharing at all, as an antivirus scanning a new file may, and closes it
/// after `hold` on a thread of its own; returns once it is open. False where the system has no
/// such open (Linux), holding nothing.
bool hold_file_unshared(const std::filesystem::path& file, std::chrono::milliseconds hold);

/// What a planted link leads to: Windows makes a link to a folder differently from one to a file.
enum class LinkTo { file, folder };

/// Plants a link at `link` leading to `target`, which need not exist: a symbolic link, and on
/// Windows, for a folder, a junction where the account may not make symbolic links (neither
/// administrator nor Developer Mode). Nothing when the link is there; otherwise why none could be
/// made, for the test to skip with: `if (auto why = plant_link(...)) GTEST_SKIP() << *why;`.
std::optional<std::string> plant_link(const std::filesystem::path& target, const std::filesystem::path& link,
                                      LinkTo kind);

/// The largest resident memory of this process so far, in KiB (Linux: ru_maxrss; Windows: the
/// peak working set).
long peak_resident_kib();

/// Whether a test can run the shell scripts it writes (the README's walk of the API is a bash
/// block): Linux yes, Windows no.
bool runs_shell_scripts();

/// Whether the program starts the browser through a program found on PATH that a test can stand
/// in for (Linux: xdg-open). Windows asks the shell (ShellExecuteW), which no test can replace.
bool browser_opener_on_path();

// ---- The fault trials' hold on the program they drive (Linux forms; Windows: kill only) ----

/// Ends the process `pid` at once, as a power cut would end it (Linux: SIGKILL).
void kill_process(long long pid);

/// Asks the process `pid` to stop as Ctrl+C does (Linux: SIGINT).
void interrupt_process(long long pid);

inline constexpr std::uint64_t NO_FILE_SIZE_LIMIT = ~std::uint64_t{0};

/// Caps the size of any file the process `pid` writes at `bytes`, so that a write past it fails
/// as on a full disk (Linux: RLIMIT_FSIZE). Throws where the system has no such limit.
void limit_file_size(long long pid, std::uint64_t bytes);

/// Has a write past the file size limit fail with an error instead of ending the writer, in
/// this process and the programs it starts (Linux: SIGXFSZ ignored).
void file_size_limit_fails_writes();

}  // namespace testsupport
