// The built program, started as the user starts it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "common/clock.h"
#include "common/json.h"
#include "common/sqlite.h"
#include "support/child_process.h"
#include "support/loopback_http.h"
#include "support/stand_in.h"
#include "support/system.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ChildProcess;

const std::string RULE(66, '=');
const std::string BANNER_END = " PARA ENCERRAR: Ctrl+C nesta janela\n\n";

bool banner_printed(const std::string& out) { return out.find(BANNER_END) != std::string::npos; }

/// The port in the banner's address line.
unsigned short banner_port(const std::string& out) {
  const std::string site = " SITE: http://127.0.0.1:";
  auto at = out.find(site);
  return at == std::string::npos ? 0 : static_cast<unsigned short>(std::stoi(out.substr(at + site.size())));
}

/// The port the README's walk of the API names; the reader puts the banner's port in its place.
const std::string SAMPLE_PORT = "porta=45678";

/// The shell block of the README's section on the API without the interface ("" when missing).
std::string readme_walk() {
  const std::string readme = testsupport::read_file(KAVU_README);
  const std::string open = "```sh\n";
  const auto section = readme.find("## The API without the interface");
  const auto begin = section == std::string::npos ? section : readme.find(open, section);
  if (begin == std::string::npos) return "";
  const auto end = readme.find("```", begin + open.size());
  return end == std::string::npos ? "" : readme.substr(begin + open.size(), end - begin - open.size());
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const auto end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

class Program : public ::testing::Test {
 protected:
  std::vector<std::pair<std::string, std::string>> env(const std::string& no_browser = "1") {
    return {{"KAVU_DADOS", data.string()}, {"KAVU_NO_BROWSER", no_browser}, {"PATH", bin.string()}};
  }
  testsupport::TempDir dir;
  std::filesystem::path data = dir.path() / "dados" / "novos";
  std::filesystem::path bin = dir.path() / "bin";  // holds only a stand-in for xdg-open
};

TEST_F(Program, StartsServesAndEndsCleanlyOnCtrlC) {
  ChildProcess kavu(KAVU_BINARY, env());
  ASSERT_TRUE(kavu.read_until(banner_printed, std::chrono::seconds(60))) << kavu.out() << kavu.err();
  const unsigned short port = banner_port(kavu.out());
  ASSERT_NE(port, 0);
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";
  EXPECT_EQ(kavu.out(), "\n" + RULE + "\n KAVU TARVELINOS | MORVA KAVU | SQLITE LOCAL\n" + RULE +
                            "\n SITE: " + address + "\n BANCO: " + (data / "kavu.sqlite3").string() +
                            "\n ACESSO: somente deste computador (127.0.0.1)\n" + BANNER_END);

  auto boot = testsupport::http_get(port, "/api/bootstrap").json();
  EXPECT_EQ(boot["port"], port);
  EXPECT_EQ(boot["storage_path"], (data / "kavu.sqlite3").string());
  auto state = testsupport::http_get(port, "/api/state");
  EXPECT_EQ(state.status, 200);
  EXPECT_EQ(state.json()["month"], wallclock::format_local(wallclock::now(), "%Y-%m"));
  EXPECT_EQ(state.json()["has_logo"], false);

  testsupport::LoopbackClient idle(port);  // an open connection does not hold the end back
  kavu.signal(SIGINT);
  EXPECT_EQ(kavu.wait(), 0) << kavu.err();
  const std::string closing = "\nSistema encerrado. Seus dados permanecem no disco.\n";
  EXPECT_EQ(kavu.out().substr(kavu.out().size() - closing.size()), closing);
  EXPECT_NE(kavu.out().find("\"GET /api/state HTTP/1.1\" 200 -"), std::string::npos);
  db::Connection c(data / "kavu.sqlite3", std::chrono::seconds(1));
  EXPECT_EQ(c.int_value("PRAGMA user_version"), 310);
}

// `kavu | less` left on its first page: the pipe fills and nobody empties it.
TEST_F(Program, KeepsAnsweringAndEndsOnCtrlCWhileNobodyReadsItsOutput) {
  const std::string closing = "\nSistema encerrado. Seus dados permanecem no disco.\n";
  // Whether the output is read once Ctrl+C has been pressed (the pager is closed after it) or
  // only after the program has ended (the pager is never touched).
  for (const bool read_after_ctrl_c : {true, false}) {
    SCOPED_TRACE(read_after_ctrl_c ? "read after Ctrl+C" : "read after the end");
    ChildProcess kavu(KAVU_BINARY, env());
    ASSERT_TRUE(kavu.read_until(banner_printed, std::chrono::seconds(60))) << kavu.out() << kavu.err();
    const unsigned short port = banner_port(kavu.out());
    ASSERT_NE(port, 0);
    // From here on the test reads nothing until Ctrl+C. Each request writes a console line of
    // about 4 KB: together many times a pipe's 64 KB. A request held up by the console would
    // run into the client's time-out.
    const int requests = 300;
    const std::string target = "/api/bootstrap?x=" + std::string(4000, 'a');
    testsupport::LoopbackClient client(port, std::chrono::seconds(5));
    for (int i = 0; i < requests; ++i) {
      testsupport::HttpRequest r;
      r.target = target;
      ASSERT_EQ(client.request(r).status, 200) << "request " << i;
    }

    kavu.signal(SIGINT);
    if (!read_after_ctrl_c) {
      // The closing line cannot get through a full pipe: the end gives up on it and exits.
      EXPECT_EQ(kavu.wait_unread(std::chrono::seconds(20)), 0);
    }
    EXPECT_EQ(kavu.wait(), 0) << kavu.err();
    const std::string& out = kavu.out();
    EXPECT_EQ(out.rfind("\n" + RULE + "\n KAVU TARVELINOS", 0), 0u);
    if (!read_after_ctrl_c) continue;
    ASSERT_GE(out.size(), closing.size());
    EXPECT_EQ(out.substr(out.size() - closing.size()), closing);
    // Every request is either on the console or in a count of lines not shown.
    int shown = 0;
    int dropped = 0;
    for (std::size_t at = 0; (at = out.find('\n', at)) != std::string::npos;) {
      const std::string_view line = std::string_view(out).substr(at + 1, out.find('\n', at + 1) - at - 1);
      if (line.find("\"GET " + target + " HTTP/1.1\" 200 -") != std::string_view::npos) ++shown;
      if (line.starts_with("[console] ")) dropped += std::stoi(std::string(line.substr(10)));
      ++at;
    }
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(shown + dropped, requests);
  }
}

// A reader without the interface follows exactly these commands, so they must keep working.
TEST_F(Program, TheReadmesWalkOfTheApiRunsAsWritten) {
  if (!testsupport::runs_shell_scripts()) GTEST_SKIP() << "the walk is a bash block";
  ChildProcess kavu(KAVU_BINARY, env());
  ASSERT_TRUE(kavu.read_until(banner_printed, std::chrono::seconds(60))) << kavu.out() << kavu.err();
  std::string walk = readme_walk();
  const auto sample = walk.find(SAMPLE_PORT);
  ASSERT_NE(sample, std::string::npos) << "README walk:\n" << walk;
  ASSERT_EQ(walk.find(SAMPLE_PORT, sample + 1), std::string::npos);
  walk.replace(sample, SAMPLE_PORT.size(), "porta=" + std::to_string(banner_port(kavu.out())));
  // A reader stops at the first command that fails; so does the test.
  const auto script = dir.path() / "walk.sh";
  testsupport::write_file(script, "#!/bin/bash\nset -e -o pipefail\n" + walk);
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);

  ChildProcess shell(script.string(), {}, dir.path().string());
  ASSERT_EQ(shell.wait(std::chrono::seconds(60)), 0) << shell.out() << shell.err();
  EXPECT_EQ(shell.err(), "");
  const auto replies = lines_of(shell.out());
  ASSERT_EQ(replies.size(), 4u) << shell.out();
  EXPECT_EQ(replies[0], R"({"ok": true, "employee_id": 1})");
  EXPECT_EQ(replies[1], R"({"ok": true, "month": "2024-06"})");
  const Json state = Json::parse(replies[2]);
  EXPECT_EQ(state["month"], "2024-06");
  EXPECT_EQ(state["closed"], false);
  ASSERT_EQ(state["employees"].size(), 1u);
  EXPECT_EQ(state["employees"][0]["full_name"], "Ana Souza");
  EXPECT_EQ(replies[3], R"({"ok": true})");

  // The download is a whole database that holds what the walk did.
  const auto copy_path = dir.path() / "kavu-copia.sqlite3";
  ASSERT_TRUE(std::filesystem::is_regular_file(copy_path));
  db::Connection copy(copy_path, std::chrono::seconds(1));
  EXPECT_EQ(copy.text_value("SELECT full_name FROM employees"), "Ana Souza");
  EXPECT_EQ(copy.text_value("SELECT competence FROM month_closures"), "2024-06");

  kavu.signal(SIGINT);
  EXPECT_EQ(kavu.wait(), 0) << kavu.err();
}

