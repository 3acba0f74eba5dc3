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
/// probe columns ("Banco inválido: a tabela … não tem a coluna …."), a schema version of at most
/// SCHEMA_VERSION (Conflict), and every id and AUTOINCREMENT counter within reach of the page's
/// numbers with room left for new rows ("Backup não é deste sistema."). An extra backup folder
/// named in the file is then checked like a user's choice. The schema step then runs on the
/// staged file (its safety copy stays in the staging folder and goes with it), what it holds is
/// checked as the program will read it (contents_misfit), and the program rehearses there every
/// read it would serve from it (restore_rehearsal.h): a refusal says in Portuguese what was found
/// where. The audit rows of the schema step ("Atualização 2.0" for an older file) and "Backup
/// restaurado", with the clearing of a refused extra folder, are written there too. An engine
/// error anywhere on the way is HttpError 400 "Banco inválido: " + a short Portuguese reason.
/// A refused file is the person's input: nothing goes to the error log, but for a fault of the
/// machine (a disk, memory). Only a file that passes is copied, under MUTEX and after the safety
/// snapshot "antes_restauracao", over the live database in one step: the migrated, rehearsed
/// copy is what goes live. Then the preview stores are emptied.
void restaurar(std::string bytes);

}  // namespace server
