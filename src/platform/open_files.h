#pragma once
// The process's limit of open files.
#include <cstdint>
#include <optional>

namespace platform {

/// Raises the soft limit of open files to the hard limit (connections and database files all
/// count against it). Returns the soft limit in force afterwards; a refusal leaves it as it was.
/// Windows has no such limit worth raising: the count the C runtime allows is returned.
unsigned long raise_open_file_limit();

/// The limit of open files in force; nothing when there is none (or it is unlimited). On Windows
/// sockets and files are handles without a per-process cap: nothing.
std::optional<std::uint64_t> open_file_limit();

}  // namespace platform
