/*
 * Checks the password sessions: the cookie text as written and read back, the ids held in the
 * shared table `SESSOES`, and what the status report says with and without a password. The cookie
 * tests work on text alone. The `Sessions` tests run their database calls through `in_unit`, and
 * the live sessions they test come from `_nova_sessao` or `definir`. The count of two in the
 * validity test holds only when `SESSOES` starts empty.
 */
#include <gtest/gtest.h>

#include <set>

#include "acesso/password.h"
#include "acesso/sessions.h"
#include "acesso/settings.h"
#include "acesso/status.h"
#include "common/json_text.h"
#include "common/regex.h"
#include "support/access.h"

namespace {

using Header = std::optional<std::string_view>;

TEST(SessionCookie, SetAndClearTextsAreExact) {
  EXPECT_EQ(acesso::cookie_de("abc-_XYZ"), "kavu_sessao=abc-_XYZ; HttpOnly; SameSite=Strict; Path=/");
  // A browser replaces a cookie only when name and path match, so the clearing text repeats both;
  // Max-Age=0 then makes it expire at once.
  EXPECT_EQ(acesso::cookie_apagar(), "kavu_sessao=; HttpOnly; SameSite=Strict; Path=/; Max-Age=0");
}

TEST(SessionCookie, TheFirstRunOfTwentyOrMoreIdCharactersWins) {
  const std::string id20 = "abcdefghij0123456789";
  // One character short of the shortest run accepted as an id.
  const std::string id19 = id20.substr(1);
  const std::string id43 = "Q2F0YXJpbmEtZGUtdGVzdGUtY29tLTQzLWNhcmFjdGVyZ";
  // A missing `header` stands for a request without cookies, a missing `id` for no session found.
  struct Case {
    std::optional<std::string> header;
    std::optional<std::string> id;
  };
  // A run that is too short does not end the search: with 19 characters in the first cookie and a
  // long run in the second, the second is returned. When both are long enough, the first is.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"outro=" + id43, std::nullopt},
      {"kavu_sessao=" + id19, std::nullopt},
      {"kavu_sessao=" + id20, id20},
      {"tema=escuro; kavu_sessao=" + id43 + "; idioma=pt", id43},
      {"xkavu_sessao=" + id43, id43},  // the name need not follow a separator
      {"kavu_sessao=" + id19 + "; kavu_sessao=" + id43, id43},
      {"kavu_sessao=" + id43 + "; kavu_sessao=" + id20, id43},
      {"kavu_sessao=" + id43 + "-_x9", id43 + "-_x9"},  // the run takes every id character
      {"kavu_sessao=" + id20 + ".resto", id20},
      {"kavu_sessao= " + id43, std::nullopt},
      {"KAVU_SESSAO=" + id43, std::nullopt},
      {"\xff\xfe=lixo; kavu_sessao=" + id43, id43},  // bytes that are not UTF-8 do not hide it
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.header.value_or("(sem cabeçalho)"));
    // `Header` is only a view; the text it points to stays in `cases` for the whole loop.
    Header h = k.header ? Header(*k.header) : std::nullopt;
    EXPECT_EQ(acesso::_sessao_do_cookie(h), k.id);
  }
}

TEST(SessionTable, NewIdsAre43UrlSafeCharactersAndDistinct) {
  regex::Pattern form("[A-Za-z0-9_-]{43}");
  std::set<std::string> ids;
  for (int i = 0; i < 50; ++i) {
    std::string id = acesso::_nova_sessao();
    EXPECT_TRUE(form.matches(id)) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 50u);
  // The 50 ids are live sessions by now; left in the shared table they could upset a later test
  // that counts its entries.
  acesso::SESSOES.esvaziar();
}

class Sessions : public testsupport::AccessTest {
 protected:
  Json status(Header cookie) {
    return in_unit([&](db::Connection& c) { return acesso::status(c, cookie); });
  }
  bool requires_password() {
    return in_unit([](db::Connection& c) { return acesso::exige_senha(c); });
  }
};

TEST_F(Sessions, ValidityFollowsTheTableAndBloquearEndsOneSession) {
  std::string mine = acesso::_nova_sessao();
  std::string other = acesso::_nova_sessao();
  std::string header = "a=b; kavu_sessao=" + mine;
  EXPECT_TRUE(acesso::sessao_valida(header));
  // The added letter belongs to the id's run, so the whole 44 characters are looked up and not
  // found; a live id followed by more id characters is not accepted.
  EXPECT_FALSE(acesso::sessao_valida(std::string("kavu_sessao=") + mine + "x"));
  // Well formed, but never issued: the form alone opens nothing.
  EXPECT_FALSE(acesso::sessao_valida(std::string("kavu_sessao=") + std::string(43, 'A')));
  EXPECT_FALSE(acesso::sessao_valida(std::nullopt));

  // Ending a session with no cookie, or with an id the table does not hold, must leave both live
  // sessions in place, hence the count of two.
  acesso::bloquear(std::nullopt);
  acesso::bloquear(std::string("kavu_sessao=") + std::string(43, 'A'));
  EXPECT_EQ(acesso::SESSOES.tamanho(), 2u);
  acesso::bloquear(header);
  EXPECT_FALSE(acesso::sessao_valida(header));
  EXPECT_TRUE(acesso::sessao_valida("kavu_sessao=" + other));
}

