#include "platform/open_files.h"

#include <stdio.h>

namespace platform {

// The C runtime's own table of descriptors is the one count with a cap; the program's files and
// sockets are handles, which it does not hold.
unsigned long raise_open_file_limit() { return static_cast<unsigned long>(_getmaxstdio()); }

std::optional<std::uint64_t> open_file_limit() { return std::nullopt; }

}  // namespace platform
