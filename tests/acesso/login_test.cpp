/*
 * Checks the two ways to open a session, password and recovery code, and the lock-out they share.
 * Failures of both kinds add to one count in acesso::_FALHAS; the fifth starts a 60 second wait in
 * which even correct values are refused. Time is the fixture's clock, moved by hand, so the waits
 * cost nothing. The stored record decides the rest: one that is malformed refuses both ways in,
 * while one that counts as absent lets any login through.
 */
#include <gtest/gtest.h>

#include "acesso/login.h"
#include "acesso/password.h"
#include "acesso/sessions.h"
#include "acesso/status.h"
#include "common/errors.h"
#include "support/access.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testsupport::message_of;

const std::string& RECORD = testsupport::FAST_RECORD;
const std::string& PASSWORD = testsupport::FAST_PASSWORD;
const std::string& CODE = testsupport::KNOWN_CODE;
const std::string WRONG_PASSWORD = "Senha incorreta.";
const std::string WRONG_CODE = "Código de recuperação incorreto.";

std::string lockout(int seconds_left) {
  return "Muitas tentativas erradas. Aguarde " + std::to_string(seconds_left) + " segundos.";
}

class Login : public testsupport::AccessTest {
 protected:
  void SetUp() override {
    AccessTest::SetUp();
    // Each test starts with a password already defined; those that need another state replace or
    // remove this record.
    store_record(RECORD);
  }
  std::string login(const Json& senha) {
    return login_in_unit(senha);
  }
  std::string recover(const Json& codigo) {
    return recover_in_unit(codigo);
  }
  std::string refused_login(const Json& senha) {
    return message_of<AccessDenied>([&] { login(senha); });
  }
  std::string refused_recovery(const Json& codigo) {
    return message_of<AccessDenied>([&] { recover(codigo); });
  }
  int failures() {
    // The count is read under its lock, and the guard ends with the return, so no test holds the
    // lock while it makes an attempt.
    std::lock_guard<std::mutex> g(acesso::_TRAVA);
    return acesso::_FALHAS.n;
  }
};

TEST_F(Login, FifthFailureIsStillAWrongPasswordThenTheLockOutCountsDown) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(refused_login("errada"), WRONG_PASSWORD) << i;
  // Starting the lock-out sets the count back to zero. The wait itself is kept apart from it, in
  // _FALHAS.ate.
  EXPECT_EQ(failures(), 0);
  struct Step {
    milliseconds elapsed;
    int seconds_left;
  };
  // The clock has not moved since the fifth failure, so this is the moment the lock-out began.
  // Each step is set from here and does not add to the one before.
  auto start = clock.at;
  // The time left is rounded up to whole seconds: after 1500 ms, 58.5 s remain and the message
  // says 59; after 59999 ms, 1 ms remains and it says 1. A refusal therefore never announces 0
  // seconds.
  for (Step s : {Step{milliseconds(0), 60}, Step{milliseconds(1), 60}, Step{milliseconds(1500), 59},
                 Step{milliseconds(30000), 30}, Step{milliseconds(58999), 2}, Step{milliseconds(59000), 1},
                 Step{milliseconds(59999), 1}}) {
    clock.at = start + s.elapsed;
    EXPECT_EQ(refused_login(PASSWORD), lockout(s.seconds_left)) << s.elapsed.count();
    EXPECT_EQ(refused_recovery(CODE), lockout(s.seconds_left)) << s.elapsed.count();
  }
  EXPECT_EQ(failures(), 0);  // refused attempts are not counted
  EXPECT_TRUE(stored_record());
  // The end is exclusive: at exactly 60 seconds the right password works again.
  clock.at = start + seconds(60);
  EXPECT_TRUE(acesso::SESSOES.contem(login(PASSWORD)));
}

TEST_F(Login, AfterALockOutFiveNewFailuresAreNeeded) {
  for (int i = 0; i < 5; ++i) refused_login("errada");
  clock.advance(seconds(61));
  // Four failures followed by a success show that counting began again from zero. Had the earlier
  // five been kept, the lock-out would have returned at once.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(refused_login("errada"), WRONG_PASSWORD);
  EXPECT_NO_THROW(login(PASSWORD));
}

TEST_F(Login, ASuccessResetsTheCountAndEndsNoSession) {
  for (int i = 0; i < 4; ++i) refused_login("errada");
  std::string first = login(PASSWORD);
  EXPECT_EQ(failures(), 0);
  // Without the reset, the first of these would be the fifth failure and the second would already
  // get the lock-out message.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(refused_login("errada"), WRONG_PASSWORD);
  std::string second = login(PASSWORD);
  EXPECT_NE(first, second);
  EXPECT_TRUE(acesso::SESSOES.contem(first));
  EXPECT_TRUE(acesso::SESSOES.contem(second));
}

TEST_F(Login, PasswordsAndRecoveryCodesShareOneCount) {
  refused_login("errada");
  EXPECT_EQ(refused_recovery("0000-0000-0000-0000"), WRONG_CODE);
  refused_login("errada");
  // Text that does not even look like a code still costs an attempt. It is the fourth of the five:
  // three passwords and two codes in all.
  EXPECT_EQ(refused_recovery("nada"), WRONG_CODE);
  EXPECT_EQ(refused_login("errada"), WRONG_PASSWORD);
  EXPECT_EQ(refused_login(PASSWORD), lockout(60));
  EXPECT_EQ(refused_recovery(CODE), lockout(60));
}