TEST_F(Sessions, StatusWithoutAPasswordIsOpenWhateverTheCookie) {
  EXPECT_FALSE(requires_password());
  // The second cookie has a run of 29 id characters, so it is read as an id with no session behind
  // it; without a password that makes no difference.
  for (Header cookie : {Header(), Header("kavu_sessao=naoexiste-naoexiste-naoexiste")})
    EXPECT_EQ(json_text::dumps(status(cookie)),
              R"({"senha_definida": false, "liberado": true, "definida_em": null, "envio_erros": true})");
}

TEST_F(Sessions, StatusWithAPasswordNeedsALiveSession) {
  // `definir` stores the password and opens a session in one go, so `sid` is live without a
  // separate unlock.
  auto [codigo, sid] = in_unit([](db::Connection& c) { return acesso::definir(c, "segredo123"); });
  in_unit([](db::Connection& c) { acesso::definir_envio(c, false); });
  EXPECT_TRUE(requires_password());
  EXPECT_EQ(json_text::dumps(status("kavu_sessao=" + sid)),
            R"({"senha_definida": true, "liberado": true, "definida_em": "2024-05-31T14:02:03", "envio_erros": false})");
  // No cookie, an unrelated cookie, a real id cut to 19 characters and a well-formed unknown id
  // all leave the status locked.
  for (const std::optional<std::string>& cookie :
       {std::optional<std::string>(), std::optional<std::string>("tema=claro"),
        std::optional<std::string>("kavu_sessao=" + sid.substr(0, 19)),
        std::optional<std::string>("kavu_sessao=" + std::string(43, 'z'))})
    EXPECT_EQ(status(cookie ? Header(*cookie) : std::nullopt)["liberado"], false);
  store_record(R"({"sal": "00"})");  // a record without its time
  EXPECT_TRUE(status(std::nullopt)["definida_em"].is_null());
}

TEST_F(Sessions, SendingSwitchReadsAsOnUnlessAFalseValueIsStored) {
  auto stored_switch = [&](std::optional<std::string> text) {
    return in_unit([&](db::Connection& c) {
      // Removing the row first makes the case without a text mean "no row", whatever the previous
      // case stored.
      c.run("DELETE FROM settings WHERE key='erros_envio_auto'");
      if (text) server::_set_setting(c, "erros_envio_auto", *text);
      return acesso::envio_ligado(c);
    });
  };
  for (std::optional<std::string> on : {std::optional<std::string>(), std::optional<std::string>("true"),
                                        std::optional<std::string>("null"), std::optional<std::string>("\"x\""),
                                        std::optional<std::string>("1"), std::optional<std::string>("não é json")})
    EXPECT_TRUE(stored_switch(on)) << on.value_or("(sem linha)");
  // Only these stored JSON values switch sending off; `null`, text that does not parse and a
  // missing row are read as on.
  for (const char* off : {"false", "0", "\"\"", "[]", "{}"}) EXPECT_FALSE(stored_switch(off)) << off;

  auto stored_text = [&] {
    return in_unit([](db::Connection& c) { return server::_setting(c, "erros_envio_auto"); });
  };
  in_unit([](db::Connection& c) { acesso::definir_envio(c, false); });
  EXPECT_EQ(stored_text(), "false");
  in_unit([](db::Connection& c) { acesso::definir_envio(c, true); });
  EXPECT_EQ(stored_text(), "true");
}

TEST_F(Sessions, AccessorsStoreAsciiJsonAndDeleteQuietly) {
  Json value = Json::object({{"nome", "Ação 𝄞"}, {"n", 1}});
  in_unit([&](db::Connection& c) {
    acesso::_gravar(c, "teste_acesso", value);
    EXPECT_EQ(server::_setting(c, "teste_acesso"), R"({"nome": "A\u00e7\u00e3o \ud834\udd1e", "n": 1})");
    EXPECT_EQ(acesso::_ler(c, "teste_acesso"), value);
    acesso::_gravar(c, "teste_acesso", std::nullopt);
    EXPECT_EQ(acesso::_ler(c, "teste_acesso"), std::nullopt);
    EXPECT_NO_THROW(acesso::_gravar(c, "nunca_gravada", std::nullopt));
    // Written past `_gravar` to get broken JSON into the table; `_ler` answers as for a missing
    // key instead of throwing.
    server::_set_setting(c, "ruim", "{quebrado");
    EXPECT_EQ(acesso::_ler(c, "ruim"), std::nullopt);
  });
}

}  // namespace
