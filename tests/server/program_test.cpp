// The built program, started as the user starts it.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <thread>

#include "common/clock.h"
#include "common/sqlite.h"
#include "support/child_process.h"
#include "support/loopback_http.h"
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
  ChildProcess kavu(KAVU_BINARY, env());
  ASSERT_TRUE(kavu.read_until(banner_printed, std::chrono::seconds(60))) << kavu.out() << kavu.err();
  const unsigned short port = banner_port(kavu.out());
  ASSERT_NE(port, 0);
  // From here on the test reads nothing until the program has ended. Each request writes a
  // console line of about 4 KB: together many times a pipe's 64 KB.
  const int requests = 300;
  const std::string target = "/api/bootstrap?x=" + std::string(4000, 'a');
  testsupport::LoopbackClient client(port, std::chrono::seconds(5));
  for (int i = 0; i < requests; ++i) {
    testsupport::HttpRequest r;
    r.target = target;
    ASSERT_EQ(client.request(r).status, 200) << "request " << i;
  }

  kavu.signal(SIGINT);
  EXPECT_EQ(kavu.wait(), 0) << kavu.err();
  const std::string& out = kavu.out();
  EXPECT_EQ(out.rfind("\n" + RULE + "\n KAVU TARVELINOS", 0), 0u);
  const std::string closing = "\nSistema encerrado. Seus dados permanecem no disco.\n";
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

TEST_F(Program, OpensTheBrowserOnTheBannersAddressUnlessToldNotTo) {
  std::filesystem::create_directories(bin);
  const auto opened = dir.path() / "aberto";
  testsupport::write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$*\" > '" + opened.string() + ".tmp'\n/bin/mv '" +
                                                opened.string() + ".tmp' '" + opened.string() + "'\n");
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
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
      EXPECT_EQ(testsupport::read_file(opened), address);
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
    EXPECT_EQ(testsupport::mode_of(p), std::filesystem::is_directory(p) ? 0700u : 0600u) << p;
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
