#pragma once
// The reading program's own side of its limits and of its two streams (kavu_pdf). Which limits a
// system enforces, and where:
//   Linux: the reader sets them on itself before it reads a byte: address space (RLIMIT_AS),
//     processor time per thread set (RLIMIT_CPU, a backstop behind the parent's wall-clock
//     deadline), no core file, no file written, and death with its parent.
//   Windows: the parent puts the reader in a Job Object before it runs a line: committed memory
//     (the job's process memory limit), killed with the parent (kill on job close), and the
//     parent's wall-clock deadline. Nothing is set here.
// Either way an allocation refused at the memory limit ends the reader with
// folha::SAIDA_SEM_MEMORIA through the program's new-handler.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

/// Sets the reader's limits on itself (Linux) or nothing (Windows, where the parent set them);
/// false when a limit could not be set, and the reader must not go on.
bool limit_reader(std::uint64_t memory_bytes, std::uint64_t cpu_seconds);

/// The whole of standard input, read as bytes; false when reading failed.
bool read_standard_input(std::string& out);

/// Writes every byte of `data` to standard output, as bytes; false when it could not.
bool write_standard_output(std::string_view data);

/// Ends the process at once with `code`, running nothing of the program's own on the way.
[[noreturn]] void end_process(int code);

}  // namespace platform
