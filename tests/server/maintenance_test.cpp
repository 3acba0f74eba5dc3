/*
 * Drives the maintenance cycle directly, without its scheduling, and watches what it leaves
 * behind: files in the automatic backup folder, records in the error log and requests reaching a
 * loopback server. Each cycle checks whether a backup is due and, when sending is on, posts the
 * pending error records. The tests steer it through stored settings, a clock moved by hand and the
 * process-wide support address, which has to be set before the cycle runs.
 */
#include <gtest/gtest.h>

#include <thread>

#include "acesso/error_log.h"
#include "acesso/settings.h"
#include "server/maintenance.h"
#include "server/settings.h"
#include "server/state.h"
#include "store/data_access.h"
#include "support/loopback_http_server.h"
#include "support/shell.h"

namespace {

namespace fs = std::filesystem;

class MaintenanceTest : public testsupport::ShellTest {
 protected:
  // The support address outlives a test, so it is reset here; otherwise the next test could post
  // to a server that has already stopped.
  ~MaintenanceTest() override { server::definir_suporte_url(""); }

  void sending(bool on) {
    server::writing([&](db::Connection& c) { acesso::definir_envio(c, on); });
  }
  std::size_t backups() {
    fs::path folder = server::BACKUP_DIR / "automaticos";
    // The folder may not exist before the first automatic backup, and that counts as zero instead
    // of listing a missing folder.
    return fs::exists(folder) ? names_in(folder).size() : 0;
  }
};

TEST_F(MaintenanceTest, ErrorLogLivesInTheDataFolder) {
  EXPECT_EQ(server::erros().arq, server::DATA / "logs" / "erros.jsonl");
  // Asking for the log object and its path creates nothing on disk.
  EXPECT_FALSE(fs::exists(server::DATA / "logs"));
}

TEST_F(MaintenanceTest, CycleBacksUpOnlyWhenDue) {
  testsupport::LoopbackHttpServer support(200);
  server::definir_suporte_url(support.url());
  server::ciclo_de_manutencao();  // none recorded
  EXPECT_EQ(backups(), 1u);
  clock.advance(std::chrono::hours(1));
  server::ciclo_de_manutencao();
  EXPECT_EQ(backups(), 1u);
  // 1 + 23 hours puts this cycle exactly 24 hours after the first backup, which is already due; at
  // 1 hour it was not.
  clock.advance(std::chrono::hours(23));
  server::ciclo_de_manutencao();
  EXPECT_EQ(backups(), 2u);
  EXPECT_TRUE(support.requests().empty());  // sending is on, but nothing is pending
}

TEST_F(MaintenanceTest, FailedBackupCheckIsLoggedOncePerCycle) {
  sending(false);
  // This text cannot be read as a time, so the backup check fails in both cycles: one record each,
  // two in all, and no backup made.
  set_setting("backup_ultimo", "quebrado");
  server::ciclo_de_manutencao();
  server::ciclo_de_manutencao();
  auto records = server::erros().listar();
  ASSERT_EQ(records.size(), 2u);
  for (const Json& r : records) {
    EXPECT_EQ(r["onde"], "backup_automatico");
    EXPECT_EQ(r["tipo"], "ValidationError");
  }
  EXPECT_EQ(backups(), 0u);
}

TEST_F(MaintenanceTest, PendingErrorsAreSentWithTheCompanyCnpjWhenSendingIsOn) {
  // A well-formed time keeps the backup check from logging an error of its own, so the record
  // registered below is the only one pending.
  set_setting("backup_ultimo", "2024-05-31T14:00:00");
  set_setting("cnpj", "12.345.678/0001-90");
  testsupport::LoopbackHttpServer support(200);
  server::definir_suporte_url(support.url());
  server::erros().registrar("servidor", "RuntimeError");

  server::ciclo_de_manutencao();

  auto requests = support.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/kavu/erros");
  Json body = Json::parse(requests[0].body);
  EXPECT_EQ(body["cnpj"], "12.345.678/0001-90");
  EXPECT_EQ(body["instalacao"], server::identificador_instalacao());
  EXPECT_TRUE(server::erros().pendentes().empty());

  server::ciclo_de_manutencao();  // nothing pending any more
  EXPECT_EQ(support.requests().size(), 1u);
}

TEST_F(MaintenanceTest, NothingIsSentWhenSendingIsOff) {
  set_setting("backup_ultimo", "2024-05-31T14:00:00");
  testsupport::LoopbackHttpServer support(200);
  server::definir_suporte_url(support.url());
  server::erros().registrar("servidor", "RuntimeError");
  sending(false);
  server::ciclo_de_manutencao();
  EXPECT_TRUE(support.requests().empty());
  // The record is kept, not dropped, so it can still go out once sending is turned on.
  EXPECT_EQ(server::erros().pendentes().size(), 1u);
}

TEST_F(MaintenanceTest, UnreachableSupportServerLeavesRecordsPending) {
  set_setting("backup_ultimo", "2024-05-31T14:00:00");
  server::definir_suporte_url("http://127.0.0.1:" + std::to_string(testsupport::closed_loopback_port()));
  server::erros().registrar("servidor", "RuntimeError");
  // The cycle swallows the failed connection, while the direct call below lets it through to its
  // caller; the record stays pending after both.
  EXPECT_NO_THROW(server::ciclo_de_manutencao());
  EXPECT_EQ(server::erros().pendentes().size(), 1u);
  EXPECT_ANY_THROW(server::enviar_erros());  // a send on request reports the failure
  EXPECT_EQ(server::erros().pendentes().size(), 1u);
}

TEST_F(MaintenanceTest, SendingWithNothingPendingContactsNoServer) {
  testsupport::LoopbackHttpServer support(200);
  server::definir_suporte_url(support.url());
  EXPECT_EQ(server::enviar_erros(), 0);
  EXPECT_TRUE(support.requests().empty());
}

TEST_F(MaintenanceTest, RecordsWrittenAtOnceThroughTwoObjectsAreBothKept) {
  std::thread a([] { server::erros().registrar("servidor", "A"); });
  std::thread b([] { server::erros().registrar("servidor", "B"); });
  // Both threads must finish before the log is read. Had one write replaced the other, the list
  // would hold 1 record.
  a.join();
  b.join();
  EXPECT_EQ(server::erros().listar().size(), 2u);
}

}  // namespace
