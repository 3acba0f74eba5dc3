#pragma once
// Putting an uploaded database in place of the live one.
#include <string_view>

namespace server {

/// Replaces the live database by `bytes`, an uploaded SQLite file. The bytes are staged in a
/// private temporary folder (removed whatever happens) and vetted there on a read-only
/// connection that runs nothing the file carries: quick check ("Banco danificado."), the five
/// base tables as tables and no trigger or view ("Backup não é deste sistema."), foreign keys
/// ("Integridade referencial inválida."), the probe columns, and a schema version of at most
/// SCHEMA_VERSION (Conflict); an engine error on the way is HttpError 400 "Banco inválido: " +
/// its first 100 characters. Only a file that passes is copied, under MUTEX and after the
/// safety snapshot "antes_restauracao", over the live database in one step; then the preview
/// stores are emptied, the schema step runs, an extra backup folder that came with the file is
/// vetted like a user's choice (and cleared when refused), and "Backup restaurado" is audited.
void restaurar(std::string_view bytes);

}  // namespace server
