/*
 * Keeps the ids of live sessions in one mutex-guarded map and links them to browsers through a
 * cookie. A new id is drawn and entered in the table, then wrapped in a Set-Cookie value. On later
 * requests the id is cut out of the Cookie header and looked up, or removed to end that session.
 * The creation time is stored beside the id but plays no part in deciding whether a session is
 * valid.
 */
#include "acesso/sessions.h"

#include "common/clock.h"
#include "common/random.h"

namespace acesso {

TabelaSessoes SESSOES;

void TabelaSessoes::inserir(const std::string& id, const std::string& criada_em) {
  std::lock_guard<std::mutex> g(guarda_);
  sessoes_[id] = criada_em;
}

bool TabelaSessoes::contem(std::string_view id) const {
  std::lock_guard<std::mutex> g(guarda_);
  return sessoes_.find(id) != sessoes_.end();
}

void TabelaSessoes::remover(std::string_view id) {
  std::lock_guard<std::mutex> g(guarda_);
  auto it = sessoes_.find(id);
  if (it != sessoes_.end()) sessoes_.erase(it);
}

void TabelaSessoes::esvaziar() {
  std::lock_guard<std::mutex> g(guarda_);
  sessoes_.clear();
}

std::size_t TabelaSessoes::tamanho() const {
  std::lock_guard<std::mutex> g(guarda_);
  return sessoes_.size();
}

std::string _nova_sessao() {
  std::string id = secure_random::token_urlsafe(32);
  SESSOES.inserir(id, wallclock::iso_local(wallclock::now()));
  return id;
}

std::string _renovar_sessoes() {
  // Emptying has to come first: in the other order the new id would be wiped along with the old
  // ones.
  SESSOES.esvaziar();
  return _nova_sessao();
}

std::string cookie_de(std::string_view sid) {
  return std::string(COOKIE) + "=" + std::string(sid) + "; HttpOnly; SameSite=Strict; Path=/";
}

// Name and Path match those of cookie_de, because a browser replaces a cookie only when they
// agree; Max-Age=0 then expires it at once.
std::string cookie_apagar() { return std::string(COOKIE) + "=; HttpOnly; SameSite=Strict; Path=/; Max-Age=0"; }

namespace {

bool id_char(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
}

constexpr std::size_t ID_MINIMO = 20;

}  // namespace

// Scanned by hand rather than with the regex wrapper: the header is raw bytes from the browser
// and need not be UTF-8, and the pattern is plain ASCII.
std::optional<std::string> _sessao_do_cookie(std::optional<std::string_view> cookie_header) {
  std::string_view header = cookie_header.value_or(std::string_view{});
  const std::string prefixo = std::string(COOKIE) + "=";
  // A run that is too short does not end the search: in "kavu_sessao=abc; kavu_sessao=" followed
  // by 43 id characters, the first hit yields 3 and is passed over, and the second is returned.
  for (std::size_t at = header.find(prefixo); at != std::string_view::npos; at = header.find(prefixo, at + 1)) {
    std::size_t inicio = at + prefixo.size();
    std::size_t fim = inicio;
    while (fim < header.size() && id_char(header[fim])) ++fim;
    if (fim - inicio >= ID_MINIMO) return std::string(header.substr(inicio, fim - inicio));
  }
  return std::nullopt;
}

bool sessao_valida(std::optional<std::string_view> cookie_header) {
  auto id = _sessao_do_cookie(cookie_header);
  return id && SESSOES.contem(*id);
}

void bloquear(std::optional<std::string_view> cookie_header) {
  if (auto id = _sessao_do_cookie(cookie_header)) SESSOES.remover(*id);
}

}  // namespace acesso
