// Restoring an uploaded database over HTTP: the vetting, the copy with its safety snapshot, the
// schema step, and what the restore must not carry in from the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <set>
#include <thread>

#include "server/state.h"
#include "store/data_access.h"
#include "support/restore_files.h"

namespace {

namespace fs = std::filesystem;
using namespace testsupport;

const std::string NOT_OURS = "Backup não é deste sistema.";

class RestoreRoute : public RestoreTest {};

TEST_F(RestoreRoute, RefusesInTheCheckOrderAndLeavesNoTrace) {
  insert_employee("1", "Ana Souza");
  const std::string before = dump();
  const std::vector<std::string> backups_before = backups();

  // A schema entry that cannot be read, named at length with bytes that are no UTF-8: the reply
  // names none of it (the engine's words, and the name, go to the error log).
  const std::string long_name = std::string(40, 'x') + "\xFF\xFE" + std::string(60, 'y');
  const std::string unreadable = database_file(
      OLD_BASE + "CREATE TABLE t(a); PRAGMA writable_schema=ON; UPDATE sqlite_master SET name='" + long_name +
      "', sql='CREATE TABLE (' WHERE name='t';");

  struct Case {
    std::string what;
    std::string bytes;
    int status;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a text file", std::string(2000, 't'), 400, "Banco inválido: o arquivo não é um banco de dados SQLite."},
      {"unreadable schema", unreadable, 400, "Banco inválido: o arquivo está danificado."},
      // quick_check sees a value that the table's own CHECK refuses.
      {"damaged", database_file(OLD_BASE + OLD_EMPLOYEE + "PRAGMA ignore_check_constraints=ON;"
                                "INSERT INTO entries VALUES(1,'2024-05','salary',-5,'manual','x');"),
       400, "Banco danificado."},
      {"no imports table", database_file(OLD_EMPLOYEES + OLD_ENTRIES + OLD_OTHERS), 400, NOT_OURS},
      {"imports only as a view",
       database_file(OLD_EMPLOYEES + OLD_ENTRIES + OLD_OTHERS + "CREATE VIEW imports AS SELECT 1 AS id;"), 400,
       NOT_OURS},
      // Nothing the file carries may run in the live database: a trigger would fire on the
      // program's own writes there.
      {"a trigger",
       database_file(OLD_BASE + "CREATE TRIGGER apaga AFTER INSERT ON audits BEGIN DELETE FROM employees; END;"),
       400, NOT_OURS},
      {"a view", database_file(OLD_BASE + "CREATE VIEW resumo AS SELECT reg FROM employees;"), 400, NOT_OURS},
      {"an orphan entry",
       database_file(OLD_BASE + "INSERT INTO entries VALUES(99,'2024-05','salary',100,'manual','x');"), 400,
       "Integridade referencial inválida."},
      {"no short_name column",
       database_file(
           "CREATE TABLE employees(id INTEGER PRIMARY KEY,reg TEXT,full_name TEXT,active INTEGER);" + OLD_ENTRIES +
           OLD_OTHERS + OLD_IMPORTS),
       400, "Banco inválido: a tabela employees não tem a coluna short_name."},
      // Two faults at once: the earlier check answers.
      {"no imports table and an orphan",
       database_file(OLD_EMPLOYEES + OLD_ENTRIES + OLD_OTHERS +
                     "INSERT INTO entries VALUES(99,'2024-05','salary',100,'manual','x');"),
       400, NOT_OURS},
      {"an orphan in a newer version",
       database_file(OLD_BASE + "INSERT INTO entries VALUES(99,'2024-05','salary',100,'manual','x');"
                                "PRAGMA user_version=311;"),
       400, "Integridade referencial inválida."},
      {"a newer version", database_file(OLD_BASE + "PRAGMA user_version=311;"), 409,
       "Banco de uma versão mais nova. Não use este programa para rebaixar o banco."},
      {"an empty body", "", 413, "Arquivo/requisição excede o limite (71680 KB)."},
  };
  for (const Case& c : cases) {
    HttpReply reply = upload(c.bytes);
    EXPECT_EQ(reply.status, c.status) << c.what;
    EXPECT_EQ(reply.error(), c.error) << c.what;
    EXPECT_EQ(dump(), before) << c.what;
    EXPECT_EQ(backups(), backups_before) << c.what;  // no safety snapshot
    EXPECT_FALSE(staging_left()) << c.what;
  }
}

TEST_F(RestoreRoute, OwnBackupComesBackWithTheAuditRowAndASnapshotOfWhatItReplaced) {
  insert_employee("1", "Ana Souza");
  set_setting("company", "Padaria Antiga");
  const std::string uploaded = download();

  insert_employee("2", "Bia Lima");
  set_setting("company", "Padaria Nova");
  server::PREVIEWS.insert("pdf", Json::object());
  server::COMPRAS_PREVIEWS.insert("compras", Json::object());
  server::LOTE_PREVIEWS.insert("lote", Json::object());
  const std::string replaced = dump();

  HttpReply reply = upload(uploaded);
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.body, R"({"ok": true})");

