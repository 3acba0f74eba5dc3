/*
 * Checks the comparison keys and the validators for names and registration numbers.
 * `normalize_name` and `normalize_reg` return a form even for empty or odd text. `valid_reg` and
 * `valid_name` take a `Json` value and either return the cleaned text or refuse it with a message
 * that `message_of` captures. Those messages are compared in full, so a change of wording has to
 * be made here too.
 */
#include <gtest/gtest.h>

#include "common/names.h"
#include "common/text.h"
#include "common/utf8.h"
#include "support/refusal.h"

namespace {

using testsupport::message_of;

TEST(NameKey, FoldsAccentsCasePunctuationAndSpacing) {
  // Characters are decomposed and only their ASCII part is kept: "º" leaves an "o" and gives "2O",
  // while "Ø" and "ß" have no decomposition and vanish. Printed apostrophes would vanish too and
  // join the words, so they have to become a space instead.
  const std::pair<std::string, std::string> cases[] = {
      {"João  da Silva", "JOAO DA SILVA"},
      {"  maria-josé d'ávila ", "MARIA JOSE D AVILA"},
      {"Tomé & Filhos Ltda.", "TOME FILHOS LTDA"},
      {"Ana\tPaula\nSouza", "ANA PAULA SOUZA"},
      {"JOSÉ 2º", "JOSE 2O"},
      {"Ørsted", "RSTED"},
      {"Straße", "STRAE"},
      {"ﬁlho ½", "FILHO 12"},
      {"---", ""},
      {"", ""},
      // The apostrophe however it was printed parts the words as the typed one does.
      {"maria d\u2019ávila", "MARIA D AVILA"},
      {"MARIA D\u02BCÁVILA", "MARIA D AVILA"},
      {"maria d`ávila", "MARIA D AVILA"},
      {"d\u2019\u2019\u2019a", "D A"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(server::normalize_name(in), out) << in;
}

TEST(NameKey, LatinTextLeavesWhatItsDecompositionLeaves) {
  // Latin text is read from a table of what each code point leaves: the same as decomposing the
  // whole text, whatever stands next to what, broken bytes and other scripts included.
  const auto decomposed = [](const std::string& s) {
    std::string out;
    // In UTF-8 every byte of a non-ASCII character is 0x80 or above, so this drops accents and
    // other scripts whole.
    for (char c : unicode::nfkd(s))
      if (static_cast<unsigned char>(c) < 0x80) out.push_back(c);
    return out;
  };
  std::string every_latin;
  // Covers U+0000 to U+02FF in one string, so each character is also tested next to its
  // neighbours.
  for (char32_t cp = 0; cp < 0x300; ++cp) unicode::append_utf8(every_latin, cp);
  const std::string cases[] = {
      every_latin,
      "Jos\u00e9 d\u2019\u00c1vila \u00bd \u02b0 \u00aa\u00ba",
      "e\u0301 a\u0300 \u01c4 \u02ff\u0300",    // combining marks after Latin letters
      "\xc3", "A\xc3" "A", "\xc0\x80", "\xcb", "\xff\xfe",  // broken bytes
      "\u0418\u0432\u0430\u043d \ufb01 \U0001d400",   // other scripts and ligatures
  };
  for (const std::string& s : cases) EXPECT_EQ(server::ascii_only(s), decomposed(s)) << s;
}

TEST(RegistrationForm, DigitsLoseLeadingZerosAsTextOtherTextIsUpperCased) {
  // Zeros are stripped from the text without converting it to a number, which is why length is no
  // limit; "000" keeps one zero. Here "ß" becomes "SS", whereas `normalize_name` drops it.
  const std::pair<std::string, std::string> cases[] = {
      {" 00123 ", "123"},
      {"000", "0"},
      {"a12b", "A12B"},
      {"", ""},
      {"12.345", "12.345"},
      {"\u0661\u0662\u0663", "123"},               // Arabic-Indic digits
      {"00\u0969\u0966", "30"},                     // Devanagari digits after zeros
      {"0000123456789012345678901234567890123", "123456789012345678901234567890123"},  // beyond 64 bits
      {"straße", "STRASSE"},                        // full upper-casing
      {"²", "²"},                                   // a superscript is no decimal digit
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(server::normalize_reg(in), out) << in;
}

TEST(RegistrationValidator, AcceptsOneToThirtyDigits) {
  EXPECT_EQ(server::valid_reg(" 00042 "), "42");
  EXPECT_EQ(server::valid_reg(42), "42");
  EXPECT_EQ(server::valid_reg("\u0664\u0662"), "42");
  EXPECT_EQ(server::valid_reg(std::string(30, '9')), std::string(30, '9'));
  // The 31 digits are one over the limit. A negative or fractional number is refused, and so is
  // any value that is neither text nor a number, all with the same message.
  const Json refused[] = {"", "  ", std::string(31, '1'), "12a", "-5", -5, 1.5, true, nullptr, Json::array()};
  for (const Json& v : refused)
    EXPECT_EQ(message_of([&] { server::valid_reg(v); }), "Registro: use apenas números.") << v.dump();
}

TEST(TextValidator, CollapsesWhitespaceAndChecksLength) {
  EXPECT_EQ(server::valid_name("  ACME \u00a0\tLtda ", "Empresa", 180), "ACME Ltda");
  EXPECT_EQ(message_of([] { server::valid_name("   ", "Empresa", 180); }), "Empresa deve conter entre 1 e 180 caracteres.");
  // A value that is not text gets a different message from text of the wrong length; blank text
  // counts as length 0.
  EXPECT_EQ(message_of([] { server::valid_name(12, "Empresa", 180); }), "Empresa inválido.");
  EXPECT_EQ(message_of([] { server::valid_name(nullptr, "Empresa", 180); }), "Empresa inválido.");
  EXPECT_EQ(server::valid_name(std::string(25, 'x'), "CNPJ", 25), std::string(25, 'x'));
  EXPECT_EQ(message_of([] { server::valid_name(std::string(26, 'x'), "CNPJ", 25); }),
            "CNPJ deve conter entre 1 e 25 caracteres.");
  // The length is taken after the spaces are collapsed: 31 characters come in, 12 + 1 + 12 = 25
  // remain, and that just fits.
  EXPECT_EQ(server::valid_name("  " + std::string(12, 'x') + "   " + std::string(12, 'y') + "  ", "CNPJ", 25),
            std::string(12, 'x') + " " + std::string(12, 'y'));
  // Code points are counted, not bytes; the default limit is 200.
  std::string accented;
  // Each "é" takes two bytes, so these 200 characters are 400 bytes and would fail a limit counted
  // in bytes.
  for (int i = 0; i < 200; ++i) accented += "é";
  EXPECT_EQ(server::valid_name(accented, "Campo"), accented);
  EXPECT_EQ(message_of([&] { server::valid_name(accented + "é", "Campo"); }),
            "Campo deve conter entre 1 e 200 caracteres.");
}

TEST(TextValidator, LettersOnly) {
  // The accented letters accepted are those from "À" to "ÿ"; "×" and "÷" lie within that range but
  // are no letters, and "Ł" lies beyond it.
  for (const char* ok : {"Ana Maria", "José Ñ", "ÀÖØöøÿ"}) EXPECT_EQ(server::valid_name(ok, "Nome", 40, true), ok);
  for (const char* bad : {"Ana-Maria", "a×b", "a÷b", "Łukasz", "Ana2"})
    EXPECT_EQ(message_of([&] { server::valid_name(bad, "Nome", 40, true); }), "Nome: use apenas letras e espaços.")
        << bad;
}

}  // namespace