TEST_F(Program, ADatabaseOfANewerVersionEndsStartUpBeforeServing) {
  std::filesystem::create_directories(data);
  {
    db::Connection c(data / "kavu.sqlite3", std::chrono::seconds(1));
    c.exec("PRAGMA user_version = 311");
  }
  ChildProcess kavu(KAVU_BINARY, env());
  EXPECT_EQ(kavu.wait(), 1);
  EXPECT_EQ(kavu.out(), "");
  EXPECT_NE(kavu.err().find("Banco de uma versão mais nova. Não use este programa para rebaixar o banco."),
            std::string::npos)
      << kavu.err();
}

// Stored where no password and no recovery code could ever match it: the owner, who alone sees
// the console, is given a new code there, which opens the system; the error log says what
// happened, without the code.
TEST_F(Program, APasswordRecordNothingCouldOpenGetsANewRecoveryCodeOnTheConsole) {
  std::filesystem::create_directories(data);
  {
    db::Connection c(data / "kavu.sqlite3", std::chrono::seconds(1));
    c.exec("CREATE TABLE settings(key TEXT PRIMARY KEY,value TEXT NOT NULL);"
           "INSERT INTO settings VALUES('acesso_senha','{\"hash\": 5}')");
  }
  const std::string marker = " CÓDIGO DE RECUPERAÇÃO: ";
  ChildProcess kavu(KAVU_BINARY, env());
  const auto code_printed = [&](const std::string& out) {
    const auto at = out.find(marker);
    return at != std::string::npos && out.find('\n', at) != std::string::npos;
  };
  ASSERT_TRUE(kavu.read_until(code_printed, std::chrono::seconds(60))) << kavu.out() << kavu.err();
  const std::string out = kavu.out();
  EXPECT_TRUE(banner_printed(out.substr(0, out.find(" AVISO: "))));
  const std::string code = out.substr(out.find(marker) + marker.size(), 19);
  const unsigned short port = banner_port(out);

  EXPECT_EQ(testsupport::http_get(port, "/api/acesso/status").json()["liberado"], false);
  const std::string key = testsupport::http_get(port, "/api/bootstrap").json()["token"];
  testsupport::LoopbackClient client(port);
  testsupport::HttpRequest recover;
  recover.method = "POST";
  recover.target = "/api/acesso/recuperar";
  recover.headers = {{"X-Local-Key", key}, {"Content-Type", "application/json"}};
  recover.body = R"({"codigo": ")" + code + R"("})";
  EXPECT_EQ(client.request(recover).status, 200);
  EXPECT_EQ(testsupport::http_get(port, "/api/acesso/status").json()["senha_definida"], false);

  const Json logged = testsupport::http_get(port, "/api/erros").json();
  const std::string record = logged.dump();
  EXPECT_NE(record.find("nem o código de recuperação"), std::string::npos) << record;
  EXPECT_EQ(record.find(code), std::string::npos);

  kavu.signal(SIGINT);
  EXPECT_EQ(kavu.wait(), 0) << kavu.err();
}

