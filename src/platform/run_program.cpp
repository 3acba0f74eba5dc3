/*
 * Runs the two halves in sequence, so `deadline` counts from the finished start, and a failed
 * start throws before any input is sent.
 */
#include "platform/run_program.h"

namespace platform {

ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       std::string_view input, std::chrono::milliseconds deadline, std::size_t max_output,
                       std::uint64_t memory_limit) {
  return finish_program(start_program(program, args, memory_limit), input, deadline, max_output);
}

}  // namespace platform
