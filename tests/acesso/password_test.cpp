/*
 * Checks how an access password is set, changed, removed and recovered, and the exact text of the
 * record that stores it. definir() returns a new recovery code and a new session id; once a record
 * exists it demands the current password before it looks at the new one. The tests run each
 * operation in a unit of work, then inspect the record, the open sessions and, for refusals, a
 * dump of the database that must be unchanged. Some start from ready-made records instead, to show
 * that a record can be verified without having been written here.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "acesso/login.h"
#include "acesso/password.h"
#include "acesso/sessions.h"
#include "common/errors.h"
#include "common/regex.h"
#include "support/access.h"

namespace {

using testsupport::message_of;

using testsupport::FAST_PASSWORD;
using testsupport::FAST_RECORD;
using testsupport::KNOWN_CODE;
using testsupport::KNOWN_PASSWORD;
using testsupport::KNOWN_RECORD;

// No record is stored at the start, so the first set() in a test needs no current password.
class Password : public testsupport::AccessTest {
 protected:
  // Returns the recovery code first and the session id second. The null default for `atual` is
  // accepted only while no password is stored.
  std::pair<std::string, std::string> set(const Json& senha, const Json& atual = nullptr) {
    return in_unit([&](db::Connection& c) { return acesso::definir(c, senha, atual); });
  }
  void remove(const Json& atual) {
    in_unit([&](db::Connection& c) { acesso::remover(c, atual); });
  }
  std::string login(const Json& senha) {
    return login_in_unit(senha);
  }
  std::string recover(const Json& codigo) {
    return recover_in_unit(codigo);
  }
};

TEST(PasswordHash, MatchesThePublishedPbkdf2Sha256Vector) {
  // RFC 7914, section 11: P = "passwd", S = "salt", c = 1 (first 32 bytes of the key).
  EXPECT_EQ(acesso::_hash("passwd", "73616c74", 1), "55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5");
  // A salt that is not hexadecimal and a count of zero are refused with an exception, not hashed
  // into some value.
  EXPECT_THROW(acesso::_hash("x", "zz", 1), std::invalid_argument);
  EXPECT_THROW(acesso::_hash("x", "00", 0), std::invalid_argument);
}

TEST_F(Password, StoredRecordHasItsKeysInOrderAndItsExactTextForm) {
  auto [codigo, sid] = set(KNOWN_PASSWORD);
  auto text = stored_record();
  ASSERT_TRUE(text);
  // Matched against the raw text, since parsing would hide the key order and the spacing. The
  // salts are 16 bytes and the hashes 32, written as 32 and 64 lower-case hex digits; the date
  // comes from the fixture's clock.
  regex::Pattern form(
      R"re(\{"sal": "([0-9a-f]{32})", "hash": "([0-9a-f]{64})", "voltas": 200000, "rec_sal": "([0-9a-f]{32})", )re"
      R"re("rec_hash": "([0-9a-f]{64})", "definida_em": "2024-05-31T14:02:03"\})re");
  auto m = form.full_match(*text);
  ASSERT_TRUE(m) << *text;
  std::string sal(m->groups[1].value()), rec_sal(m->groups[3].value());
  EXPECT_NE(sal, rec_sal);
  // Called without a count, _hash must use the same 200000 rounds that the record states.
  EXPECT_EQ(m->groups[2].value(), acesso::_hash(KNOWN_PASSWORD, sal));
  EXPECT_TRUE(regex::Pattern("[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}").matches(codigo)) << codigo;
  // Picks the four groups at 0, 5, 10 and 15, stepping over the dashes: "ABCD-0123-4567-89EF"
  // becomes "ABCD0123456789EF". The recovery hash covers these 16 upper-case digits only.
  std::string digits = codigo.substr(0, 4) + codigo.substr(5, 4) + codigo.substr(10, 4) + codigo.substr(15, 4);
  EXPECT_EQ(m->groups[4].value(), acesso::_hash(digits, rec_sal));
  EXPECT_EQ(*text, fmt::format(R"({{"sal": "{}", "hash": "{}", "voltas": 200000, "rec_sal": "{}", "rec_hash": "{}", )"
                               R"("definida_em": "2024-05-31T14:02:03"}})",
                               sal, m->groups[2].value(), rec_sal, m->groups[4].value()));
  EXPECT_TRUE(acesso::SESSOES.contem(sid));
}

TEST_F(Password, RecordComputedElsewhereLogsInWithItsPasswordOnly) {
  store_record(KNOWN_RECORD);
  EXPECT_EQ(message_of<AccessDenied>([&] { login("Acai-2024 u"); }), "Senha incorreta.");
  EXPECT_TRUE(acesso::SESSOES.contem(login(KNOWN_PASSWORD)));
}

TEST_F(Password, RecordIterationCountIsHonouredAndDefaultsTo200000) {
  store_record(FAST_RECORD);
  EXPECT_NO_THROW(login(FAST_PASSWORD));
  std::string without_count = KNOWN_RECORD;
  // The 18 characters run from the space before the key to the comma after the number, so what is
  // left is still valid JSON. If the text were not found, erase would throw and the test would
  // fail rather than pass on an unchanged record.
  without_count.erase(without_count.find(R"( "voltas": 200000,)"), 18);
  store_record(without_count);
  EXPECT_NO_THROW(login(KNOWN_PASSWORD));
}

TEST_F(Password, RecoveryCodeIsReadOnItsHexDigitsInAnyCase) {
  // Dashes, spaces, the newline and letter case make no difference: every form reduces to the same
  // 16 digits.
  for (const char* typed : {KNOWN_CODE.c_str(), "abcd-0123-4567-89ef", "abcd0123456789ef", "ABCD 0123 4567 89EF",
                            " abcd - 0123 4567-89ef\n"}) {
    SCOPED_TRACE(typed);
    // Needed on every pass, because a successful recovery deletes the record.
    store_record(KNOWN_RECORD);
    std::string sid = recover(typed);
    EXPECT_FALSE(stored_record());
    EXPECT_TRUE(acesso::SESSOES.contem(sid));
  }
  store_record(KNOWN_RECORD);
  // The second group starts with the letter O, not a zero. That leaves 15 hex digits, and the code
  // does not match.
  EXPECT_EQ(message_of<AccessDenied>([&] { recover("ABCD-O123-4567-89EF"); }), "Código de recuperação incorreto.");
  EXPECT_TRUE(stored_record());
}

TEST_F(Password, NewPasswordRules) {
  const std::string length_msg = "A senha precisa ter de 6 a 128 caracteres.";
  const std::string blank_msg = "A senha não pode começar nem terminar com espaço.";
  // An empty `error` marks a password that must be accepted.
  struct Case {
    Json senha;
    std::string error;
  };
  // Five code points but ten bytes: a length check on bytes would wrongly let it pass the minimum
  // of six.
  std::string acute5;
  for (int i = 0; i < 5; ++i) acute5 += "é";
  // Both limits are tested on each side: 6 and 128 pass, 5 and 129 fail. Values that are not text
  // get the length message, even 123456 with its six digits. At the edges a tab, a newline and a
  // no-break space count as blanks just like a space.
  const std::vector<Case> cases = {
      {"abcdef", ""},
      {std::string(128, 'a'), ""},
      {acute5 + "é", ""},  // six code points, twelve bytes
      {"com espaço dentro", ""},
      {"zero\u200bwidth\u200b", ""},  // U+200B is not white space
      {"abcde", length_msg},
      {std::string(129, 'a'), length_msg},
      {acute5, length_msg},
      {123456, length_msg},
      {nullptr, length_msg},
      {Json::array({"abcdefg"}), length_msg},
      {" abcdef", blank_msg},
      {"abcdef\t", blank_msg},
      {"abcdef\n", blank_msg},
      {"abcdef\u00a0", blank_msg},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.senha.dump());
    if (k.error.empty()) {
      EXPECT_NO_THROW(acesso::_validar_nova(k.senha));
    } else {
      EXPECT_EQ(message_of<ValidationError>([&] { acesso::_validar_nova(k.senha); }), k.error);
    }
  }
}

TEST_F(Password, SettingWithoutAPasswordIgnoresTheCurrentOne) {
  // The current password given is a number and could never match, but with no record there is
  // nothing to compare it with.
  EXPECT_NO_THROW(set("primeira", 42));
  EXPECT_TRUE(stored_record());
}

TEST_F(Password, ChangeChecksTheCurrentPasswordBeforeTheNewRules) {
  auto [codigo, sid] = set("primeira");
  std::string other = login("primeira");
  std::string before = dump();
  const std::vector<Json> wrong = {"errada", nullptr, "", 123, Json::array({"primeira"}), Json::object()};
  // Six values tried twice make twelve refusals, well past the five that would lock out logins,
  // which is why the count is checked at the end.
  for (const Json& atual : wrong) {
    SCOPED_TRACE(atual.dump());
    // "x" also breaks the length rule, yet the answer is about the current password: someone who
    // does not know it learns nothing about the new one.
    EXPECT_EQ(message_of<AccessDenied>([&] { set("x", atual); }), "Senha atual incorreta.");
    EXPECT_EQ(message_of<AccessDenied>([&] { set("nova valida", atual); }), "Senha atual incorreta.");
  }
  // With the right current password the same "x" now reaches the rules and fails there.
  EXPECT_EQ(message_of<ValidationError>([&] { set("x", "primeira"); }), "A senha precisa ter de 6 a 128 caracteres.");
  EXPECT_EQ(dump(), before);
  EXPECT_TRUE(acesso::SESSOES.contem(sid));
  EXPECT_TRUE(acesso::SESSOES.contem(other));
  EXPECT_EQ(acesso::_FALHAS.n, 0);  // current-password checks are not login attempts
}

TEST_F(Password, ChangeDrawsNewSaltsEndsEverySessionAndRetiresTheOldCode) {
  auto [old_code, first] = set("primeira");
  std::string other = login("primeira");
  std::string old_record = *stored_record();
  // The password stays the same, so the hashes can differ only because new salts were drawn.
  auto [new_code, second] = set("primeira", "primeira");
  std::string new_record = *stored_record();
  EXPECT_NE(old_record, new_record);
  for (const char* key : {"sal", "hash", "rec_sal", "rec_hash"})
    EXPECT_NE(Json::parse(old_record)[key], Json::parse(new_record)[key]) << key;
  EXPECT_FALSE(acesso::SESSOES.contem(first));
  EXPECT_FALSE(acesso::SESSOES.contem(other));
  EXPECT_TRUE(acesso::SESSOES.contem(second));
  EXPECT_EQ(acesso::SESSOES.tamanho(), 1u);
  // The old code fails against the new recovery hash. This refusal leaves the record in place, so
  // the new code can still be tried.
  EXPECT_THROW(recover(old_code), AccessDenied);
  EXPECT_NO_THROW(recover(new_code));
}

TEST_F(Password, RemoveChecksTheCurrentPasswordAndKeepsSessions) {
  auto [codigo, sid] = set("primeira");
  for (const Json& atual : {Json("errada"), Json(nullptr), Json(7)}) {
    EXPECT_EQ(message_of<AccessDenied>([&] { remove(atual); }), "Senha atual incorreta.");
    EXPECT_TRUE(stored_record());
  }
  remove("primeira");
  EXPECT_FALSE(stored_record());
  // Unlike a change, a removal ends no session.
  EXPECT_TRUE(acesso::SESSOES.contem(sid));
  std::string before = dump();
  EXPECT_NO_THROW(remove(nullptr));  // nothing to remove is no error
  EXPECT_EQ(dump(), before);
}

TEST_F(Password, RefusedChangeInsideAUnitOfWorkLeavesNothingBehind) {
  set("primeira");
  std::string before = dump();
  EXPECT_THROW(in_unit([](db::Connection& c) {
                 // The audit entry is written before the refusal, so an equal dump shows that the
                 // exception rolled back the whole unit and not just the password change.
                 server::audit(c, "Senha de acesso definida", "Abertura do sistema protegida por senha");
                 acesso::definir(c, "segunda", "errada");
               }),
               AccessDenied);
  EXPECT_EQ(dump(), before);
}

}  // namespace
