#pragma once
// What the process learns from the system it runs on: its environment and its own file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// The value of the environment variable `name` as UTF-8 (on Windows read from the wide
/// environment, so that a folder named with accents arrives whole); nothing when it is unset.
std::optional<std::string> environment_variable(const std::string& name);

/// The program file this process runs, with links resolved.
std::filesystem::path own_program_file();

/// The file name of the program called `stem` on this system ("kavu_pdf", "kavu_pdf.exe").
std::string program_file_name(std::string_view stem);

/// The machine's own identifier, as the system keeps it (Linux: the first line of
/// /etc/machine-id; Windows: the MachineGuid in the registry); empty when there is none.
std::string machine_id();

}  // namespace platform
