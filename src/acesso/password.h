#pragma once
// The optional access password. Neither the password nor its recovery code is stored: the
// settings row "acesso_senha" holds salts and PBKDF2-HMAC-SHA256 hashes, and its presence is
// what it means, everywhere in the program, that a password is set.
//
// The record, keys in this order, as ASCII JSON text:
//   {"sal": 32 hex, "hash": 64 hex, "voltas": 200000, "rec_sal": 32 hex, "rec_hash": 64 hex,
//    "definida_em": "YYYY-MM-DDTHH:MM:SS"}
//
// These functions work on the caller's connection and never commit, roll back or take a lock;
// the caller writes its audit row in the same unit of work.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/json.h"
#include "common/sqlite.h"

namespace acesso {

/// PBKDF2 iteration count of new records.
inline constexpr long VOLTAS = 200000;

/// The largest count a stored record may ask for. A login derives with it while it holds the
/// attempt lock; at INT_MAX that is minutes per attempt. A record above it opens nothing with
/// the password (the recovery code, derived with VOLTAS, still opens it).
inline constexpr long VOLTAS_MAX = 1000000;

/// The settings key of the password record.
inline constexpr std::string_view CHAVE_SENHA = "acesso_senha";

/// The password record when one counts as present: a stored value that parses as JSON and is
/// neither empty nor false-like. Its shape is not checked here; the checks below refuse a
/// record that is not a well-formed object.
std::optional<Json> _registro(db::Connection& c);

/// What a stored record can open. A half is readable when it can match something: the
/// password's with a hexadecimal `sal`, a `hash` of 64 lower-case hexadecimal digits (the only
/// form _hash gives) and a `voltas`, when present, of 1 to VOLTAS_MAX; the recovery code's with a
/// hexadecimal `rec_sal` and a `rec_hash` of that form.
struct Leitura {
  bool presente = false;  // counts as a password set (as _registro reads it)
  bool senha = false;     // the password half is readable
  bool codigo = false;    // the recovery half is readable
  /// The record as definir writes it: both halves, and `definida_em` a text when present.
  bool inteiro = false;
};

/// The reading of a record already parsed (any JSON value).
Leitura _leitura(const Json& reg);

/// The reading of the settings row's text as stored (nullopt: no row).
Leitura _leitura_do_texto(const std::optional<std::string>& texto);

/// What start-up tells the owner about a stored record that lets in less than it should.
struct Revisao {
  std::string aviso;                       // for the console and the error log
  std::optional<std::string> codigo_novo;  // a recovery code drawn now: for the console only
};

/// Start-up's review of the stored record on `c`, in the caller's unit of work. Nothing to say
/// without a row or with both halves readable. A row that does not count as present is said to
/// leave the system without a password. A present record keeps the lock, as everywhere; when
/// its recovery half is unreadable, nobody who forgets (or never had) the password could ever
/// open it, so a new recovery half is written in its place, its other members kept, and the
/// new code is returned to be shown where only the owner sees it.
std::optional<Revisao> _revisar_registro(db::Connection& c);

/// PBKDF2-HMAC-SHA256 of the UTF-8 bytes of `texto` with the salt whose hexadecimal text is
/// `sal`, 32-byte key, as 64 lower-case hex digits. Throws std::invalid_argument (naming
/// neither value) for a salt that is not hexadecimal or a count outside 1..INT_MAX.
std::string _hash(std::string_view texto, std::string_view sal, long voltas = VOLTAS);

/// Equality of two texts in time independent of where they differ.
bool _iguais(std::string_view a, std::string_view b);

/// Whether `senha` matches the record (its "voltas", or VOLTAS when the member is missing).
/// A record that is not a well-formed object never matches.
bool _confere(const Json& reg, std::string_view senha);

/// The rules of a new password: text of 6 to 128 code points, no white space at either end.
/// Raises ValidationError otherwise.
void _validar_nova(const Json& senha);

/// Sets or changes the password. With a record present, `senha_atual` must match it (null or
/// any empty/false value is checked as the empty text; any other non-text value never
/// matches): AccessDenied "Senha atual incorreta." before the new password's rules are looked
/// at. Writes a new record with new salts, ends every session and opens one.
/// Returns (recovery code "XXXX-XXXX-XXXX-XXXX", new session id).
std::pair<std::string, std::string> definir(db::Connection& c, const Json& senha, const Json& senha_atual = nullptr);

/// The record-writing half of definir: the same checks and the new record on `c`, sessions
/// untouched; returns the recovery code. A caller whose unit of work may still fail after this
/// (its audit row, its commit) replaces the sessions with _renovar_sessoes() only once it has
/// committed, so that a change that did not happen logs nobody out.
std::string _gravar_nova(db::Connection& c, const Json& senha, const Json& senha_atual = nullptr);

/// Removes the password after checking `senha_atual` as definir does (no record: nothing to
/// do, no error). Sessions are left as they are.
void remover(db::Connection& c, const Json& senha_atual = nullptr);

}  // namespace acesso
