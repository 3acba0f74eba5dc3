/*
 * Drives employee saving, archiving and unarchiving through book(), then checks the returned JSON,
 * the stored row and the newest audit row. Results are read back by plain SQL over connect(), so
 * the answer and the stored data are checked apart from each other. States a save would not leave
 * behind, such as a registration with leading zeros, are planted with insert_employee or raw SQL.
 * Refusals are compared by message through message_of, where an empty text means the call went
 * through. The refusal table shares one setup among its cases, which works only while each refusal
 * leaves the database untouched.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/errors.h"
#include "payroll/payroll.h"
#include "payroll/validation.h"
#include "support/database.h"
#include "support/refusal.h"

namespace {

using testsupport::message_of;

// The time the fixture's clock shows until a test advances it. Timestamps are compared as whole
// texts, so the -03:00 offset is part of what is checked.
const std::string STAMP = "2024-05-31T14:02:03-03:00";
const std::string DUPLICATE_REG = "CONFLICT: Esse registro já pertence a outro funcionário, inclusive arquivado.";
const std::string HISTORY = "CONFLICT: Este cadastro já tem histórico. Use um novo registro para outro tipo de contrato.";
// Taken from the payroll constant, so a new wording there needs no edit here. The two conflict
// texts above are literals and pin their exact wording.
const std::string MONEY(payroll::MSG_VALOR);

Json body(const char* text) { return Json::parse(text); }

// Fixture for the whole file. GoogleTest builds a new one for each test, so ids and rows held by
// one test must not be expected in another.
class Employees : public testsupport::DatabaseTest {
 protected:
  void SetUp() override { ready(); }

  // For requests whose new id matters. A refusal leaves save_employee before the id is looked up,
  // so create can also be wrapped in message_of.
  std::int64_t create(const Json& p) { return book().save_employee(p)["employee_id"].get<std::int64_t>(); }
  // Selects every column, so whole rows can be compared. The id must belong to a stored employee,
  // because the result is dereferenced directly.
  Json row(std::int64_t id) { return *connect().row("SELECT * FROM employees WHERE id=?", {id}); }
  // Newest by id and not by created_at: the clock stands still between calls unless a test
  // advances it, so several audits can carry the same time.
  Json last_audit() { return *connect().row("SELECT created_at,action,detail FROM audits ORDER BY id DESC LIMIT 1"); }
  std::int64_t audits() { return *connect().int_value("SELECT COUNT(*) FROM audits"); }
};

TEST_F(Employees, CreationFillsTheDefaultsAndAudits) {
  // The registration loses its spaces and leading zeros, and the double space in the full name
  // becomes one. The keys id and extra are ignored, not refused.
  Json result = book().save_employee(body(R"({"reg": " 007 ", "full_name": "Ana  Maria", "short_name": "Ana",
                                               "id": 99, "extra": 1})"));
  std::int64_t id = result["employee_id"];
  EXPECT_EQ(result, (Json{{"ok", true}, {"employee_id", id}}));
  // The id comes from the database, even when the request names one.
  EXPECT_NE(id, 99);
  Json e = row(id);
  // Lists the whole row, so a column added to employees fails this comparison until its default is
  // written here. Fields the request left out show their defaults: active 1, contract CLT, rate 0
  // and empty texts.
  Json expected = {{"id", id},         {"reg", "7"},         {"full_name", "Ana Maria"}, {"short_name", "Ana"},
                   {"active", 1},      {"created_at", STAMP}, {"updated_at", STAMP},     {"sector", ""},
                   {"job_title", ""},  {"contract", "CLT"},   {"daily_cents", 0},        {"hired_on", ""},
                   {"terminated_on", ""}, {"ferias_quitado_ate", ""}};
  EXPECT_EQ(e, expected);
  // An empty sector and job title leave their places empty around the separators.
  EXPECT_EQ(last_audit(), (Json{{"created_at", STAMP}, {"action", "Cadastro salvo"}, {"detail", "7 | Ana | CLT |  / "}}));

  // The opposite case, with each optional field given. The date is read day first: 05/02/2024 is 5
  // February and is stored as 2024-02-05.
  std::int64_t full = create(body(R"({"reg": "12", "full_name": "João d'Ávila", "short_name": "J. Ávila",
      "sector": " Cozinha ", "job_title": "Chefe", "contract": "FREELANCER", "daily_cents": 15000,
      "hired_on": "05/02/2024", "active": false})"));
  Json f = row(full);
  EXPECT_EQ(f["sector"], "Cozinha");
  EXPECT_EQ(f["contract"], "FREELANCER");
  EXPECT_EQ(f["daily_cents"], 15000);
  EXPECT_EQ(f["hired_on"], "2024-02-05");
  EXPECT_EQ(f["active"], 0);
  EXPECT_EQ(last_audit()["detail"], "12 | J. Ávila | FREELANCER | Cozinha / Chefe");
}

TEST_F(Employees, RegistrationsAreUniqueByValueAcrossArchivedAndInactiveEmployees) {
  // Created inactive and archived below, so this one row stands for both states in which a
  // registration stays taken.
  std::int64_t first = create(body(R"({"reg": "007", "full_name": "Ana", "short_name": "Ana", "active": false})"));
  EXPECT_EQ(row(first)["reg"], "7");
  book().archive({{"employee_id", first}, {"date", "2024-01-31"}});
  // All three spellings reduce to 7, the value held by the archived row.
  for (const char* reg : {"7", "0007", " 07 "}) {
    EXPECT_EQ(message_of([&] { create({{"reg", reg}, {"full_name", "Bia"}, {"short_name", "Bia"}}); }), DUPLICATE_REG)
        << reg;
  }
  // A registration kept from an older edition with its zeros, or of zeros only, still counts by value.
  insert_employee("0042", "Caio");
  // A registration of zeros only has the value zero, so it collides with the "0" tried below.
  insert_employee("000", "Duda");
  insert_employee("A7", "Eva");  // not made of digits: never compared
  EXPECT_EQ(message_of([&] { create(body(R"({"reg": "42", "full_name": "X", "short_name": "X"})")); }), DUPLICATE_REG);
  EXPECT_EQ(message_of([&] { create(body(R"({"reg": "0", "full_name": "X", "short_name": "X"})")); }), DUPLICATE_REG);
  // Registrations longer than any integer type are compared as digit texts.
  std::string big = "1234567890123456789012345678";
  create({{"reg", "00" + big}, {"full_name", "Fabi"}, {"short_name", "Fabi"}});
  EXPECT_EQ(message_of([&] { create({{"reg", "0" + big}, {"full_name", "G"}, {"short_name", "G"}}); }), DUPLICATE_REG);
  // Replaces the final 8 with 9, so the two texts differ only in the 28th digit. A double keeps
  // about 16 digits and would take them for the same registration; the empty message shows they
  // are distinct.
  EXPECT_EQ(message_of([&] { create({{"reg", big.substr(0, 27) + "9"}, {"full_name", "G"}, {"short_name", "G"}}); }),
            "");
  // An employee's own row never counts, but taking another's registration does.
  std::int64_t other = create(body(R"({"reg": "8", "full_name": "Hugo", "short_name": "Hugo"})"));
  // "008" reduces to "8", which is Hugo's own registration, so the search for duplicates has to
  // leave out the row being updated.
  EXPECT_EQ(message_of([&] { book().save_employee(body(R"({"reg": "008"})"), other); }), "");
  EXPECT_EQ(message_of([&] { book().save_employee(body(R"({"reg": "7"})"), other); }), DUPLICATE_REG);
}

TEST_F(Employees, UpdatesKeepWhatTheRequestLeavesOut) {
  std::int64_t id = create(body(R"({"reg": "5", "full_name": "Ana Lima", "short_name": "Ana", "sector": "Loja",
      "job_title": "Caixa", "daily_cents": 900, "hired_on": "2023-01-02"})"));
  // Sets two columns that the update below does not mention. They must survive it, as a save that
  // rebuilt the row from the request alone would blank them.
  connect().run("UPDATE employees SET terminated_on='2024-09-30',ferias_quitado_ate='2023-12-31' WHERE id=?", {id});
  Json before = row(id);
  // Moves the clock so that updated_at can differ from created_at; without it the check of the new
  // time would prove nothing.
  clock.advance(std::chrono::hours(1));

  // The second argument chooses the employee. The id inside the body is ignored, just as on
  // creation.
  EXPECT_EQ(book().save_employee(body(R"({"short_name": "Aninha", "id": 12345})"), id),
            (Json{{"ok", true}, {"employee_id", id}}));
  Json after = row(id);
  EXPECT_EQ(after["short_name"], "Aninha");
  EXPECT_EQ(after["updated_at"], "2024-05-31T15:02:03-03:00");
  // Everything but short_name and updated_at. created_at is in the list because a save must not
  // restamp it.
  for (const char* kept : {"reg", "full_name", "sector", "job_title", "contract", "daily_cents", "hired_on", "active",
                           "created_at", "terminated_on", "ferias_quitado_ate"})
    EXPECT_EQ(after[kept], before[kept]) << kept;
  EXPECT_EQ(last_audit()["detail"], "5 | Aninha | CLT | Loja / Caixa");

  // An empty body rewrites the stored values and still leaves an audit row.
  std::int64_t count = audits();
  // Nothing changes in the fields, yet the count rises by exactly one: an update is audited
  // whether or not it alters a value.
  book().save_employee(Json::object(), id);
  EXPECT_EQ(audits(), count + 1);
  EXPECT_EQ(last_audit()["action"], "Cadastro salvo");
  // A registration kept with its zeros by an older edition is stored without them on the next save.
  std::int64_t legacy = insert_employee("0042", "Caio");
  book().save_employee(Json::object(), legacy);
  EXPECT_EQ(row(legacy)["reg"], "42");

  // Given nulls and empty texts are values: they clear or switch off what they name.
  book().save_employee(body(R"({"hired_on": null, "active": null, "sector": ""})"), id);
  Json cleared = row(id);
  EXPECT_EQ(cleared["hired_on"], "");
  EXPECT_EQ(cleared["active"], 0);
  EXPECT_EQ(cleared["sector"], "");
  EXPECT_EQ(cleared["job_title"], "Caixa");
}

TEST_F(Employees, ActiveIsOneOnlyForTrueOrTheNumberOne) {
  std::int64_t id = create(body(R"({"reg": "1", "full_name": "Ana", "short_name": "Ana"})"));
  // value is JSON text parsed in the loop, which keeps the types apart: 1 and 1.0 are numbers
  // equal to one and switch the flag on, while "\"1\"" is a string and switches it off.
  struct Case {
    const char* value;
    int active;
  } cases[] = {{"true", 1}, {"1", 1},   {"1.0", 1},   {"\"1\"", 0}, {"2", 0},
               {"false", 0}, {"0", 0}, {"null", 0}, {"\"sim\"", 0}, {"0.5", 0}};
  for (const auto& c : cases) {
    // Sends only the flag, so the stored names and registration are validated and kept on each
    // round.
    book().save_employee({{"active", Json::parse(c.value)}}, id);
    EXPECT_EQ(row(id)["active"], c.active) << c.value;
  }
}

TEST_F(Employees, ContractChangesOnlyWithoutEntriesPlansOrFreelancerDays) {
  std::int64_t id = create(body(R"({"reg": "1", "full_name": "Ana", "short_name": "Ana"})"));
  // The rate travels with the contract because Ana was created without one, and a freelancer with
  // a rate of zero is refused.
  Json to_freelancer = body(R"({"contract": "FREELANCER", "daily_cents": 12000})");
  // Absences, vacations and terminations are no history for the contract.
  book().add_absence({{"employee_id", id}, {"kind", "inss"}, {"start_date", "2024-01-01"}});
  connect().run("INSERT INTO desligamentos(employee_id,tipo,data,motivo,ativo,criado) VALUES(?,'pedido','2024-05-01','',1,'x')", {id});
  EXPECT_EQ(message_of([&] { book().save_employee(to_freelancer, id); }), "");
  EXPECT_EQ(row(id)["contract"], "FREELANCER");

  // One statement for each kind of record that blocks a contract change. Each leaves a single
  // placeholder for the employee id, and the columns written are enough for the insert alone.
  const char* history[] = {
      "INSERT INTO entries(employee_id,competence,rubric,cents,source,updated_at) VALUES(?,'2024-05','grat',1,'manual','x')",
      "INSERT INTO plans(employee_id,rubric,kind,start_month,amount_cents,created_at) VALUES(?,'vale','recurring','2024-05',1,'x')",
      "INSERT INTO free_days(employee_id,work_date,cents,updated_at) VALUES(?,'2024-05-02',100,'x')",
  };
  for (const char* sql : history) {
    // A new employee for each statement, so the planted row is the only history that can cause the
    // refusal. The registration is 100 plus the audit count; creating an employee adds an audit,
    // so the number rises on each round and never repeats.
    std::int64_t other = create({{"reg", std::to_string(100 + audits())}, {"full_name", "Bia"}, {"short_name", "Bia"},
                                 {"contract", "FREELANCER"}, {"daily_cents", 100}});
    connect().run(sql, {other});
    EXPECT_EQ(message_of([&] { book().save_employee(body(R"({"contract": "CLT"})"), other); }), HISTORY) << sql;
    // Keeping the contract counts nothing.
    EXPECT_EQ(message_of([&] { book().save_employee(body(R"({"daily_cents": 200})"), other); }), "") << sql;
  }
}

TEST_F(Employees, ArchiveSetsTheTerminationDateAndUnarchiveClearsIt) {
  std::int64_t id = create(body(R"({"reg": "0031", "full_name": "Ana", "short_name": "Ana", "hired_on": "2024-02-10"})"));
  // Marks February as closed. The archiving below is dated inside it and still succeeds, so a
  // closed month does not block a termination date.
  connect().run("INSERT INTO month_closures(competence,snapshot,closed_at) VALUES('2024-02','{}','x')");

  // Eight digits are read as DDMMAAAA, so 10022024 is 10 February 2024, the hire day itself. The
  // unknown key x is ignored.
  EXPECT_EQ(book().archive({{"employee_id", id}, {"date", "10022024"}, {"x", 1}}), (Json{{"ok", true}}));
  EXPECT_EQ(row(id)["terminated_on"], "2024-02-10");
  EXPECT_EQ(last_audit()["detail"], "31 | desligamento 2024-02-10 | histórico preservado");
  EXPECT_EQ(last_audit()["action"], "Cadastro arquivado");
  // Status is worked out for a given month from the row, and the month of the termination already
  // counts as dismissed.
  EXPECT_EQ(Payroll::status(row(id), Json::array(), "2024-02"), "dismissed");

  // A second archiving replaces the date and leaves the active flag alone.
  book().save_employee(body(R"({"active": false})"), id);
  book().archive({{"employee_id", id}, {"date", "2024-03-15"}});
  EXPECT_EQ(row(id)["terminated_on"], "2024-03-15");
  EXPECT_EQ(row(id)["active"], 0);

  // Undoing sets active to 1 even though the employee was already inactive before the second
  // archiving. The earlier flag is not restored, so callers must switch it off again if they want
  // it off.
  EXPECT_EQ(book().unarchive({{"employee_id", id}}), (Json{{"ok", true}}));
  Json back = row(id);
  EXPECT_EQ(back["terminated_on"], "");
  EXPECT_EQ(back["active"], 1);
  EXPECT_EQ(last_audit()["action"], "Arquivamento desfeito");
  EXPECT_EQ(last_audit()["detail"], "31 | correção cadastral; não representa readmissão");
  EXPECT_EQ(Payroll::status(back, Json::array(), "2024-03"), "active");

  // Without a hire date any valid date is accepted.
  std::int64_t unhired = create(body(R"({"reg": "32", "full_name": "Bia", "short_name": "Bia"})"));
  EXPECT_EQ(message_of([&] { book().archive({{"employee_id", unhired}, {"date", "1900-01-01"}}); }), "");
}

// Every refusal, in the order the checks run, and the database left exactly as it was.
TEST_F(Employees, RefusalsChangeNothing) {
  // Hired on 10 February 2024, so that an archiving dated the 9th falls one day too early.
  std::int64_t ana = create(body(R"({"reg": "7", "full_name": "Ana", "short_name": "Ana", "hired_on": "2024-02-10"})"));
  // An update validates the merged record, not only the fields sent. Changing just the sector of
  // this row is therefore refused because of the digit in its stored name.
  std::int64_t bad = insert_employee("8", "Bia 2");  // stored before names were checked
  // Gets an entry on the next line, which makes it the employee whose contract can no longer
  // change.
  std::int64_t used = create(body(R"({"reg": "9", "full_name": "Caio", "short_name": "Caio"})"));
  connect().run("INSERT INTO entries(employee_id,competence,rubric,cents,source,updated_at) VALUES(?,'2024-05','grat',1,'manual','x')", {used});
  Json names = body(R"({"reg": "1", "full_name": "Duda", "short_name": "Duda"})");
  // Overlays the given keys on a request that is valid by itself, so a case fails only for the
  // fields it names.
  auto with = [&](Json extra) {
    Json p = names;
    for (auto it = extra.begin(); it != extra.end(); ++it) p[it.key()] = it.value();
    return p;
  };
  // Wrong in registration, contract and rate at once. It is sent with bad ids to show that the id
  // and the employee's existence are checked before any field.
  Json bad_everything = body(R"({"reg": 1, "contract": "x", "daily_cents": -1})");
  std::string too_long(81, 'a');
  // Cases with two faults fix the order of the checks. Contract "x" with a rate of 1.5 reports the
  // rate, and with 30 February as hire date it reports the date, so both are checked before the
  // contract.
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string message;
  } cases[] = {
      {"empty creation", [&] { book().save_employee(Json::object()); }, "Registro: use somente números."},
      {"reg as number", [&] { book().save_employee(with({{"reg", 7}})); }, "Registro: use somente números."},
      {"reg null", [&] { book().save_employee(with({{"reg", nullptr}})); }, "Registro: use somente números."},
      {"no full name", [&] { book().save_employee(body(R"({"reg": "1", "short_name": "D"})")); },
       "Nome completo: preencha um texto válido."},
      {"no short name", [&] { book().save_employee(body(R"({"reg": "1", "full_name": "Duda"})")); },
       "Nome abreviado: preencha um texto válido."},
      {"digits in a name", [&] { book().save_employee(with({{"full_name", "Duda 2"}})); },
       "Nome completo: use letras, acentos e espaços; sem números."},
      {"full stop in the full name", [&] { book().save_employee(with({{"full_name", "D. Silva"}})); },
       "Nome completo: use letras, acentos e espaços; sem números."},
      {"sector null", [&] { book().save_employee(with({{"sector", nullptr}})); }, "Setor: texto inválido."},
      {"job title too long", [&] { book().save_employee(with({{"job_title", too_long}})); },
       "Função: preencha um texto válido."},
      {"contract lower case", [&] { book().save_employee(with({{"contract", "clt"}})); }, "Contrato inválido."},
      {"contract with a space", [&] { book().save_employee(with({{"contract", "CLT "}})); }, "Contrato inválido."},
      {"contract null", [&] { book().save_employee(with({{"contract", nullptr}})); }, "Contrato inválido."},
      {"day rate before contract", [&] { book().save_employee(with({{"contract", "x"}, {"daily_cents", 1.5}})); },
       MONEY},
      {"day rate as text", [&] { book().save_employee(with({{"daily_cents", "100"}})); }, MONEY},
      {"hire date before contract", [&] { book().save_employee(with({{"contract", "x"}, {"hired_on", "2024-02-30"}})); },
       "Essa data não existe no calendário."},
      {"freelancer without rate", [&] { book().save_employee(with({{"contract", "FREELANCER"}})); },
       "Informe a diária desse freelancer."},
      {"duplicate registration", [&] { book().save_employee(with({{"reg", "0007"}})); }, DUPLICATE_REG},
      {"update id zero", [&] { book().save_employee(bad_everything, Json(0)); }, "Funcionário inválido."},
      {"update id as text", [&] { book().save_employee(bad_everything, Json("1")); }, "Funcionário inválido."},
      {"update unknown id", [&] { book().save_employee(bad_everything, Json(999)); }, "Funcionário não encontrado."},
      {"update sector null", [&] { book().save_employee(body(R"({"sector": null})"), ana); }, "Setor: texto inválido."},
      {"update freelancer to rate zero",
       [&] { book().save_employee(body(R"({"contract": "FREELANCER", "daily_cents": 0})"), ana); },
       "Informe a diária desse freelancer."},
      {"stored value that fails now", [&] { book().save_employee(body(R"({"sector": "Loja"})"), bad); },
       "Nome completo: use letras, acentos e espaços; sem números."},
      {"update to another's registration", [&] { book().save_employee(body(R"({"reg": "9"})"), ana); }, DUPLICATE_REG},
      {"contract change with history",
       [&] { book().save_employee(body(R"({"contract": "FREELANCER", "daily_cents": 5})"), used); }, HISTORY},
      {"archive id as text", [&] { book().archive(body(R"({"employee_id": "1", "date": "2024-03-01"})")); },
       "Funcionário inválido."},
      {"archive id before date", [&] { book().archive(body(R"({"employee_id": 0})")); }, "Funcionário inválido."},
      {"archive without date", [&] { book().archive({{"employee_id", ana}}); }, "Data inválida."},
      {"archive short date", [&] { book().archive({{"employee_id", ana}, {"date", "1/2/2024"}}); },
       "Informe uma data completa: DDMMAAAA."},
      {"archive unknown", [&] { book().archive(body(R"({"employee_id": 999, "date": "2024-03-01"})")); },
       "Funcionário não encontrado."},
      {"archive before hiring", [&] { book().archive({{"employee_id", ana}, {"date", "2024-02-09"}}); },
       "Desligamento anterior ao início do contrato."},
      {"unarchive without id", [&] { book().unarchive(Json::object()); }, "Funcionário inválido."},
      {"unarchive unknown", [&] { book().unarchive(body(R"({"employee_id": 999})")); }, "Funcionário não encontrado."},
  };
  for (const auto& c : cases) {
    // Taken again for each case, so a change is reported under the name of the case that made it.
    std::string before = dump();
    EXPECT_EQ(message_of(c.run), c.message) << c.name;
    EXPECT_EQ(dump(), before) << c.name;
  }
  // The archive's boundary: the hire day itself is accepted.
  EXPECT_EQ(message_of([&] { book().archive({{"employee_id", ana}, {"date", "2024-02-10"}}); }), "");
}

}  // namespace
