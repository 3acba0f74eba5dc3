#pragma once
// Browser sessions: the in-memory table of live session ids and the cookie that carries one.
// Nothing here is stored: a restart of the program ends every session.
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace acesso {

/// Session id → creation time (local, to the second). Every single call is atomic; no caller
/// needs two of them together. Ids never expire and the table has no size limit.
class TabelaSessoes {
 public:
  void inserir(const std::string& id, const std::string& criada_em);
  bool contem(std::string_view id) const;
  void remover(std::string_view id);
  void esvaziar();
  std::size_t tamanho() const;

 private:
  mutable std::mutex guarda_;
  std::map<std::string, std::string, std::less<>> sessoes_;
};

/// The process-wide session table.
extern TabelaSessoes SESSOES;

/// Opens a session: 32 secure random bytes as URL-safe Base64 without padding (43 characters),
/// entered with the current local time; returns the id.
std::string _nova_sessao();

/// Ends every session and opens one; returns its id.
std::string _renovar_sessoes();

/// The name of the session cookie.
inline constexpr std::string_view COOKIE = "kavu_sessao";

/// Set-Cookie value that gives the browser session `sid` (no expiry: kept until the browser closes).
std::string cookie_de(std::string_view sid);

/// Set-Cookie value that makes the browser drop the session cookie.
std::string cookie_apagar();

/// The session id named by a Cookie header (nullopt for an absent header): the run of URL-safe
/// Base64 characters after the first "kavu_sessao=" that is followed by at least 20 of them.
std::optional<std::string> _sessao_do_cookie(std::optional<std::string_view> cookie_header);

/// Whether the Cookie header names a live session. Never throws for a malformed header.
bool sessao_valida(std::optional<std::string_view> cookie_header);

/// Ends the session that the Cookie header names, if any; other sessions stay valid.
void bloquear(std::optional<std::string_view> cookie_header);

}  // namespace acesso
