#pragma once
// Obtaining a session with the password (entrar) or with the recovery code (recuperar), and the
// lock-out they share: five failed attempts of either kind refuse every attempt for 60 s.
#include <mutex>
#include <optional>
#include <string>

#include "common/clock.h"
#include "common/json.h"
#include "common/sqlite.h"

namespace acesso {

/// The process-wide lock-out state, in memory only; read and written only under _TRAVA.
struct Falhas {
  int n = 0;                                  // failures since the last reset, 0..4 between attempts
  std::optional<wallclock::TimePoint> ate;    // attempts are refused until this time
};
extern Falhas _FALHAS;

/// Serialises whole login and recovery attempts (not re-entrant).
extern std::mutex _TRAVA;

inline constexpr int FALHAS_MAXIMO = 5;
inline constexpr std::chrono::seconds TRAVA_DURACAO{60};

/// During a lock-out raises AccessDenied "Muitas tentativas erradas. Aguarde N segundos."
/// (N: the seconds left rounded up, 60 down to 1). Call with _TRAVA held.
void _checar_trava();

/// Counts one failure; the fifth starts a lock-out and resets the count. Call with _TRAVA held.
void _falhou();

/// Logs in: returns a new session id. Without a password any `senha` opens a session. A
/// `senha` that is not text, or is wrong, counts a failure and raises AccessDenied
/// "Senha incorreta."; a success resets the count. Writes nothing to the database.
std::string entrar(db::Connection& c, const Json& senha);

/// Takes _TRAVA for one whole attempt. Lock order: this lock first, then server::MUTEX (the
/// write unit of work of a recovery), never the reverse; a login takes this lock alone.
[[nodiscard]] std::unique_lock<std::mutex> tentativa();

/// Logs in with the recovery code, which removes the password (deleted on `c`, the connection
/// of a write unit of work opened while `attempt` holds _TRAVA), ends every session and opens
/// one; returns its id. The code is compared on its hexadecimal digits only, upper-cased.
/// Without a password: ValidationError "Não há senha definida.". A wrong code, or one that is
/// not text, counts a failure and raises AccessDenied "Código de recuperação incorreto.". A
/// success does not reset the count.
std::string recuperar(const std::unique_lock<std::mutex>& attempt, db::Connection& c, const Json& codigo);

/// The record-removing half of recuperar: the same lock-out, checks and deletion on `c`,
/// sessions untouched (the caller renews them with _renovar_sessoes() once it has committed).
void _remover_por_codigo(const std::unique_lock<std::mutex>& attempt, db::Connection& c, const Json& codigo);

}  // namespace acesso
