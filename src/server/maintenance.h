#pragma once
// The hourly maintenance: the backup check and the automatic sending of pending errors.
#include <chrono>

namespace server {

/// The pause before every cycle of the maintenance loop.
inline constexpr std::chrono::seconds PAUSA_MANUTENCAO{3600};

/// Runs _backup_se_preciso(); any failure is written to the error log under the place
/// "backup_automatico", and a failure of that writing is ignored. Never throws.
void verificar_backup();

/// One cycle: verificar_backup(), then, when automatic error sending is on and the error log has
/// pending records, enviar_erros(). Failures of the sending are ignored: the records stay
/// pending for the next cycle. Never throws.
void ciclo_de_manutencao();

/// Forever: sleeps PAUSA_MANUTENCAO, then runs ciclo_de_manutencao(). Never returns; start-up
/// runs it on a detached thread of its own.
[[noreturn]] void _envio_automatico_de_erros();

}  // namespace server
