// A backup on request and the extra backup folder, over HTTP.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/json_text.h"
#include "server/state.h"
#include "support/http_app.h"
#include "support/system.h"

namespace {

namespace fs = std::filesystem;
using testsupport::HttpReply;
using testsupport::LoopbackClient;
using testsupport::read_file;
using testsupport::write_file;

const std::string BACKUP_NAME = "kavu_auto_20240531_140203.sqlite3";
const std::string NOT_FOUND = "Pasta não encontrada. Informe o caminho completo, por exemplo E:\\ ou C:\\Users\\Voce\\OneDrive.";
const std::string NO_PERMISSION = "Sem permissão para gravar nessa pasta.";

class BackupRoutes : public testsupport::HttpAppTest {
 protected:
  fs::path automaticos() const { return data / "backups" / "automaticos"; }
  std::optional<std::string> pasta() {
    return connect().text_value("SELECT value FROM settings WHERE key='backup_pasta'");
  }
  Json last_audit() { return *connect().row("SELECT action, detail FROM audits ORDER BY id DESC LIMIT 1"); }
  static std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  /// A folder of its own outside the data folder, as a pen drive would be.
  fs::path pen_drive() {
    fs::path p = dir.path() / "pen drive";
    fs::create_directories(p);
    return p;
  }
};

TEST_F(BackupRoutes, BackupNowWithOrWithoutABody) {
  struct Case {
    std::string body;
    testsupport::Headers headers;
  };
  const std::vector<Case> cases = {
      {"", {}},                                   // no Content-Length at all
      {"", {{"Content-Length", "0"}}},            // announced empty
      {R"({"motivo": "teste"})", {}},             // read and thrown away
      {"qualquer coisa", {{"Content-Type", "text/plain"}}},
  };
  for (const Case& c : cases) {
    fs::remove_all(automaticos());
    HttpReply reply = call("POST", "/api/backup/agora", c.body, c.headers);
    ASSERT_EQ(reply.status, 200) << c.body;
    EXPECT_EQ(reply.body, R"({"ok": true, "arquivo": ")" + BACKUP_NAME + R"(", "pasta_extra": "", "erro": ""})");
    EXPECT_EQ(names_in(automaticos()), std::vector<std::string>{BACKUP_NAME});
  }
  EXPECT_EQ(audit_actions(), std::vector<std::string>{});  // backups write no audit row
}

TEST_F(BackupRoutes, BackupNowRefusesAnOversizedBodyAndMakesNoBackup) {
  LoopbackClient client(port());
  // Refused on the announced length: the body never needs to arrive.
  client.send(client.format(request("POST", "/api/backup/agora", "", {{"Content-Length", "1000001"}})));
  HttpReply reply = client.receive();
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(reply.error(), "Arquivo/requisição excede o limite (976 KB).");
  EXPECT_FALSE(fs::exists(automaticos()));
  EXPECT_FALSE(connect().text_value("SELECT value FROM settings WHERE key='backup_ultimo'"));
}

TEST_F(BackupRoutes, AWritableFolderIsStoredTrimmedAndReceivesTheBackupAtOnce) {
  const fs::path pen = pen_drive();
  // Whatever is left under the test file's name is replaced and removed.
  write_file(pen / ".kavu_teste_gravacao", "de uma gravação interrompida");

  HttpReply reply = post("/api/backup/config", {{"pasta", " \t" + pen.string() + "  "}, {"outra", 1}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  const std::string extra = (pen / "KAVU_backups").string();
  EXPECT_EQ(reply.body, json_text::dumps(Json{{"ok", true}, {"arquivo", BACKUP_NAME}, {"pasta_extra", extra}, {"erro", ""}}));
  EXPECT_EQ(pasta(), pen.string());
  EXPECT_EQ(last_audit(), (Json{{"action", "Backup automático configurado"}, {"detail", "Pasta extra: " + pen.string()}}));
  EXPECT_EQ(names_in(pen), std::vector<std::string>{"KAVU_backups"});
  EXPECT_EQ(names_in(pen / "KAVU_backups"), std::vector<std::string>{BACKUP_NAME});
  EXPECT_EQ(names_in(automaticos()), std::vector<std::string>{BACKUP_NAME});

  // From now on a backup on request lands there too.
  fs::remove_all(pen / "KAVU_backups");
  EXPECT_EQ(call("POST", "/api/backup/agora").json()["pasta_extra"], extra);
  EXPECT_EQ(names_in(pen / "KAVU_backups"), std::vector<std::string>{BACKUP_NAME});
}

// A link under the test file's name, to a file of the user's, is replaced and removed: the check
// never writes through it.
TEST_F(BackupRoutes, ALinkUnderTheTestFilesNameIsReplacedAndNeverWrittenThrough) {
  const fs::path pen = pen_drive();
  write_file(dir.path() / "do usuário.txt", "intacto");
  if (const auto why = testsupport::plant_link(dir.path() / "do usuário.txt", pen / ".kavu_teste_gravacao",
                                               testsupport::LinkTo::file))
    GTEST_SKIP() << *why;
  HttpReply reply = post("/api/backup/config", {{"pasta", pen.string()}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(pasta(), pen.string());
  EXPECT_EQ(names_in(pen), std::vector<std::string>{"KAVU_backups"});
  EXPECT_EQ(read_file(dir.path() / "do usuário.txt"), "intacto");
}

TEST_F(BackupRoutes, EveryFalseValueOrBlankTextClearsTheFolderWithoutABackup) {
  const std::vector<Json> bodies = {
      {{"pasta", "  \t "}}, Json::object(), {{"pasta", nullptr}}, {{"pasta", false}}, {{"pasta", 0}},
      {{"pasta", ""}},      {{"pasta", Json::array()}},           {{"pasta", Json::object()}},
  };
  for (const Json& body : bodies) {
    connect().run("INSERT OR REPLACE INTO settings(key,value) VALUES('backup_pasta','/antiga')");
    HttpReply reply = post("/api/backup/config", body);
    EXPECT_EQ(reply.status, 200) << body.dump();
    EXPECT_EQ(reply.body, R"({"ok": true})") << body.dump();
    EXPECT_EQ(pasta(), "") << body.dump();
    EXPECT_EQ(last_audit(), (Json{{"action", "Backup automático configurado"}, {"detail", "Pasta extra: nenhuma"}}));
  }
  EXPECT_FALSE(fs::exists(automaticos()));
}

TEST_F(BackupRoutes, RefusesAFolderThatIsNotThereOrCannotBeWrittenAndKeepsTheOldOne) {
  const fs::path pen = pen_drive();
  write_file(pen / "arquivo.txt", "não é pasta");
  // The test file's name taken by a folder: the system refuses the write.
  fs::create_directory(pen / "ocupada");
  fs::create_directory(pen / "ocupada" / ".kavu_teste_gravacao");
  connect().run("INSERT INTO settings(key,value) VALUES('backup_pasta','/antiga')");
  const std::string before = dump();

  struct Case {
    Json pasta;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"backups", NOT_FOUND},  // relative: it would land wherever the program was started
      {"./pen drive", NOT_FOUND},
      {"E:\\", NOT_FOUND},
      {(pen / "nada aqui").string(), NOT_FOUND},
      {(pen / "arquivo.txt" / "sub").string(), NOT_FOUND},
      {(pen / "arquivo.txt").string(), NOT_FOUND},
      {pen.string() + std::string(1, '\0') + "/outra", NOT_FOUND},  // would be cut short at the system call
      {5, NOT_FOUND},
      {true, NOT_FOUND},
      {Json::array({pen.string()}), NOT_FOUND},
      {(pen / "ocupada").string(), NO_PERMISSION},
      // A folder of the system's own where it is a full path (Linux); on Windows it lacks a drive.
      {"/proc", fs::path("/proc").is_absolute() ? NO_PERMISSION : NOT_FOUND},
  };
  for (const Case& c : cases) {
    HttpReply reply = post("/api/backup/config", {{"pasta", c.pasta}});
    EXPECT_EQ(reply.status, 400) << c.pasta.dump();
    EXPECT_EQ(reply.error(), c.error) << c.pasta.dump();
  }
  EXPECT_EQ(dump(), before);
  EXPECT_FALSE(fs::exists(automaticos()));
  // No test file (nor its temporary name) is left behind.
  EXPECT_EQ(names_in(pen), (std::vector<std::string>{"arquivo.txt", "ocupada"}));
  EXPECT_EQ(names_in(pen / "ocupada"), std::vector<std::string>{".kavu_teste_gravacao"});
  EXPECT_TRUE(fs::is_directory(pen / "ocupada" / ".kavu_teste_gravacao"));
}

TEST_F(BackupRoutes, ConfigRefusesABodyThatIsNotAJsonObject) {
  const std::string before = dump();
  EXPECT_EQ(call("POST", "/api/backup/config", R"({"pasta": "/tmp"})", {{"Content-Type", "text/plain"}}).status, 415);
  EXPECT_EQ(call("POST", "/api/backup/config", R"(["/tmp"])").status, 400);
  EXPECT_EQ(call("POST", "/api/backup/config", "", {{"Content-Type", "application/json"}}).status, 413);
  EXPECT_EQ(dump(), before);
}

}  // namespace
