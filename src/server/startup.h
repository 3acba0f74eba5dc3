#pragma once
// The program's entry point.
#include <optional>
#include <string>

namespace server {

/// Start-up's review of the stored password record (acesso::_revisar_registro), in a unit of
/// work of its own that writes the audit row of a new recovery code with it. What it finds is
/// written to the error log under the place "inicio" (never the code). Returns the text for the
/// console, the only place the owner alone sees, or nullopt when there is nothing to say. Never
/// throws: a failure is written to the error log and start-up goes on.
std::optional<std::string> revisar_senha_gravada();

/// Readies the data folder and the database and reports where it lives; the exit status.
int main();

}  // namespace server
