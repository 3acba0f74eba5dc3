// A stored password record that cannot be read whole: what it still opens, and what start-up
// does so that its owner is never locked out for good.
#include <gtest/gtest.h>

#include "acesso/login.h"
#include "acesso/password.h"
#include "acesso/status.h"
#include "common/errors.h"
#include "common/json_text.h"
#include "support/access.h"

namespace {

using testsupport::FAST_PASSWORD;
using testsupport::FAST_RECORD;
using testsupport::KNOWN_CODE;

// FAST_RECORD changed: `change` runs on its parsed form.
std::string record_with(const std::function<void(Json&)>& change) {
  Json reg = Json::parse(FAST_RECORD);
  change(reg);
  return json_text::dumps(reg, true);
}

const std::string WITHOUT_HASH = record_with([](Json& r) { r.erase("hash"); });
const std::string HASH_A_NUMBER = record_with([](Json& r) { r["hash"] = 5; });
const std::string WITHOUT_RECOVERY = record_with([](Json& r) {
  r.erase("rec_sal");
  r.erase("rec_hash");
});
const std::string NOT_JSON = "{\"sal\": ";
// The password's own hash, asking for 2^31-1 rounds: each login would derive for minutes while
// it holds the attempt lock that the recovery code needs.
const std::string ABOVE_CAP = record_with([](Json& r) { r["voltas"] = 2147483647; });

class RecordReview : public testsupport::AccessTest {
 protected:
  std::optional<acesso::Revisao> review() {
    return in_unit([](db::Connection& c) { return acesso::_revisar_registro(c); });
  }
  bool locked() {
    return in_unit([](db::Connection& c) { return acesso::exige_senha(c); });
  }
  std::string login(const Json& senha) {
    return login_in_unit(senha);
  }
  std::string recover(const Json& codigo) {
    return recover_in_unit(codigo);
  }
};

TEST(PasswordRecordReading, TellsWhichWayInAStoredRecordStillHas) {
  struct Case {
    std::string what;
    std::optional<std::string> text;
    bool presente, senha, codigo, inteiro;
  };
  const std::vector<Case> cases = {
      {"as the program writes it", FAST_RECORD, true, true, true, true},
      {"no row", std::nullopt, false, false, false, false},
      {"not JSON", NOT_JSON, false, false, false, false},
      {"an empty object", "{}", false, false, false, false},
      {"an object without the hash", WITHOUT_HASH, true, false, true, false},
      {"the hash a number", HASH_A_NUMBER, true, false, true, false},
      {"no recovery fields", WITHOUT_RECOVERY, true, true, false, false},
      {"only a number for the hash", R"({"hash": 5})", true, false, false, false},
      // _hash only ever writes lower case: this one can match nothing.
      {"the hash in capitals", record_with([](Json& r) { r["hash"] = acesso::_hash("x", "00").substr(0, 63) + "A"; }),
       true, false, true, false},
      {"the count as a text", record_with([](Json& r) { r["voltas"] = "1000"; }), true, false, true, false},
      {"a count above the cap", ABOVE_CAP, true, false, true, false},
      {"a count at the cap", record_with([](Json& r) { r["voltas"] = acesso::VOLTAS_MAX; }), true, true, true, true},
      {"the recovery salt not hexadecimal", record_with([](Json& r) { r["rec_sal"] = "zz"; }), true, true, false,
       false},
      {"a date that is not a text", record_with([](Json& r) { r["definida_em"] = 5; }), true, true, true, false},
      {"an older record without count or date", record_with([](Json& r) {
         r.erase("voltas");
         r.erase("definida_em");
       }),
       true, true, true, true},
  };
  for (const Case& c : cases) {
    const acesso::Leitura l = acesso::_leitura_do_texto(c.text);
    EXPECT_EQ(l.presente, c.presente) << c.what;
    EXPECT_EQ(l.senha, c.senha) << c.what;
    EXPECT_EQ(l.codigo, c.codigo) << c.what;
    EXPECT_EQ(l.inteiro, c.inteiro) << c.what;
  }
}

TEST_F(RecordReview, AWholeRecordOrNoneHasNothingToSay) {
  EXPECT_EQ(review(), std::nullopt);
  store_record(FAST_RECORD);
  EXPECT_EQ(review(), std::nullopt);
  EXPECT_EQ(stored_record(), FAST_RECORD);
}

// The lock a record means stays wherever a way in is left; the owner is told which way.
TEST_F(RecordReview, ARecordWithoutItsPasswordHalfKeepsTheRecoveryCode) {
  for (const std::string& record : {WITHOUT_HASH, HASH_A_NUMBER, ABOVE_CAP}) {
    SCOPED_TRACE(record);
    reset_access_state();
    store_record(record);
    const auto said = review();
    ASSERT_TRUE(said);
    EXPECT_EQ(said->aviso,
              "A senha de acesso gravada não pode ser conferida: entre com o código de recuperação e defina uma "
              "senha nova em Acesso.");
    EXPECT_EQ(said->codigo_novo, std::nullopt);
    EXPECT_EQ(stored_record(), record);
    EXPECT_TRUE(locked());
    EXPECT_THROW(login(FAST_PASSWORD), AccessDenied);  // refused at once, no derivation run
    EXPECT_NO_THROW(recover(KNOWN_CODE));
    EXPECT_FALSE(locked());
  }
}

// No code could ever open these: a new one takes the recovery half's place, and a password
// that still matches goes on matching.
TEST_F(RecordReview, ARecordWhoseRecoveryCannotMatchGetsANewCode) {
  struct Case {
    std::string record;
    bool password_works;
    std::string aviso;
  };
  const std::vector<Case> cases = {
      {WITHOUT_RECOVERY, true,
       "O código de recuperação gravado não pode ser conferido: o código novo abaixo vale no lugar dele. Guarde-o."},
      {R"({"hash": 5})", false,
       "A senha de acesso gravada não pode ser conferida, nem o código de recuperação: entre com o código novo "
       "abaixo e defina uma senha nova em Acesso."},
      {"[1]", false,
       "A senha de acesso gravada não pode ser conferida, nem o código de recuperação: entre com o código novo "
       "abaixo e defina uma senha nova em Acesso."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    reset_access_state();
    store_record(c.record);
    const auto said = review();
    ASSERT_TRUE(said);
    EXPECT_EQ(said->aviso, c.aviso);
    ASSERT_TRUE(said->codigo_novo);
    EXPECT_EQ(said->codigo_novo->size(), 19u);
    const acesso::Leitura now = acesso::_leitura_do_texto(stored_record());
    EXPECT_TRUE(now.presente && now.codigo);
    EXPECT_EQ(now.senha, c.password_works);
    EXPECT_EQ(review().has_value(), !c.password_works);  // the next start has nothing new to say
    EXPECT_TRUE(locked());
    if (c.password_works) {
      EXPECT_NO_THROW(login(FAST_PASSWORD));
    }
    EXPECT_THROW(login("outra coisa"), AccessDenied);
    EXPECT_NO_THROW(recover(*said->codigo_novo));
    EXPECT_FALSE(locked());
  }
}

TEST_F(RecordReview, ARecordThatCountsAsAbsentIsSaidToLeaveTheSystemOpen) {
  for (const std::string& record : {NOT_JSON, std::string("{}"), std::string("null")}) {
    SCOPED_TRACE(record);
    store_record(record);
    const auto said = review();
    ASSERT_TRUE(said);
    EXPECT_EQ(said->aviso,
              "O registro gravado da senha de acesso não pode ser lido e conta como ausente: o sistema abre sem "
              "senha até que uma seja definida em Acesso.");
    EXPECT_EQ(said->codigo_novo, std::nullopt);
    EXPECT_EQ(stored_record(), record);
    EXPECT_FALSE(locked());
  }
}

}  // namespace
