#pragma once
// Putting an uploaded database in place of the live one.
#include <string>

namespace server {

/// Replaces the live database by `bytes`, an uploaded SQLite file. The bytes are staged in a
/// private folder of the data folder (a files::TempFolder, removed whatever happens; one left by
/// a crash goes at the next start) with the file's journal mode set to the rollback journal of
/// the live database, and vetted there on a connection that only reads and runs nothing the file
/// carries: quick check ("Banco danificado."), the five base tables as tables and no trigger or
/// view ("Backup não é deste sistema."), foreign keys ("Integridade referencial inválida."), the
/// probe columns, and a schema version of at most SCHEMA_VERSION (Conflict). An extra backup
/// folder named in the file is then checked like a user's choice. The schema step then runs on
/// the staged file, and what it holds is checked as the program will read it: shaped as a new
/// database (server::shaped_as_own) and every amount within payroll::LIMIT, each closed month's
/// snapshot a JSON object and each advance's stored schedules JSON lists ("Backup não é deste
/// sistema."), and the integrity check ("Banco danificado."). The audit rows of the schema step
/// ("Atualização 2.0" for an older file) and "Backup restaurado", with the clearing of a refused
/// extra folder, are written there too. An engine error anywhere on the way is HttpError 400
/// "Banco inválido: " + its first 100 characters. Only a file that passes is copied, under MUTEX
/// and after the safety snapshot "antes_restauracao", over the live database in one step; then
/// the preview stores are emptied and the schema step's safety copy of the uploaded file joins
/// the backups folder.
void restaurar(std::string bytes);

}  // namespace server
