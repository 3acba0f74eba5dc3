/*
 * Creates, checks, repairs and deletes the stored password record, a JSON object with two
 * independent halves: a salt and hash for the password, and another pair for the recovery code.
 * _leitura decides which halves are usable, and _confere and the start-up review consult it first,
 * so a damaged record fails to match instead of breaking a member access. Setting a password
 * checks the current one, then the new one's rules, and only then draws salts and a code and
 * writes the row on the caller's connection.
 */
#include "acesso/password.h"

#include <algorithm>
#include <climits>
#include <stdexcept>


#include "acesso/sessions.h"
#include "acesso/settings.h"
#include "common/clock.h"
#include "common/errors.h"
#include "common/random.h"
#include "common/text.h"
#include "platform/crypto.h"
#include "store/data_access.h"

namespace acesso {

namespace {

// The text a current-password check compares: empty or false-like values count as the empty
// text; any other value that is not text can never be the password.
std::optional<std::string> atual_como_texto(const Json& senha_atual) {
  if (senha_atual.is_string()) return senha_atual.get<std::string>();
  if (!json_util::truthy(senha_atual)) return std::string();
  // The JSON number 123456 ends here and is refused even when the password is the text "123456".
  return std::nullopt;
}

void exigir_senha_atual(const std::optional<Json>& reg, const Json& senha_atual) {
  // Without a record there is nothing to prove, so a first password can be set whatever was sent
  // as the current one.
  if (!reg) return;
  auto texto = atual_como_texto(senha_atual);
  if (!texto || !_confere(*reg, *texto)) throw AccessDenied("Senha atual incorreta.");
}

std::string codigo_de_recuperacao() {
  std::string codigo;
  for (int grupo = 0; grupo < 4; ++grupo) {
    if (grupo) codigo += '-';
    // Two random bytes give four digits, so the four groups carry 64 random bits. Upper case
    // matters because login upper-cases the typed code before hashing it.
    codigo += unicode::upper(secure_random::hex(2));
  }
  return codigo;
}

// Login keeps only the hexadecimal digits of a typed code, so the stored hash must cover the 16
// digits alone; with the hyphens in it, no code would match.
std::string sem_hifens(std::string codigo) {
  std::erase(codigo, '-');
  return codigo;
}

bool texto_hexadecimal(const Json& v) {
  return v.is_string() && secure_random::from_hex(v.get_ref<const std::string&>()).has_value();
}

// A digest as _hash writes it: any other text can never equal one.
bool resumo(const Json& v) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char ch) {
           return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f');
         });
}

// The record's iteration count: VOLTAS when the member is missing, nullopt when it is unusable.
std::optional<long> voltas_de(const Json& reg) {
  if (!json_util::has(reg, "voltas")) return VOLTAS;
  auto v = json_util::as_int64(reg["voltas"]);
  // The range check also keeps the cast below lossless where long has 32 bits.
  if (!v || *v < 1 || *v > VOLTAS_MAX) return std::nullopt;
  return static_cast<long>(*v);
}

}  // namespace

Leitura _leitura(const Json& reg) {
  Leitura out;
  out.presente = json_util::truthy(reg);
  // A value such as 5 is present but no object: it keeps the lock with both halves unreadable.
  if (!out.presente || !reg.is_object()) return out;
  out.senha = texto_hexadecimal(json_util::get(reg, "sal")) && resumo(json_util::get(reg, "hash")) && voltas_de(reg);
  out.codigo = texto_hexadecimal(json_util::get(reg, "rec_sal")) && resumo(json_util::get(reg, "rec_hash"));
  out.inteiro = out.senha && out.codigo && (!json_util::has(reg, "definida_em") || reg["definida_em"].is_string());
  return out;
}

Leitura _leitura_do_texto(const std::optional<std::string>& texto) {
  if (!texto) return {};
  const auto reg = json_util::parse(*texto);
  return reg ? _leitura(*reg) : Leitura{};
}

