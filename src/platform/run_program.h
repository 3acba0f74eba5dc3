#pragma once
// Running a program of the system's own to its end under a wall-clock deadline, for work that
// must not be able to harm this process: the program gets its input from a private in-memory
// file and nothing else of this process (no other open file, no environment, its own process
// group, default signal handling); its standard output and error come back. Linux only.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// How a run ended.
struct ProgramRun {
  bool exited = false;      // ended by itself, with `exit_code`
  int exit_code = 0;
  int signal = 0;           // the signal that ended it, when it did not exit
  bool timed_out = false;   // killed at the deadline
  bool output_cut = false;  // killed because its standard output passed the cap
  std::string out;          // its standard output (up to the cap)
  std::string err;          // the first ERR_KEPT bytes of its standard error
};

/// How much of the standard error a run keeps.
inline constexpr std::size_t ERR_KEPT = 4096;

/// Runs `program` with `args` (after its own name) and `input` as its standard input; waits for
/// it, reading its output, and kills it at `deadline` or when its standard output passes
/// `max_output` bytes. Throws std::system_error when it cannot be started.
ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       std::string_view input, std::chrono::milliseconds deadline, std::size_t max_output);

}  // namespace platform
