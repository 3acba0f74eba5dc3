/*
 * Pins down which inputs the payroll validators accept, the canonical value each gives back, and
 * the exact message of a refusal. Most tests run a table of cases through one validator: accepted
 * input is compared with the returned value, refused input goes through message_of, whose text is
 * compared in full. The tests share no mutable state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/errors.h"
#include "payroll/validation.h"
#include "support/refusal.h"

namespace {

// Refusals are matched word for word, so rewording a message in the validator means changing it
// here too.
const std::string MONEY = "Valor inválido: informe reais com até duas casas decimais, sem letras.";
const std::string MONTH = "Competência inválida. Use MM/AAAA, entre 1900 e 2199.";

using testsupport::message_of;

// Going through JSON text lets the parser pick the number's type: "1" becomes an integer, "1.0"
// and "1e2" become floating point.
Json parse(const char* text) { return Json::parse(text); }

// The type counts as much as the value: 5.0 is whole yet refused, and true must not pass as 1.
// 18446744073709551615 does not fit in int64_t, so a conversion before the range check could turn
// it into -1.
TEST(Cents, AcceptsIntegersWithinBoundsAndRefusesEverythingElse) {
  struct Case {
    const char* json;
    // When true, zero is refused as well; the upper bound of 99999999999 is tested without it.
    bool positive;
    bool ok;
  } cases[] = {
      {"0", false, true},          {"0", true, false},           {"1", true, true},
      {"99999999999", false, true}, {"100000000000", false, false}, {"-1", false, false},
      {"true", false, false},      {"false", false, false},      {"1.0", false, false},
      {"5.0", false, false},       {"1e2", false, false},        {"\"100\"", false, false},
      {"null", false, false},      {"[1]", false, false},        {"18446744073709551615", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    Json v = parse(c.json);
    if (c.ok) {
      EXPECT_EQ(payroll::cents(v, c.positive), v.get<std::int64_t>());
    } else {
      EXPECT_EQ(message_of([&] { payroll::cents(v, c.positive); }), MONEY);
    }
  }
}

TEST(Month, AcceptsOnlyTheExactForm) {
  for (const char* ok : {"1900-01", "2199-12", "2024-02", "2000-10"}) EXPECT_EQ(payroll::month(Json(ok)), ok);
  // Nothing is trimmed or repaired here, unlike in date: a space, a trailing newline or full-width
  // digits are each enough to refuse the month.
  for (const char* bad : {"1899-12", "2200-01", "2024-13", "2024-00", "2024-1", " 2024-01", "2024-01 ", "2024/01",
                          "2024-01\n", "", "2024-1a", "２０２４-01"})
    EXPECT_EQ(message_of([&] { payroll::month(Json(bad)); }), MONTH) << bad;
  EXPECT_EQ(message_of([] { payroll::month(Json(202401)); }), MONTH);
  EXPECT_EQ(message_of([] { payroll::month(Json(nullptr)); }), MONTH);
}

// With months counted from zero, 2024-03 and -15 give 2 - 15 = -13. Floor division makes that -2
// years and index 11, hence 2022-12; truncation would give -1 year and index -1.
TEST(NextMonth, ShiftsAcrossYearsWithFloorDivision) {
  struct Case {
    const char* from;
    std::int64_t offset;
    const char* to;
  } cases[] = {
      {"2024-12", 1, "2025-01"},  {"2024-01", -1, "2023-12"}, {"2024-05", 0, "2024-05"},
      {"2023-05", 24, "2025-05"}, {"2024-03", -15, "2022-12"}, {"2024-12", -12, "2023-12"},
      {"2024-01", -13, "2022-12"}, {"1900-02", -1, "1900-01"}, {"2199-11", 1, "2199-12"},
  };
  for (const auto& c : cases) EXPECT_EQ(payroll::next_month(c.from, c.offset), c.to) << c.from << " " << c.offset;
  // The result must stay within 1900 to 2199 as the input must. An offset of -100000 goes back
  // over 8000 years, past year zero, and still has to end in the ordinary refusal.
  EXPECT_EQ(message_of([] { payroll::next_month("2199-12", 1); }), MONTH);
  EXPECT_EQ(message_of([] { payroll::next_month("1900-01", -1); }), MONTH);
  EXPECT_EQ(message_of([] { payroll::next_month("1900-01", -100000); }), MONTH);
  EXPECT_EQ(message_of([] { payroll::next_month("2024-13", 1); }), MONTH);
}

TEST(Boundaries, GivesFirstAndLastDayWithLeapYears) {
  struct Case {
    const char* month;
    // 1900 is divisible by 100 but not by 400, so its February has 28 days; 2000 is divisible by
    // 400 and has 29.
    const char* last;
  } cases[] = {{"2024-02", "2024-02-29"}, {"2023-02", "2023-02-28"}, {"1900-02", "1900-02-28"},
               {"2000-02", "2000-02-29"}, {"2024-04", "2024-04-30"}, {"2024-12", "2024-12-31"}};
  for (const auto& c : cases) {
    auto [first, last] = payroll::boundaries(c.month);
    EXPECT_EQ(first, std::string(c.month) + "-01");
    EXPECT_EQ(last, c.last);
  }
  EXPECT_EQ(message_of([] { payroll::boundaries("2024-13"); }), MONTH);
}

TEST(Date, ReadsTheThreeInputFormsAndChecksTheCalendar) {
  // The form is checked first, then the calendar, then the year: "00000000" has a year out of
  // range too, yet gets the calendar message. "20241231" is read as day 20, month 24, year 1231,
  // so it also fails on the calendar.
  const std::string complete = "Informe uma data completa: DDMMAAAA.";
  const std::string calendar = "Essa data não existe no calendário.";
  const std::string year = "Ano fora do intervalo permitido.";
  struct Case {
    const char* json;
    // Lets null and "" through as an empty date. A string of spaces is still refused, and so are
    // numbers and booleans.
    bool optional;
    std::string expected;  // the date, or the message
  } cases[] = {
      {R"("31122024")", false, "2024-12-31"},
      {R"("31/12/2024")", false, "2024-12-31"},
      {R"("2024-12-31")", false, "2024-12-31"},
      {R"("  31/12/2024 ")", false, "2024-12-31"},
      {R"("\u00a031122024\u3000")", false, "2024-12-31"},
      {R"("29022024")", false, "2024-02-29"},
      {R"("1/2/2024")", false, complete},
      {R"("2024/12/31")", false, complete},
      {R"("")", false, complete},
      {R"("   ")", true, complete},
      {R"("29022023")", false, calendar},
      {R"("2024-02-30")", false, calendar},
      {R"("31/02/2024")", false, calendar},
      {R"("00000000")", false, calendar},
      {R"("20241231")", false, calendar},
      {R"("01011899")", false, year},
      {R"("2200-01-01")", false, year},
      {"null", false, "Data inválida."},
      {"20241231", false, "Data inválida."},
      {"20241231", true, "Data inválida."},
      {"true", true, "Data inválida."},
      {"null", true, ""},
      {R"("")", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    Json v = parse(c.json);
    std::string got;
    // On a refusal got stays empty and msg holds the text; an empty msg means the date was
    // accepted, even when the date itself is empty.
    std::string msg = message_of([&] { got = payroll::date(v, c.optional); });
    EXPECT_EQ(msg.empty() ? got : msg, c.expected);
  }
}

TEST(Text, CollapsesTheFullWhitespaceSetAndNormalises) {
  EXPECT_EQ(payroll::text(Json(" Maria\tda  Silva\n"), "Nome"), "Maria da Silva");
  EXPECT_EQ(payroll::text(Json("a\u00a0\u00a0b\u3000c\u2028d\u0085e\u001ff"), "Nome"), "a b c d e f");
  // The zero-width space is not whitespace: it stays inside the word.
  EXPECT_EQ(payroll::text(Json("a\u200bb"), "Nome"), "a\u200bb");
  EXPECT_EQ(payroll::text(Json("e\u0301"), "Nome"), "\u00e9");
  EXPECT_EQ(payroll::text(Json("   "), "Obs", 100, true), "");
  EXPECT_EQ(payroll::text(Json(""), "Obs", 100, true), "");
}

// Ten pairs of e and a combining accent are 20 code points and 30 bytes, but 10 code points once
// composed, so they fit a limit of 10 only if counted after NFC. One more letter makes 11.
TEST(Text, CountsTheLimitInCodePointsAfterNormalisation) {
  std::string ten_accented, ten_composed;
  for (int i = 0; i < 10; ++i) {
    ten_accented += "e\u0301";  // 20 code points before NFC, 10 after
    ten_composed += "\u00e9";
  }
  EXPECT_EQ(payroll::text(Json(ten_accented), "Setor", 10), ten_composed);
  EXPECT_EQ(message_of([&] { payroll::text(Json(ten_accented + "x"), "Setor", 10); }),
            "Setor: preencha um texto válido.");
  EXPECT_EQ(payroll::text(Json(std::string(100, 'a')), "Obs"), std::string(100, 'a'));
  EXPECT_EQ(message_of([] { payroll::text(Json(std::string(101, 'a')), "Obs"); }), "Obs: preencha um texto válido.");
}

// Optional excuses a blank string, not a wrong type, and the two failures have different messages.
TEST(Text, RefusesNonTextEvenWhenOptional) {
  for (const char* json : {"null", "1", "true", "[]", "{}"}) {
    EXPECT_EQ(message_of([&] { payroll::text(parse(json), "Observação", 100, true); }), "Observação: texto inválido.");
  }
  EXPECT_EQ(message_of([] { payroll::text(Json(" \t "), "Setor"); }), "Setor: preencha um texto válido.");
}

TEST(Person, AllowsLettersMarksAndAFewSeparators) {
  const std::string bad = "Nome completo: use letras, acentos e espaços; sem números.";
  for (const char* ok : {"D'Ávila", "Ana-Maria", "João ’Neto’", "Zoë Ångström", "Ολγα", "山田 太郎"})
    EXPECT_EQ(payroll::person(Json(ok), "Nome completo"), ok);
  for (const char* no : {"Maria 2", "Dr. Silva", "‘Maria’", "- ' -", "Maria_Silva", "Ana 😀"})
    EXPECT_EQ(message_of([&] { payroll::person(Json(no), "Nome completo"); }), bad) << no;
  // The third argument admits the full stop that the same name was refused for above.
  EXPECT_EQ(payroll::person(Json("Dr. Silva"), "Nome curto", true), "Dr. Silva");
  EXPECT_EQ(message_of([] { payroll::person(Json(std::string(201, 'a')), "Nome completo"); }),
            "Nome completo: preencha um texto válido.");
  EXPECT_EQ(payroll::person(Json(std::string(200, 'a')), "Nome completo"), std::string(200, 'a'));
  EXPECT_EQ(message_of([] { payroll::person(Json(nullptr), "Nome completo"); }), "Nome completo: texto inválido.");
}

// Letters that draw nothing (the Hangul fillers) would make a name that shows blank everywhere:
// refused unless a visible letter stands beside them; a format character is no letter at all.
TEST(Person, RefusesANameWithNoVisibleLetter) {
  const std::string invisible = "Nome completo: o nome precisa ter ao menos uma letra visível.";
  for (const char* no : {"\u115f", "\u115f\u1160", "\u3164 \uffa0", "\u115f-\u115f"})
    EXPECT_EQ(message_of([&] { payroll::person(Json(no), "Nome completo"); }), invisible) << no;
  // These are refused for their characters before visibility is considered, even with a filler
  // beside them.
  for (const char* no : {"\u200b", "\u200d\u115f", "\u2800"})
    EXPECT_EQ(message_of([&] { payroll::person(Json(no), "Nome completo"); }),
              "Nome completo: use letras, acentos e espaços; sem números.") << no;
  EXPECT_EQ(message_of([] { payroll::person(Json("\u115f"), "Nome curto", true); }),
            "Nome curto: o nome precisa ter ao menos uma letra visível.");
  for (const char* ok : {"Ana\u115f", "\u1100\u1161", "\u115f\u1161"})
    EXPECT_EQ(payroll::person(Json(ok), "Nome completo"), payroll::text(Json(ok), "Nome completo")) << ok;
}

TEST(Reg, StripsLeadingZerosAsText) {
  const std::string bad = "Registro: use somente números.";
  EXPECT_EQ(payroll::reg(Json("007")), "7");
  EXPECT_EQ(payroll::reg(Json(" 42 ")), "42");
  EXPECT_EQ(payroll::reg(Json("000")), "0");
  EXPECT_EQ(payroll::reg(Json(std::string(30, '9'))), std::string(30, '9'));
  EXPECT_EQ(payroll::reg(Json(fmt::format("0{}", std::string(29, '9')))), std::string(29, '9'));
  // The limit of 30 counts digits before the zeros are stripped: a zero and thirty ones are
  // refused, though thirty digits would remain.
  for (const Json& v : {Json(std::string(31, '1')), Json(fmt::format("0{}", std::string(30, '1'))), Json("12 34"), Json("12-34"),
                        Json("\u0664\u0662"), Json(42), Json(""), Json(nullptr)})
    EXPECT_EQ(message_of([&] { payroll::reg(v); }), bad) << v.dump();
}

TEST(Integer, AcceptsOnlyPositiveIntegers) {
  EXPECT_EQ(payroll::integer(Json(1), "Funcionário"), 1);
  for (const char* json : {"0", "-3", "true", "1.0", "\"7\"", "null", "18446744073709551615"})
    EXPECT_EQ(message_of([&] { payroll::integer(parse(json), "Funcionário"); }), "Funcionário inválido.") << json;
}

TEST(Stamp, IsLocalTimeWithItsOffset) {
  // stamp() takes no argument, so this object must be alive when it is called.
  wallclock::Fixed clock(wallclock::from_local(2024, 5, 31, 14, 2, 3) + std::chrono::milliseconds(999));
  EXPECT_EQ(payroll::stamp(), "2024-05-31T14:02:03-03:00");  // fraction cut, not rounded
}

}  // namespace
