#include "acesso/login.h"

#include <stdexcept>

#include "acesso/password.h"
#include "acesso/sessions.h"
#include "acesso/settings.h"
#include "common/errors.h"

namespace acesso {

Falhas _FALHAS;
std::mutex _TRAVA;

void _checar_trava() {
  if (!_FALHAS.ate) return;
  auto agora = wallclock::now();
  if (!(agora < *_FALHAS.ate)) return;
  // Whole seconds rounded up: 60 when the lock-out has just begun, 1 in its last second, and
  // never 61, even on a clock that has not moved since the lock-out began.
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(*_FALHAS.ate - agora).count();
  auto restantes = (micros + 999999) / 1000000;
  throw AccessDenied("Muitas tentativas erradas. Aguarde " + std::to_string(restantes) + " segundos.");
}

void _falhou() {
  _FALHAS.n += 1;
  if (_FALHAS.n >= FALHAS_MAXIMO) {
    _FALHAS.ate = wallclock::now() + TRAVA_DURACAO;
    _FALHAS.n = 0;
  }
}

std::string entrar(db::Connection& c, const Json& senha) {
  std::lock_guard<std::mutex> trava(_TRAVA);
  _checar_trava();
  auto reg = _registro(c);
  if (!reg) return _nova_sessao();
  if (!senha.is_string() || !_confere(*reg, senha.get_ref<const std::string&>())) {
    _falhou();
    throw AccessDenied("Senha incorreta.");
  }
  _FALHAS.n = 0;
  return _nova_sessao();
}

namespace {

// The code as typed, reduced to its hexadecimal digits in upper case; nullopt for a value that
// cannot be a code at all.
std::optional<std::string> codigo_normalizado(const Json& codigo) {
  if (!codigo.is_string()) {
    if (json_util::truthy(codigo)) return std::nullopt;
    return std::string();
  }
  std::string out;
  for (char ch : codigo.get_ref<const std::string&>()) {
    if (ch >= '0' && ch <= '9') out.push_back(ch);
    else if (ch >= 'A' && ch <= 'F') out.push_back(ch);
    else if (ch >= 'a' && ch <= 'f') out.push_back(static_cast<char>(ch - 'a' + 'A'));
  }
  return out;
}

bool confere_codigo(const Json& reg, const std::optional<std::string>& codigo) {
  if (!codigo || !_leitura(reg).codigo) return false;
  return _iguais(_hash(*codigo, reg["rec_sal"].get_ref<const std::string&>(), VOLTAS),
                 reg["rec_hash"].get_ref<const std::string&>());
}

}  // namespace

std::unique_lock<std::mutex> tentativa() { return std::unique_lock<std::mutex>(_TRAVA); }

std::string recuperar(const std::unique_lock<std::mutex>& attempt, db::Connection& c, const Json& codigo) {
  _remover_por_codigo(attempt, c, codigo);
  return _renovar_sessoes();
}

void _remover_por_codigo(const std::unique_lock<std::mutex>& attempt, db::Connection& c, const Json& codigo) {
  // The caller's attempt lock, taken before its write unit of work began.
  if (attempt.mutex() != &_TRAVA || !attempt.owns_lock()) throw std::logic_error("recovery without the attempt lock");
  _checar_trava();
  auto reg = _registro(c);
  if (!reg) throw ValidationError("Não há senha definida.");
  if (!confere_codigo(*reg, codigo_normalizado(codigo))) {
    _falhou();
    throw AccessDenied("Código de recuperação incorreto.");
  }
  _gravar(c, CHAVE_SENHA, std::nullopt);
}

}  // namespace acesso