TEST_F(Program, OpensTheBrowserOnTheBannersAddressUnlessToldNotTo) {
  if (!testsupport::browser_opener_on_path()) GTEST_SKIP() << "the system's shell opens the browser";
  std::filesystem::create_directories(bin);
  const auto opened = dir.path() / "aberto";
  testsupport::write_stand_in(bin / "xdg-open", "record " + opened.string());
  for (std::string value : {"1", "0"}) {
    std::filesystem::remove(opened);
    ChildProcess kavu(KAVU_BINARY, env(value));
    ASSERT_TRUE(kavu.read_until(banner_printed, std::chrono::seconds(60))) << kavu.err();
    const std::string address = "http://127.0.0.1:" + std::to_string(banner_port(kavu.out())) + "/";
    if (value == "0") {
      // The opener's output is its own; wait for the file it writes.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!std::filesystem::exists(opened) && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    }
    kavu.signal(SIGINT);
    EXPECT_EQ(kavu.wait(), 0);
    EXPECT_EQ(std::filesystem::exists(opened), value == "0") << value;
    if (value == "0") {
      EXPECT_EQ(testsupport::read_file(opened), "1|" + address + "|");
    }
  }
}

TEST_F(Program, EverythingAFirstStartCreatesIsReadableByItsOwnerOnly) {
  // The data folder holds every employee's pay and the password record.
  ChildProcess kavu(KAVU_BINARY, env());
  ASSERT_TRUE(kavu.read_until(banner_printed, std::chrono::seconds(60))) << kavu.out() << kavu.err();
  std::vector<std::filesystem::path> made = {dir.path() / "dados"};
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path() / "dados")) made.push_back(e.path());
  EXPECT_GE(made.size(), 7u) << "dados, novos, folhas, backups, automaticos, the database and its copies";
  for (const auto& p : made)
    EXPECT_TRUE(testsupport::is_private(p)) << p;
  kavu.signal(SIGINT);
  EXPECT_EQ(kavu.wait(), 0);
}