  // The live database is the uploaded one plus one audit row.
  const fs::path expected = dir.path() / "esperado.sqlite3";
  write_file(expected, uploaded);
  {
    db::Connection c(expected, std::chrono::seconds(1));
    server::audit(c, "Backup restaurado", "Restaurado arquivo SQLite local.");
  }
  EXPECT_EQ(dump(), testsupport::dump(expected));
  EXPECT_EQ(regs(), std::vector<std::string>{"1"});
  EXPECT_EQ(setting("company"), "Padaria Antiga");

  const fs::path snapshot = data / "backups" / "kavu_20240531_140203_antes_restauracao.sqlite3";
  ASSERT_TRUE(fs::exists(snapshot));
  EXPECT_EQ(testsupport::dump(snapshot), replaced);

  // No preview made against the data that went can be committed against the new.
  EXPECT_EQ(server::PREVIEWS.size(), 0u);
  EXPECT_EQ(server::COMPRAS_PREVIEWS.size(), 0u);
  EXPECT_EQ(server::LOTE_PREVIEWS.size(), 0u);
  EXPECT_FALSE(staging_left());
}

// The header's format versions travel with the copied pages: a file saved in WAL mode would turn
// the live database to WAL for good (after which a file of another page size could no longer be
// restored over it), and one marked with a newer write version would leave it read-only.
TEST_F(RestoreRoute, TheLiveDatabaseKeepsItsRollbackJournalAndStaysWritable) {
  std::string wal = database_file(OLD_BASE + OLD_EMPLOYEE + "PRAGMA journal_mode=WAL;");
  ASSERT_EQ(wal.substr(18, 2), std::string("\x02\x02"));
  std::string read_only = database_file(OLD_BASE + OLD_EMPLOYEE);
  read_only[18] = 3;
  const std::string small_pages = database_file("PRAGMA page_size=1024;" + OLD_BASE + OLD_EMPLOYEE);

  struct Case {
    std::string what;
    std::string bytes;
  };
  const std::vector<Case> cases = {{"WAL", wal}, {"newer write version", read_only}, {"1 KiB pages", small_pages}};
  int reg = 100;
  for (const Case& c : cases) {
    HttpReply reply = upload(c.bytes);
    ASSERT_EQ(reply.status, 200) << c.what << ": " << reply.body;
    EXPECT_EQ(read_file(data / "kavu.sqlite3").substr(18, 2), std::string("\x01\x01")) << c.what;
    EXPECT_EQ(connect().text_value("PRAGMA journal_mode"), "delete") << c.what;
    EXPECT_EQ(regs(), std::vector<std::string>{"7"}) << c.what;
    HttpReply write = post("/api/employees", {{"reg", std::to_string(++reg)}, {"full_name", "Depois Da Restauração"},
                                              {"short_name", "Depois"}});
    EXPECT_EQ(write.status, 200) << c.what << ": " << write.body;
    EXPECT_FALSE(fs::exists(data / "kavu.sqlite3-wal")) << c.what;
  }
  EXPECT_FALSE(staging_left());
}

