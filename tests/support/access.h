#pragma once
// A ready database with the access module's in-memory state (sessions, lock-out) cleared, and
// helpers that run an access call in its own unit of work, as the HTTP routes do.
#include "acesso/login.h"
#include "acesso/sessions.h"
#include "store/data_access.h"
#include "support/database.h"

namespace testsupport {

// Password records computed outside this program (Python's hashlib.pbkdf2_hmac), all with the
// recovery code KNOWN_CODE at 200000 iterations and the salt ffeedd...00.
inline const std::string KNOWN_CODE = "ABCD-0123-4567-89EF";

inline std::string known_record(const std::string& sal, const std::string& hash, int voltas) {
  return R"({"sal": ")" + sal + R"(", "hash": ")" + hash + R"(", "voltas": )" + std::to_string(voltas) +
         R"(, "rec_sal": "ffeeddccbbaa99887766554433221100", )"
         R"("rec_hash": "17851a98c7f6e1fd050faae55e4e9734455dc0f169ef2c454074fa66a9f89bfb", )"
         R"("definida_em": "2024-01-02T03:04:05"})";
}

/// "Açaí-2024 ü" at 200000 iterations: non-ASCII text hashed as UTF-8.
inline const std::string KNOWN_PASSWORD = "Açaí-2024 ü";
inline const std::string KNOWN_RECORD = known_record(
    "00112233445566778899aabbccddeeff", "ed1d0ce64a0dbce7b24f8d80c07ed465cbc53519c8c6147a15d752ab4b2ffcb1", 200000);

/// "Outra senha" at 1000 iterations, so that runs of failed logins stay quick.
inline const std::string FAST_PASSWORD = "Outra senha";
inline const std::string FAST_RECORD = known_record(
    "0f0e0d0c0b0a09080706050403020100", "fb246fb6865811c138092f3ec4857bc519c6bc840098fc18f7155363dbdcab11", 1000);

class AccessTest : public DatabaseTest {
 protected:
  void SetUp() override {
    ready();
    reset_access_state();
  }
  void TearDown() override { reset_access_state(); }

  static void reset_access_state() {
    acesso::SESSOES.esvaziar();
    std::lock_guard<std::mutex> g(acesso::_TRAVA);
    acesso::_FALHAS = {};
  }

  /// Runs `fn(c)` in a write unit of work that commits when it returns.
  template <class Fn>
  decltype(auto) in_unit(Fn&& fn) {
    return server::writing(std::forward<Fn>(fn));
  }

  /// A login as its route makes it: a read unit of work, without the write lock.
  static std::string login_in_unit(const Json& senha) {
    return server::database([&](db::Connection& c) { return acesso::entrar(c, senha); });
  }

  /// A recovery as its route makes it: the attempt lock, then a write unit of work.
  static std::string recover_in_unit(const Json& codigo) {
    const auto attempt = acesso::tentativa();
    return server::writing([&](db::Connection& c) { return acesso::recuperar(attempt, c, codigo); });
  }

  /// Writes the settings row of the password record as given (records computed elsewhere).
  void store_record(const std::string& text) {
    in_unit([&](db::Connection& c) { server::_set_setting(c, "acesso_senha", text); });
  }

  /// The stored text of the password record, if any.
  std::optional<std::string> stored_record() {
    return in_unit([](db::Connection& c) { return server::_setting(c, "acesso_senha"); });
  }
};

/// The message of the exception of type E that `fn` throws (a test failure when it throws none).
template <class E, class Fn>
std::string message_of(Fn&& fn) {
  try {
    fn();
  } catch (const E& e) {
    return e.what();
  }
  ADD_FAILURE() << "no exception was thrown";
  return "";
}

}  // namespace testsupport