TEST_F(Login, ValuesThatAreNotTextAreOrdinaryCountedFailures) {
  // Two of these wrap the correct password in an array or an object, which must not be unpacked
  // and accepted.
  for (const Json& senha : {Json(nullptr), Json(42), Json::array({PASSWORD}), Json::object({{"senha", PASSWORD}}),
                            Json(true)}) {
    SCOPED_TRACE(senha.dump());
    // Cleared for each value; otherwise the failures would add up over the loop and the count
    // would not be 1.
    reset_access_state();
    EXPECT_EQ(refused_login(senha), WRONG_PASSWORD);
    EXPECT_EQ(failures(), 1);
  }
  for (const Json& codigo : {Json(1234), Json::array({CODE}), Json::object({{"c", CODE}}), Json(true), Json(nullptr)}) {
    SCOPED_TRACE(codigo.dump());
    reset_access_state();
    EXPECT_EQ(refused_recovery(codigo), WRONG_CODE);
    EXPECT_EQ(failures(), 1);
  }
  // A successful recovery deletes the record, so its presence confirms that no value above was
  // taken for the code.
  EXPECT_TRUE(stored_record());
}

TEST_F(Login, RecoveryRemovesThePasswordAndLeavesOnlyTheCallersSession) {
  std::string other = login(PASSWORD);
  // Four failures stay one below the limit, so the recovery that follows is still allowed.
  for (int i = 0; i < 4; ++i) refused_recovery("FFFF-FFFF-FFFF-FFFF");
  std::string mine = recover(CODE);
  EXPECT_FALSE(stored_record());
  EXPECT_FALSE(acesso::SESSOES.contem(other));
  EXPECT_TRUE(acesso::SESSOES.contem(mine));
  EXPECT_EQ(acesso::SESSOES.tamanho(), 1u);
  EXPECT_EQ(failures(), 4);  // a recovery does not reset the count
  in_unit([](db::Connection& c) { acesso::definir(c, "nova senha", nullptr); });
  // The four failures from before the recovery still count, which makes this the fifth. The next
  // attempt is locked out even with the new password.
  EXPECT_EQ(refused_login("errada"), WRONG_PASSWORD);
  EXPECT_EQ(refused_login("nova senha"), lockout(60));
}

TEST_F(Login, WithoutAPasswordAnyLoginOpensASessionAndRecoveryIsRefused) {
  in_unit([](db::Connection& c) { acesso::remover(c, PASSWORD); });
  for (const Json& senha : {Json(nullptr), Json(""), Json(5), Json("qualquer")})
    EXPECT_TRUE(acesso::SESSOES.contem(login(senha)));
  // With no password there is nothing to recover: this is a ValidationError, not a refused
  // attempt, and it leaves the count alone.
  EXPECT_EQ(message_of<ValidationError>([&] { recover(CODE); }), "Não há senha definida.");
  EXPECT_EQ(failures(), 0);
  // Sets the wait directly. The lock-out is checked before the record, so it holds even where no
  // password is needed.
  acesso::_FALHAS.ate = clock.at + seconds(10);
  EXPECT_EQ(refused_login("qualquer"), lockout(10));
  EXPECT_EQ(refused_recovery(CODE), lockout(10));
}

TEST_F(Login, MalformedRecordsLetNothingThrough) {
  // In order: JSON that is not an object, an object without the fields, salts that are not
  // hexadecimal, and an iteration count that is text or zero. _hash throws on such salts and on
  // zero, so login has to turn that into an ordinary refusal.
  const std::vector<std::string> records = {
      "[1]", "\"texto\"", "42", R"({"x": 1})",
      R"({"sal": "zz", "hash": "00", "rec_sal": "zz", "rec_hash": "00"})",
      R"({"sal": "0f0e0d0c0b0a09080706050403020100", "hash": "fb246fb6865811c138092f3ec4857bc519c6bc840098fc18f7155363dbdcab11", "voltas": "1000"})",
      R"({"sal": "0f0e0d0c0b0a09080706050403020100", "hash": "fb246fb6865811c138092f3ec4857bc519c6bc840098fc18f7155363dbdcab11", "voltas": 0})"};
  for (const std::string& record : records) {
    SCOPED_TRACE(record);
    reset_access_state();
    store_record(record);
    // These records still count as a password being set; damage must not open the system.
    EXPECT_TRUE(in_unit([](db::Connection& c) { return acesso::exige_senha(c); }));
    EXPECT_EQ(refused_login(PASSWORD), WRONG_PASSWORD);
    EXPECT_EQ(refused_recovery(CODE), WRONG_CODE);
    EXPECT_EQ(stored_record(), record);
  }
}

TEST_F(Login, RecordsThatCountAsAbsentNeedNoPassword) {
  // Empty or zero-like JSON values and text that does not parse all count as no password. Compare
  // "[1]" and 42 in the test above, which do lock.
  for (const char* record : {"{}", "[]", "false", "0", "\"\"", "null", "não é json"}) {
    SCOPED_TRACE(record);
    store_record(record);
    EXPECT_FALSE(in_unit([](db::Connection& c) { return acesso::exige_senha(c); }));
    EXPECT_NO_THROW(login("qualquer"));
    EXPECT_EQ(message_of<ValidationError>([&] { recover(CODE); }), "Não há senha definida.");
  }
}

}  // namespace
