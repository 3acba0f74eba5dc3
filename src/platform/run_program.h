#pragma once
// Running a program of the system's own to its end under a wall-clock deadline, for work that
// must not be able to harm this process: the program gets its input through a channel of its own
// and nothing else of this process (no other open file or handle, no environment of this
// process's); its standard output and error come back.
//   Linux: input through a socket pair, its own process group, default signal handling; the
//     program sets its memory and processor limits on itself.
//   Windows: input and output through anonymous pipes, the three of them the only handles it
//     inherits; it runs in a Job Object that holds its committed memory to `memory_limit` and
//     kills it when this process lets go of the job (dropped, or this process ended).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// How a run ended.
struct ProgramRun {
  bool exited = false;      // ended by itself, with `exit_code`
  int exit_code = 0;
  int signal = 0;           // the signal that ended it, when it did not exit (Linux)
  bool cpu_limit = false;   // ended by its own processor-time limit (Linux: SIGXCPU)
  bool timed_out = false;   // killed at the deadline
  bool output_cut = false;  // killed because its standard output passed the cap
  std::string out;          // its standard output (up to the cap)
  std::string err;          // the first ERR_KEPT bytes of its standard error
};

/// How much of the standard error a run keeps.
inline constexpr std::size_t ERR_KEPT = 4096;

/// A program started before its input is known: it loads and then waits on its standard input,
/// costing nothing while nothing is asked of it. Dropped without being finished, it is killed and
/// reaped. Move-only.
class StartedProgram {
 public:
  StartedProgram();
  StartedProgram(StartedProgram&&) noexcept;
  StartedProgram& operator=(StartedProgram&&) noexcept;
  ~StartedProgram();

  /// Whether a program is held (a default or moved-from object holds none).
  explicit operator bool() const;
  /// Whether it has already ended by itself (it is then reaped).
  bool ended();

  struct Parts;

 private:
  friend StartedProgram start_program(const std::filesystem::path&, const std::vector<std::string>&, std::uint64_t);
  friend ProgramRun finish_program(StartedProgram, std::string_view, std::chrono::milliseconds, std::size_t);
  std::unique_ptr<Parts> parts_;
};

/// Starts `program` with `args` (after its own name). `memory_limit` (bytes, 0 for none) is the
/// committed memory the Job Object allows on Windows; on Linux the program is to limit itself.
/// Throws std::system_error when it cannot be started. A program started by a thread dies with
/// that thread if it asked for its parent's death signal (Linux): start it on a thread that
/// outlives it.
StartedProgram start_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                             std::uint64_t memory_limit = 0);

/// Gives the started program `input` as its standard input, then end of file; waits for it,
/// reading its output, and kills it `deadline` after this call or when its standard output passes
/// `max_output` bytes. A program that ends without reading its input is no error.
ProgramRun finish_program(StartedProgram program, std::string_view input, std::chrono::milliseconds deadline,
                          std::size_t max_output);

/// Both at once: start_program, then finish_program.
ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       std::string_view input, std::chrono::milliseconds deadline, std::size_t max_output,
                       std::uint64_t memory_limit = 0);

}  // namespace platform