// The upgrade's own safety copy is taken of the staged file and goes with its folder: it holds
// the uploaded file as it came, which the person still has.
TEST_F(RestoreRoute, AnOlderSchemaIsUpgradedBeforeTheCopyAndOnlyTheSnapshotJoinsTheBackups) {
  const std::vector<std::string> backups_before = backups();
  const std::string uploaded =
      database_file(OLD_BASE + OLD_EMPLOYEE + "INSERT INTO settings VALUES('company','Padaria Velha');");
  HttpReply reply = upload(uploaded);
  ASSERT_EQ(reply.status, 200) << reply.body;

  auto c = connect();
  EXPECT_EQ(c.int_value("PRAGMA user_version"), 310);
  EXPECT_EQ(*c.row("SELECT reg, short_name, contract, hired_on FROM employees"),
            (Json{{"reg", "7"}, {"short_name", "Velho"}, {"contract", "CLT"}, {"hired_on", ""}}));
  EXPECT_TRUE(c.int_value("SELECT COUNT(*) FROM sqlite_master WHERE name='scheduled_items'"));
  // The default rows the file lacked, beside what it held.
  EXPECT_EQ(setting("company"), "Padaria Velha");
  EXPECT_EQ(setting("cnpj"), "");
  EXPECT_EQ(setting("current_month"), "2024-05");
  std::vector<std::string> actions;
  for (const Json& row : c.rows("SELECT action FROM audits ORDER BY id")) actions.push_back(row["action"]);
  // Both come with the copied file (a crash after the copy keeps them): the upgrade, then the restore.
  EXPECT_EQ(actions, (std::vector<std::string>{"Atualização 2.0", "Backup restaurado"}));

  std::vector<std::string> added;
  for (const std::string& name : backups())
    if (std::find(backups_before.begin(), backups_before.end(), name) == backups_before.end()) added.push_back(name);
  EXPECT_EQ(added, std::vector<std::string>{"kavu_20240531_140203_antes_restauracao.sqlite3"});
}

// The restore's audit row travels inside the copied file: written after the copy, in a
// transaction of its own, a crash between the two left a restored database that never said it
// was restored, and a file whose audits table refused the row was restored and then answered
// as a failure. Now such a file is refused before the live database changes (a numbering at
// its end, which leaves no id for the row, is refused before the row is even tried).
TEST_F(RestoreRoute, TheAuditRowComesWithTheCopySoAFileRefusingItChangesNothing) {
  insert_employee("1", "Ana Souza");
  const std::string uploaded = changed(download(), [](db::Connection& c) {
    // The audit trail's numbering at its end: no further row can be numbered.
    c.run("UPDATE sqlite_sequence SET seq=9223372036854775807 WHERE name='audits'");
  });
  const std::string before = read_file(data / "kavu.sqlite3");
  HttpReply reply = upload(uploaded);
  EXPECT_EQ(reply.status, 400) << reply.body;
  EXPECT_EQ(reply.error(), NOT_OURS) << reply.body;
  EXPECT_TRUE(read_file(data / "kavu.sqlite3") == before);  // byte for byte
  EXPECT_FALSE(staging_left());
}

TEST_F(RestoreRoute, AnExtraFolderFromTheFileStaysOnlyWhenItPassesTheUsersChecks) {
  const fs::path pen = dir.path() / "pen";
  fs::create_directories(pen);
  struct Case {
    std::string pasta;
    std::string after;
    std::vector<std::string> audits;
  };
  const std::vector<std::string> restored = {"Backup restaurado"};
  const std::vector<std::string> cleared = {"Backup restaurado", "Backup automático configurado"};
  const std::vector<Case> cases = {
      {pen.string(), pen.string(), restored},
      {"", "", restored},
      {"/nao/existe/pen", "", cleared},
      {"pen", "", cleared},  // relative: would land wherever the program was started
      {"/proc", "", cleared},
  };
  for (const Case& c : cases) {
    set_setting("backup_pasta", c.pasta);
    const std::string uploaded = download();
    set_setting("backup_pasta", "/escolhida/antes");
    const auto audits_before = audit_actions().size();

    ASSERT_EQ(upload(uploaded).status, 200) << c.pasta;
    EXPECT_EQ(setting("backup_pasta"), c.after) << c.pasta;
    const auto actions = audit_actions();
    EXPECT_EQ(std::vector<std::string>(actions.begin() + static_cast<std::ptrdiff_t>(audits_before), actions.end()),
              c.audits)
        << c.pasta;
    if (c.audits.size() == 2) {
      EXPECT_EQ(connect().text_value("SELECT detail FROM audits ORDER BY id DESC LIMIT 1"), "Pasta extra: nenhuma");
    }
  }
  EXPECT_TRUE(fs::is_empty(pen));  // the folder was tested, and the test file removed
}

