#pragma once
// Automatic and manual backups: a full copy of the database in backups/automaticos (the 30
// newest names kept), an optional copy in the user's extra folder, the 24-hour rule and the
// status shown to the interface.
#include <optional>
#include <string_view>

#include "common/calendar.h"
#include "common/clock.h"
#include "common/json.h"

namespace server {

/// The folder of the automatic and manual backups: BACKUP_DIR/automaticos.
std::filesystem::path backup_auto_dir();

/// Makes a backup "kavu_auto_YYYYMMDD_HHMMSS.sqlite3" (copied under MUTEX), prunes the folder,
/// copies the file into <backup_pasta>/KAVU_backups when an extra folder is set, records
/// `backup_ultimo` and `backup_erro`, and returns BackupResult {arquivo, pasta_extra, erro}.
/// `motivo` ("automatico", "manual" or "config") changes nothing that is done or stored.
/// A failure of the extra copy only becomes `erro`; any other failure is thrown.
Json backup_automatico(std::string_view motivo = "automatico");

/// Whether a backup is due now for the stored `backup_ultimo`: none recorded (absent or empty),
/// 24 hours or more since it, or a recorded time later than now (the clock was wrong).
/// An unreadable stored value raises ValidationError.
bool backup_devido(const std::optional<std::string>& ultimo, wallclock::TimePoint agora);

/// Whether a stored `backup_ultimo` reads as the program records it: empty (none recorded) or
/// the local time to the second, without an offset.
bool backup_ultimo_legivel(std::string_view ultimo);

/// Makes an automatic backup when one is due; failures are thrown.
void _backup_se_preciso();

/// The date of the last recorded backup, or nothing when none is recorded.
std::optional<calendar::Date> ultimo_backup_data();

/// BackupStatus {ultimo, pasta_extra, erro, quantidade, recentes, pasta_local}; writes nothing.
Json backup_status();

}  // namespace server