TEST_F(Program, TemporaryCopiesLeftByACrashAreGoneAfterAStart) {
  namespace fs = std::filesystem;
  const fs::path automaticos = data / "backups" / "automaticos";
  fs::create_directories(automaticos);
  fs::create_directories(data / "logs");
  const fs::path kept = automaticos / "kavu_auto_20240101_000000.sqlite3";
  testsupport::write_file(kept, "a real backup");
  const std::vector<fs::path> leftovers = {
      automaticos / "kavu_auto_20240102_000000.sqlite3.tmp-0a1b2c3d",
      automaticos / "kavu_auto_20240102_000000.sqlite3.tmp-0a1b2c3d-journal",
      data / "backups" / "kavu_20240102_000000_antes_compras.sqlite3.tmp-1f2e3d4c",
      data / "logs" / "erros.jsonl.tmp-99aa88bb",
  };
  for (const auto& p : leftovers) testsupport::write_file(p, std::string(4096, 'x'));

  ChildProcess kavu(KAVU_BINARY, env());
  ASSERT_TRUE(kavu.read_until(banner_printed, std::chrono::seconds(60))) << kavu.out() << kavu.err();
  for (const auto& p : leftovers) EXPECT_FALSE(fs::exists(p)) << p;
  EXPECT_EQ(testsupport::read_file(kept), "a real backup");
  kavu.signal(SIGINT);
  EXPECT_EQ(kavu.wait(), 0);
}

}  // namespace
