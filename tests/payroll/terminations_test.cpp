/*
 * Tests registering a termination, cancelling it and saving its amounts, each through the payroll
 * book and then by reading the tables. Registering writes a row marked active and sets the
 * employee's termination date; that date's month is the one in which amounts may be saved, and
 * cancelling removes them again. A controlled clock makes the stored timestamps exact. The later
 * tests compare database dumps around refusals and forced failures, and finally let two
 * registrations race each other.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Exception.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/json_text.h"
#include "payroll/payroll.h"
#include "payroll/validation.h"
#include "support/failing_audit.h"
#include "support/month_records.h"
#include "support/refusal.h"
#include "support/requests.h"

namespace {

using testsupport::message_of;
using Strings = std::vector<std::string>;

const std::string CLOSED = "CONFLICT: Competência fechada. Reabra a folha antes de alterar valores.";
const std::string DUPLICATE =
    "CONFLICT: Este funcionário já tem desligamento registrado. Cancele o atual para corrigir.";
const std::string NOT_HERE = "CONFLICT: Este funcionário não tem rescisão nesta competência.";
const std::string MONEY(payroll::MSG_VALOR);
// The fixture's clock starts here, as the stored criado and updated_at values show. Tests that
// advance the clock expect later stamps counted from it.
const std::string STAMP = "2024-05-31T14:02:03-03:00";

class Terminations : public testsupport::MonthTest {
 protected:
  // Base classes are constructed before members, so the fixture's database helpers can already be
  // used in this initialiser.
  std::int64_t ana = insert_employee("12", "Ana");

  // In these helpers a who of 0 stands for Ana, so an id of 0 cannot be sent through them. The
  // test for it builds its request directly.
  Json notice(const Json& from, const Json& to, std::int64_t who = 0) {
    return book().desligar(
        {{"employee_id", who ? who : ana}, {"tipo", "aviso_trabalhado"}, {"aviso_inicio", from}, {"aviso_fim", to}});
  }
  Json dated(const std::string& tipo, const Json& data, std::int64_t who = 0) {
    return book().desligar({{"employee_id", who ? who : ana}, {"tipo", tipo}, {"data", data}});
  }
  Json cancel(std::int64_t who = 0) { return book().cancelar_desligamento({{"employee_id", who ? who : ana}}); }
  // The extra keys are merged into the request, so a test can add amounts or put a malformed
  // employee id in place of the valid one.
  Json amounts(const Json& extra, const std::string& m = "2024-06", std::int64_t who = 0) {
    return book().salvar_rescisao(testsupport::with_keys({{"month", m}, {"employee_id", who ? who : ana}}, extra));
  }
  // Gives a null Json when the employee has no active termination, which is what the test expects
  // after cancelling.
  Json active_row(std::int64_t who = 0) {
    auto row = connect().row("SELECT tipo,aviso_inicio,aviso_fim,data,motivo,criado,ativo FROM desligamentos WHERE "
                             "employee_id=? AND ativo=1",
                             {who ? who : ana});
    return row ? *row : Json();
  }
  std::string terminated_on(std::int64_t who = 0) {
    // A cleared date is read back as an empty string.
    return *connect().text_value("SELECT terminated_on FROM employees WHERE id=?", {who ? who : ana});
  }
  Json last_audit() { return *connect().row("SELECT action,detail FROM audits ORDER BY id DESC LIMIT 1"); }
};

TEST_F(Terminations, AWorkedNoticeEndsOnItsLastDay) {
  // The two dates use different accepted forms, both with the day first, and are stored year
  // first. Comparing the serialized text also fixes the order of the keys in the reply.
  EXPECT_EQ(json_text::dumps(notice("10/05/2024", "08062024")), R"({"ok": true, "competencia_rescisao": "2024-06"})");
  EXPECT_EQ(json_text::dumps(active_row()),
            R"({"tipo": "aviso_trabalhado", "aviso_inicio": "2024-05-10", "aviso_fim": "2024-06-08", )"
            R"("data": "2024-06-08", "motivo": "", "criado": "2024-05-31T14:02:03-03:00", "ativo": 1})");
  EXPECT_EQ(terminated_on(), "2024-06-08");
  EXPECT_EQ(*connect().text_value("SELECT updated_at FROM employees WHERE id=?", {ana}), STAMP);
  EXPECT_EQ(last_audit(), (Json{{"action", "Desligamento registrado"},
                                {"detail", "12 | Aviso prévio trabalhado | aviso 2024-05-10 a 2024-06-08 | rescisão "
                                           "pendente na competência 2024-06"}}));

  // A one-day notice; a `data` in the request is not read for a worked notice.
  std::int64_t bia = insert_employee("13", "Bia");
  // The value of data is not a date, so reading it would cause a refusal. The stored date comes
  // from the end of the notice instead.
  EXPECT_EQ(book().desligar({{"employee_id", bia}, {"tipo", "aviso_trabalhado"}, {"aviso_inicio", "2024-07-01"},
                             {"aviso_fim", "2024-07-01"}, {"data", "nada"}})["competencia_rescisao"],
            "2024-07");
  EXPECT_EQ(active_row(bia)["data"], "2024-07-01");
}

// The limit applies to the difference between the dates, not to the days counted inclusively. From
// 2 January 2023 to 2 May is 29 + 28 + 31 + 30 + 2 = 120 and passes. In 2024 the extra day of
// February brings the last accepted end forward to 1 May.
TEST_F(Terminations, TheNoticeLastsAtMostOneHundredTwentyDays) {
  struct Case {
    const char* from;
    const char* to;
    std::string message;
  } cases[] = {
      {"2023-01-02", "2023-05-02", ""},  // 120 days apart in a common year
      {"2023-01-02", "2023-05-03", "Aviso prévio acima de 120 dias: confira as datas."},
      {"2024-01-02", "2024-05-01", ""},  // 29 February counted
      {"2024-01-02", "2024-05-02", "Aviso prévio acima de 120 dias: confira as datas."},
      {"2024-05-02", "2024-05-01", "O fim do aviso deve ser igual ou posterior ao início."},
      {"2024-12-20", "2025-01-10", ""},
  };
  for (const auto& c : cases) {
    // Each case needs its own employee because an accepted notice would block the next one. The
    // number grows with the employee count, which keeps it unique.
    std::int64_t who = insert_employee(std::to_string(100 + count("SELECT COUNT(*) FROM employees")), "Caso");
    EXPECT_EQ(message_of([&] { notice(c.from, c.to, who); }), c.message) << c.from << " " << c.to;
  }
}

TEST_F(Terminations, OtherKindsCarryTheDateAloneAndIgnoreNoticeDates) {
  // Blanks around the date are dropped and those inside the reason are reduced to one. The notice
  // dates would be refused if they were read, but for this kind they are stored empty.
  EXPECT_EQ(book().desligar({{"employee_id", ana}, {"tipo", "justa_causa"}, {"data", " 31/05/2024 "},
                             {"aviso_inicio", "x"}, {"aviso_fim", "2024-05-01"}, {"motivo", "  falta   grave "}}),
            (Json{{"ok", true}, {"competencia_rescisao", "2024-05"}}));
  Json row = active_row();
  EXPECT_EQ(row["aviso_inicio"], "");
  EXPECT_EQ(row["aviso_fim"], "");
  EXPECT_EQ(row["data"], "2024-05-31");
  EXPECT_EQ(row["motivo"], "falta grave");
  EXPECT_EQ(last_audit()["detail"], "12 | Justa causa | data 2024-05-31 | rescisão pendente na competência 2024-05");

  for (const char* tipo : {"pedido", "sem_justa_causa"}) {
    // The two kinds get different numbers, so the audit line checked after the loop can be tied to
    // the second one.
    std::int64_t who = insert_employee(tipo[0] == 'p' ? "20" : "21", "Outro");
    dated(tipo, "2024-06-03", who);
    EXPECT_EQ(active_row(who)["tipo"], tipo);
  }
  EXPECT_EQ(last_audit()["detail"],
            "21 | Dispensa sem justa causa (aviso indenizado) | data 2024-06-03 | rescisão pendente na competência 2024-06");
}

TEST_F(Terminations, TheNoticeStartOrTheDateMustNotPrecedeTheHiring) {
  set_employee(ana, "hired_on", "2024-03-10");
  const std::string before_hire = "Data anterior ao início do contrato.";
  EXPECT_EQ(message_of([&] { dated("pedido", "2024-03-09"); }), before_hire);
  // The notice's start is what counts, even when it ends after the hiring.
  EXPECT_EQ(message_of([&] { notice("2024-03-09", "2024-04-30"); }), before_hire);
  EXPECT_EQ(message_of([&] { dated("pedido", "2024-03-10"); }), "");
  // The hiring day itself is accepted, so a termination is now active. It has to be cancelled
  // before the notice can be tried, or the duplicate check would answer.
  cancel();
  EXPECT_EQ(message_of([&] { notice("2024-03-10", "2024-04-30"); }), "");

  // Without a hire date nothing is compared; an archived employee or a freelancer may be terminated.
  std::int64_t eva = insert_employee("40", "Eva", "FREELANCER", 100);
  set_employee(eva, "active", 0);
  // A termination date on the employee alone, without an active termination row, does not count as
  // a duplicate. The new date replaces it even though it is much earlier.
  set_employee(eva, "terminated_on", "2023-01-31");
  EXPECT_EQ(message_of([&] { dated("pedido", "1900-01-01", eva); }), "");
  EXPECT_EQ(terminated_on(eva), "1900-01-01");
}

TEST_F(Terminations, OneActiveTerminationAtATimeAndCancellingClearsItsMonth) {
  dated("pedido", "2024-06-15");
  // Refused whatever the kind and month, and before the closed-month check.
  close_with("2024-07", Json::object(), STAMP);
  EXPECT_EQ(message_of([&] { notice("2024-07-01", "2024-07-10"); }), DUPLICATE);
  EXPECT_EQ(message_of([&] { dated("justa_causa", "2024-09-01"); }), DUPLICATE);

  amounts({{"verbas_cents", 150000}, {"fgts_cents", 9000}});
  rescisao(ana, "2024-03", 1, 1);  // another month's row (not this termination's) stays
  // Cancelling does not reactivate the employee: the flag is still 0 when it is checked below.
  set_employee(ana, "active", 0);
  // Moves the clock from 14:02:03 to 16:02:03, so the update stamp checked below must come from
  // the cancellation and not from the registration.
  clock.advance(std::chrono::hours(2));
  EXPECT_EQ(cancel(), (Json{{"ok", true}}));
  EXPECT_EQ(active_row(), Json());
  // The cancelled termination is kept with ativo 0. Registering again therefore makes two rows
  // instead of reviving the old one.
  EXPECT_EQ(count("SELECT COUNT(*) FROM desligamentos WHERE ativo=0"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM rescisoes WHERE competence='2024-06'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM rescisoes WHERE competence='2024-03'"), 1);
  EXPECT_EQ(terminated_on(), "");
  EXPECT_EQ(connect().int_value("SELECT active FROM employees WHERE id=?", {ana}), 0);
  EXPECT_EQ(*connect().text_value("SELECT updated_at FROM employees WHERE id=?", {ana}), "2024-05-31T16:02:03-03:00");
  EXPECT_EQ(last_audit(), (Json{{"action", "Desligamento cancelado"},
                                {"detail", "12 | Pedido de demissão | correção; valores de rescisão da competência removidos"}}));

  EXPECT_EQ(message_of([&] { cancel(); }), "Não há desligamento ativo para cancelar.");
  // Registered again in the same month: a new row, and no amounts until they are saved again.
  dated("sem_justa_causa", "2024-06-20");
  EXPECT_EQ(count("SELECT COUNT(*) FROM desligamentos"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM rescisoes WHERE competence='2024-06'"), 0);
  EXPECT_EQ(terminated_on(), "2024-06-20");

  // A kind that the table does not list is named as stored.
  connect().run("UPDATE desligamentos SET tipo='antigo' WHERE ativo=1");
  cancel();
  EXPECT_EQ(last_audit()["detail"], "12 | antigo | correção; valores de rescisão da competência removidos");
}

TEST_F(Terminations, CancellingClearsADateWrittenByArchiving) {
  dated("pedido", "2024-06-15");
  // Archiving names a later day than the termination. Cancelling still has to leave the employee's
  // date empty and not go back to either of them.
  book().archive({{"employee_id", ana}, {"date", "2024-06-30"}});
  cancel();
  EXPECT_EQ(terminated_on(), "");
}

TEST_F(Terminations, AmountsOnlyInTheTerminationMonthAndEveryKeyReplaced) {
  EXPECT_EQ(message_of([&] { amounts(Json::object()); }), NOT_HERE);  // never terminated
  dated("pedido", "2024-06-15");
  EXPECT_EQ(amounts({{"verbas_cents", 250000}, {"fgts_cents", 30000}, {"nota", " acerto  final "}}), (Json{{"ok", true}}));
  // Filters by employee alone and reads one row, which is enough here because repeated saves for
  // the month replace the same row.
  auto row = [&] {
    return json_text::dumps(*connect().row(
        "SELECT employee_id,competence,verbas_cents,fgts_cents,nota,updated_at FROM rescisoes WHERE employee_id=?", {ana}));
  };
  EXPECT_EQ(row(), R"({"employee_id": 1, "competence": "2024-06", "verbas_cents": 250000, "fgts_cents": 30000, )"
                   R"("nota": "acerto final", "updated_at": "2024-05-31T14:02:03-03:00"})");
  EXPECT_EQ(last_audit(), (Json{{"action", "Rescisão lançada"}, {"detail", "12 | 2024-06 | verbas 250000 | FGTS 30000 centavos"}}));

  // Keys left out become 0 and "": nothing is carried from the earlier save, nothing deleted.
  clock.advance(std::chrono::minutes(1));
  amounts({{"fgts_cents", 100}});
  EXPECT_EQ(row(), R"({"employee_id": 1, "competence": "2024-06", "verbas_cents": 0, "fgts_cents": 100, )"
                   R"("nota": "", "updated_at": "2024-05-31T14:03:03-03:00"})");
  amounts(Json::object());
  // Saving an empty request leaves a row of zeros. Cancelling is what removes the row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM rescisoes WHERE verbas_cents=0 AND fgts_cents=0"), 1);
  EXPECT_EQ(last_audit()["detail"], "12 | 2024-06 | verbas 0 | FGTS 0 centavos");

  // LIMIT itself is accepted, and one cent more is refused.
  amounts({{"verbas_cents", payroll::LIMIT}});
  EXPECT_EQ(message_of([&] { amounts({{"verbas_cents", payroll::LIMIT + 1}}); }), MONEY);
  // Another open month is not the termination's.
  EXPECT_EQ(message_of([&] { amounts(Json::object(), "2024-05"); }), NOT_HERE);
  cancel();
  EXPECT_EQ(message_of([&] { amounts(Json::object()); }), NOT_HERE);
}

// Every refusal, in the order the checks run, and the database left exactly as it was.
TEST_F(Terminations, RefusalsChangeNothing) {
  std::int64_t bia = insert_employee("13", "Bia");
  set_employee(bia, "hired_on", "2024-03-10");
  std::int64_t caio = insert_employee("14", "Caio");
  dated("pedido", "2024-06-15");
  // Caio's termination has to be stored before April is closed below, since registering in a
  // closed month is refused. It then serves to show that cancelling in a closed month is refused
  // too.
  dated("pedido", "2024-04-30", caio);
  close_with("2024-04", Json::object(), STAMP);
  close_with("2024-08", Json::object(), STAMP);
  const std::string long_text(251, 'a');
  // A valid request for Bia, who has no termination, so that a row fails because of the keys it
  // changes. Where a row breaks two keys, the message tells which is checked first: a null motivo
  // is reported before the unknown tipo.
  Json notice_req = {{"employee_id", bia}, {"tipo", "aviso_trabalhado"}, {"aviso_inicio", "2024-05-01"},
                     {"aviso_fim", "2024-05-31"}};
  using testsupport::with_keys;
  struct Case {
    const char* name;
    // The calls are stored and run later in the loop, so that a dump can be taken just before each
    // one.
    std::function<void()> run;
    std::string message;
  } cases[] = {
      {"id as text", [&] { book().desligar(with_keys(notice_req, {{"employee_id", "13"}, {"tipo", "x"}})); },
       "Funcionário inválido."},
      {"id absent", [&] { book().desligar({{"tipo", "pedido"}, {"data", "2024-05-01"}}); }, "Funcionário inválido."},
      {"motivo null before tipo", [&] { book().desligar(with_keys(notice_req, {{"motivo", nullptr}, {"tipo", "x"}})); },
       "Observação: texto inválido."},
      {"motivo of 251", [&] { book().desligar(with_keys(notice_req, {{"motivo", long_text}})); },
       "Observação: preencha um texto válido."},
      {"tipo absent", [&] { book().desligar({{"employee_id", bia}, {"data", "2024-05-01"}}); },
       "Escolha o tipo de desligamento."},
      {"tipo as label", [&] { book().desligar(with_keys(notice_req, {{"tipo", "Justa causa"}})); },
       "Escolha o tipo de desligamento."},
      {"notice start absent", [&] { book().desligar({{"employee_id", bia}, {"tipo", "aviso_trabalhado"}}); },
       "Data inválida."},
      {"notice start empty before end", [&] { book().desligar(with_keys(notice_req, {{"aviso_inicio", ""}, {"aviso_fim", 1}})); },
       "Informe uma data completa: DDMMAAAA."},
      {"notice end no such day", [&] { book().desligar(with_keys(notice_req, {{"aviso_fim", "31/06/2024"}})); },
       "Essa data não existe no calendário."},
      {"date absent", [&] { book().desligar({{"employee_id", bia}, {"tipo", "pedido"}}); }, "Data inválida."},
      {"date empty", [&] { dated("pedido", "", bia); }, "Informe uma data completa: DDMMAAAA."},
      {"date year 2200", [&] { dated("pedido", "01012200", bia); }, "Ano fora do intervalo permitido."},
      {"unknown employee", [&] { dated("pedido", "2024-05-01", 999); }, "Funcionário não encontrado."},
      {"before hiring", [&] { dated("pedido", "2024-03-09", bia); }, "Data anterior ao início do contrato."},
      {"duplicate", [&] { dated("pedido", "2024-08-01"); }, DUPLICATE},
      {"closed month", [&] { dated("pedido", "2024-08-01", bia); }, CLOSED},
      {"cancel id zero", [&] { book().cancelar_desligamento({{"employee_id", 0}}); }, "Funcionário inválido."},
      {"cancel unknown", [&] { cancel(999); }, "Funcionário não encontrado."},
      {"cancel none active", [&] { cancel(bia); }, "Não há desligamento ativo para cancelar."},
      {"cancel closed month", [&] { cancel(caio); }, CLOSED},
      {"amounts month spaced", [&] { amounts({{"employee_id", "x"}}, " 2024-06"); }, std::string(payroll::MSG_COMPETENCIA)},
      {"amounts month as MM/AAAA", [&] { amounts(Json::object(), "06/2024"); }, std::string(payroll::MSG_COMPETENCIA)},
      {"amounts id zero", [&] { amounts({{"verbas_cents", -1}}, "2024-06", -1); }, "Funcionário inválido."},
      {"verbas null", [&] { amounts({{"verbas_cents", nullptr}}); }, MONEY},
      {"verbas fraction", [&] { amounts({{"verbas_cents", 150.5}}); }, MONEY},
      {"verbas text", [&] { amounts({{"verbas_cents", "100"}}); }, MONEY},
      {"fgts negative", [&] { amounts({{"fgts_cents", -1}}); }, MONEY},
      {"fgts true before nota", [&] { amounts({{"fgts_cents", true}, {"nota", 1}}); }, MONEY},
      {"nota null", [&] { amounts({{"nota", nullptr}}); }, "Observação: texto inválido."},
      {"amounts closed month before the employee", [&] { amounts(Json::object(), "2024-04", 999); }, CLOSED},
      {"amounts unknown employee", [&] { amounts(Json::object(), "2024-06", 999); }, "Funcionário não encontrado."},
      {"amounts of another month", [&] { amounts(Json::object(), "2024-07"); }, NOT_HERE},
  };
  for (const auto& c : cases) {
    // Taken anew for each case, so that a stray write is blamed on the case that made it and not
    // on those after it.
    std::string before = dump();
    EXPECT_EQ(message_of(c.run), c.message) << c.name;
    EXPECT_EQ(dump(), before) << c.name;
  }
  // Ana's hire date comes after her stored termination's: the hire check runs before the duplicate check.
  set_employee(ana, "hired_on", "2024-01-01");
  // Ana still has an active termination, so this date breaks two rules at once and the message
  // shows which one is tested first.
  EXPECT_EQ(message_of([&] { dated("pedido", "2023-12-31"); }), "Data anterior ao início do contrato.");
}

TEST_F(Terminations, AFailureAtTheLastWriteUndoesEachOperation) {
  // Gives the cancel and amounts cases something to work on. Because each failed operation is
  // undone, the amounts case still finds the termination that the cancel case tried to remove.
  dated("pedido", "2024-06-15");
  amounts({{"verbas_cents", 100}});
  std::int64_t bia = insert_employee("13", "Bia");
  struct Case {
    const char* name;
    std::function<void()> run;
  } cases[] = {
      {"register", [&] { notice("2024-05-01", "2024-05-31", bia); }},
      {"cancel", [&] { cancel(); }},
      {"amounts", [&] { amounts({{"verbas_cents", 200}, {"nota", "nova"}}); }},
  };
  for (const auto& c : cases) {
    const std::string before = dump();
    {
      // The inner block ends the forced failure before the dump is compared and before the next
      // case starts.
      testsupport::FailingAudit failing(db_file);
      EXPECT_THROW(c.run(), SQLite::Exception) << c.name;
    }
    EXPECT_EQ(dump(), before) << c.name;
  }
}

// Two registrations at once, by two threads of one program and by two programs (each with its
// own lock, as a second instance would have): the write transaction lets exactly one through.
TEST_F(Terminations, ConcurrentRegistrationsLetExactlyOneThrough) {
  // A second mutex stands for another program: a thread holding it does not keep out a thread
  // holding the book's own lock, so the database has to settle the race.
  std::recursive_mutex other_process;
  for (bool shared_lock : {true, false}) {
    // The first round leaves one termination active. Without cancelling it, both attempts of the
    // second round would be refused.
    if (shared_lock == false) cancel();
    // Both threads update these counters, so they have to be atomic.
    std::atomic<int> passed = 0, refused = 0;
    auto attempt = [&](std::recursive_mutex& lock, const char* date) {
      // Each attempt has its own Payroll on the same database file, and the lock passed in decides
      // whether the two threads exclude each other in memory.
      Payroll own(db_file, book().rubrics, lock);
      std::string message = message_of([&] { own.desligar({{"employee_id", ana}, {"tipo", "pedido"}, {"data", date}}); });
      (message.empty() ? passed : refused) += 1;
      if (!message.empty()) {
        // The loser has to see the winner's row and report a duplicate. An error about a busy
        // database would also count as refused, but it would fail here.
        EXPECT_EQ(message, DUPLICATE);
      }
    };
    Payroll shared = book();
    std::thread first([&] { attempt(shared.lock, "2024-06-10"); });
    std::thread second([&] { attempt(shared_lock ? shared.lock : other_process, "2024-07-10"); });
    // Both threads use local variables by reference, so they have to finish before the counters
    // are read and before this round's variables go out of scope.
    first.join();
    second.join();
    EXPECT_EQ(passed.load(), 1) << shared_lock;
    EXPECT_EQ(refused.load(), 1) << shared_lock;
    // The counters tell what the callers were told, and this tells what was stored. No other
    // employee is terminated in this test, so the total is Ana's.
    EXPECT_EQ(count("SELECT COUNT(*) FROM desligamentos WHERE ativo=1"), 1);
  }
}

}  // namespace