// Readers take no lock and writers wait for the write lock, so every request meets the whole
// old database or the whole new one, and what is written after the restore stays.
TEST_F(RestoreRoute, RequestsDuringARestoreSeeTheOldOrTheNewDatabaseAndLaterWritesStay) {
  reply_wait = std::chrono::seconds(60);
  insert_employee("201", "Nova Um");
  insert_employee("202", "Nova Dois");
  const std::string uploaded = download();
  connect().run("DELETE FROM employees");
  for (const char* reg : {"101", "102", "103"}) insert_employee(reg, "Antiga");
  const std::set<std::string> old_regs{"101", "102", "103"}, new_regs{"201", "202"};

  std::atomic<bool> restored{false}, stop{false};
  constexpr int THREADS = 5;
  std::array<std::atomic<int>, THREADS> done{}, done_after{};

  // Readers: what each month state showed, in order ('o' old, 'n' new, '?' anything else).
  std::array<std::string, 2> seen;
  // Writers: per write, its status and whether it began after the restore's reply.
  struct Write {
    int status;
    bool after;
  };
  std::array<std::vector<Write>, 2> writes;
  std::vector<std::pair<int, std::string>> bases;  // the vacation base writer, without the write lock

  auto count = [&](int i) {
    ++done[static_cast<std::size_t>(i)];
    if (restored) ++done_after[static_cast<std::size_t>(i)];
  };
  std::vector<std::thread> threads;
  for (int r = 0; r < 2; ++r) {
    threads.emplace_back([&, r] {
      while (!stop) {
        HttpReply reply = get("/api/state?month=2024-05");
        std::set<std::string> base;
        if (reply.status == 200) {
          const Json state = reply.json();
          for (const Json& e : state["employees"])
            if (e["reg"].get<std::string>().size() == 3) base.insert(e["reg"].get<std::string>());
        }
        seen[static_cast<std::size_t>(r)] += base == old_regs ? 'o' : base == new_regs ? 'n' : '?';
        count(r);
      }
    });
  }
  for (int w = 0; w < 2; ++w) {
    threads.emplace_back([&, w] {
      for (int k = 1; !stop; ++k) {
        const bool after = restored;
        HttpReply reply = post("/api/employees", {{"reg", std::to_string((w + 1) * 1000 + k)},
                                                  {"full_name", "Escritor Novo"},
                                                  {"short_name", "Escritor"}});
        writes[static_cast<std::size_t>(w)].push_back({reply.status, after});
        count(2 + w);
      }
    });
  }
  threads.emplace_back([&] {
    for (int k = 0; !stop; ++k) {
      const std::string base = k % 2 ? "mes" : "30";
      bases.emplace_back(post("/api/ferias/base", {{"base", base}}).status, base);
      count(4);
    }
  });

  // Each side acts before the restore and again after its reply.
  auto wait_for = [&](std::array<std::atomic<int>, THREADS>& counters) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::any_of(counters.begin(), counters.end(), [](const std::atomic<int>& n) { return n < 3; })) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  };
  bool went_on = wait_for(done);
  HttpReply reply = upload(uploaded);
  restored = true;
  went_on = wait_for(done_after) && went_on;
  stop = true;
  for (std::thread& t : threads) t.join();
  ASSERT_TRUE(went_on);
  ASSERT_EQ(reply.status, 200) << reply.body;

  for (const std::string& s : seen) {
    EXPECT_EQ(s.find('?'), std::string::npos) << s;
    EXPECT_EQ(s.find("no"), std::string::npos) << s;  // never back to the old once the new was seen
    EXPECT_EQ(s.back(), 'n') << s;
  }
  // What is left of each writer's work is everything from some write on: the writes that
  // committed before the copy went with the old database, and none made after it is missing.
  const std::vector<std::string> now = regs();
  for (int w = 0; w < 2; ++w) {
    const auto& list = writes[static_cast<std::size_t>(w)];
    std::string kept;
    for (std::size_t k = 0; k < list.size(); ++k) {
      EXPECT_EQ(list[k].status, 200) << "writer " << w << " write " << k + 1;
      const std::string reg = std::to_string((w + 1) * 1000 + static_cast<int>(k) + 1);
      const bool present = std::find(now.begin(), now.end(), reg) != now.end();
      kept += present ? 'k' : '-';
      if (list[k].after) {
        EXPECT_TRUE(present) << reg;
      }
    }
    EXPECT_EQ(kept.find("k-"), std::string::npos) << kept;
  }
  std::set<std::string> base_now;
  for (const std::string& reg : now)
    if (reg.size() == 3) base_now.insert(reg);
  EXPECT_EQ(base_now, new_regs);
  for (const auto& [status, base] : bases) EXPECT_EQ(status, 200) << base;
  EXPECT_EQ(setting("ferias_base"), bases.back().second);
}

}  // namespace
