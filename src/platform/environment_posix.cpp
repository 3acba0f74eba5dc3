/*
 * Reads the C environment, the /proc/self/exe link and /etc/machine-id afresh on each call,
 * keeping no state.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <fstream>

namespace platform {

std::optional<std::string> environment_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  // A variable set to nothing gives an empty string, not nullopt.
  return std::string(value);
}

// Throws filesystem_error when the link cannot be resolved.
std::filesystem::path own_program_file() { return std::filesystem::canonical("/proc/self/exe"); }

std::string program_file_name(std::string_view stem) { return std::string(stem); }

std::string machine_id() {
  std::ifstream in("/etc/machine-id");
  std::string id;
  if (!in || !std::getline(in, id)) return "";
  return id;
}

}  // namespace platform
