#pragma once
// The process's limit of open files.

namespace platform {

/// Raises the soft limit of open files to the hard limit (connections and database files all
/// count against it). Returns the soft limit in force afterwards; a refusal leaves it as it was.
unsigned long raise_open_file_limit();

}  // namespace platform