std::optional<Revisao> _revisar_registro(db::Connection& c) {
  const auto texto = server::_setting(c, CHAVE_SENHA);
  if (!texto) return std::nullopt;
  const auto reg = json_util::parse(*texto);
  const Leitura leitura = reg ? _leitura(*reg) : Leitura{};
  // Covers text that does not parse as well as parsed values that count as empty.
  if (!leitura.presente)
    return Revisao{"O registro gravado da senha de acesso não pode ser lido e conta como ausente: o sistema abre "
                   "sem senha até que uma seja definida em Acesso.",
                   std::nullopt};
  // A readable recovery half is a way in, so the record is left untouched and at most a warning is
  // returned.
  if (leitura.codigo) {
    if (leitura.senha) return std::nullopt;
    return Revisao{"A senha de acesso gravada não pode ser conferida: entre com o código de recuperação e defina "
                   "uma senha nova em Acesso.",
                   std::nullopt};
  }
  // The password half stays as it is: whoever knows a password it still takes keeps using it.
  Json novo = reg->is_object() ? *reg : Json::object();
  std::string codigo = codigo_de_recuperacao();
  std::string rec_sal = secure_random::hex(16);
  // Only the two recovery members are replaced, so an intact password half goes on matching. A
  // record that was no object ends up with these two members alone.
  novo["rec_sal"] = rec_sal;
  novo["rec_hash"] = _hash(sem_hifens(codigo), rec_sal);
  _gravar(c, CHAVE_SENHA, novo);
  return Revisao{leitura.senha ? "O código de recuperação gravado não pode ser conferido: o código novo abaixo vale "
                                 "no lugar dele. Guarde-o."
                               : "A senha de acesso gravada não pode ser conferida, nem o código de recuperação: "
                                 "entre com o código novo abaixo e defina uma senha nova em Acesso.",
                 std::move(codigo)};
}

std::optional<Json> _registro(db::Connection& c) {
  auto reg = _ler(c, CHAVE_SENHA);
  if (!reg || !json_util::truthy(*reg)) return std::nullopt;
  return reg;
}

std::string _hash(std::string_view texto, std::string_view sal, long voltas) {
  auto salt = secure_random::from_hex(sal);
  if (!salt) throw std::invalid_argument("salt is not hexadecimal");
  if (voltas < 1 || voltas > INT_MAX) throw std::invalid_argument("iteration count out of range");
  if (texto.size() > static_cast<std::size_t>(INT_MAX)) throw std::invalid_argument("text too long to hash");
  return secure_random::to_hex(platform::pbkdf2_sha256(texto, *salt, static_cast<std::uint32_t>(voltas), 32));
}

bool _iguais(std::string_view a, std::string_view b) {
  return platform::equal_secret(a, b);
}

bool _confere(const Json& reg, std::string_view senha) {
  // This check must come first: it ensures that the salt and hash are text and that voltas_de
  // holds a value, which the next lines use without testing.
  if (!_leitura(reg).senha) return false;
  return _iguais(_hash(senha, reg["sal"].get_ref<const std::string&>(), *voltas_de(reg)),
                 reg["hash"].get_ref<const std::string&>());
}

void _validar_nova(const Json& senha) {
  if (!senha.is_string()) throw ValidationError("A senha precisa ter de 6 a 128 caracteres.");
  const std::string& s = senha.get_ref<const std::string&>();
  // Counts code points, not bytes: "ação12" has six and passes the minimum, though it takes eight
  // bytes in UTF-8.
  std::size_t n = unicode::length(s);
  if (n < 6 || n > 128) throw ValidationError("A senha precisa ter de 6 a 128 caracteres.");
  if (unicode::trim(s) != s) throw ValidationError("A senha não pode começar nem terminar com espaço.");
}

std::pair<std::string, std::string> definir(db::Connection& c, const Json& senha, const Json& senha_atual) {
  // Runs before the sessions are renewed, so a refused password throws here and logs nobody out.
  std::string codigo = _gravar_nova(c, senha, senha_atual);
  return {codigo, _renovar_sessoes()};
}

std::string _gravar_nova(db::Connection& c, const Json& senha, const Json& senha_atual) {
  exigir_senha_atual(_registro(c), senha_atual);
  _validar_nova(senha);
  std::string sal = secure_random::hex(16);
  std::string codigo = codigo_de_recuperacao();
  std::string rec_sal = secure_random::hex(16);
  Json reg = Json::object();
  reg["sal"] = sal;
  reg["hash"] = _hash(senha.get_ref<const std::string&>(), sal);
  // This count governs the password half only. Recovery codes are derived with the VOLTAS constant
  // itself, so changing the constant would stop stored codes from matching.
  reg["voltas"] = VOLTAS;
  reg["rec_sal"] = rec_sal;
  reg["rec_hash"] = _hash(sem_hifens(codigo), rec_sal);
  reg["definida_em"] = wallclock::iso_local(wallclock::now());
  _gravar(c, CHAVE_SENHA, reg);
  return codigo;
}

void remover(db::Connection& c, const Json& senha_atual) {
  exigir_senha_atual(_registro(c), senha_atual);
  // Deleting the record takes the recovery code with it, as both halves share one row.
  _gravar(c, CHAVE_SENHA, std::nullopt);
}

}  // namespace acesso
