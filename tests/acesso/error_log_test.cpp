/*
 * Checks the error log and its redaction: which personal data is replaced, the exact bytes of a
 * line, the limit of 500 lines, listing, marking as sent, failures and writers working at once. A
 * test fills the file through registrar or by hand with record_line and write_log, then compares
 * the listed records or the raw text. New lines go to the end of the file while listings start
 * with the newest, so index 0 of a listing is the line written last.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <set>
#include <thread>

#include "acesso/error_log.h"
#include "common/errors.h"
#include "common/json_text.h"
#include "common/regex.h"
#include "support/database.h"

namespace testns {
// Sits in a named namespace so that the short type name, Falha, and the qualified one,
// testns::Falha, can be told apart in the record.
struct Falha : std::runtime_error {
  using std::runtime_error::runtime_error;
};
}  // namespace testns

namespace {

using testsupport::read_file;
using testsupport::write_file;

// n counts pieces, not bytes: 81 times "é" is 81 code points but 162 bytes.
std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// A line as the program writes it.
std::string record_line(const std::string& id, const Json& enviado = false, const std::string& mensagem = "m") {
  // The keys are set in the order the program writes them, as tests compare whole lines. enviado
  // takes any JSON value, so that values other than true and false can be tried.
  Json r = Json::object();
  r["quando"] = "2024-05-30T10:00:00";
  r["versao"] = "3.0.0";
  r["origem"] = "tela";
  r["tipo"] = "Erro";
  r["mensagem"] = mensagem;
  r["onde"] = "/";
  r["pilha"] = "";
  r["id"] = id;
  r["enviado"] = enviado;
  return json_text::dumps(r);
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Keeps the order of the records, so comparing the result also checks the sorting.
std::vector<std::string> ids_of(const std::vector<Json>& records) {
  std::vector<std::string> out;
  for (const Json& r : records) out.push_back(r["id"]);
  return out;
}

// Cuts at "\n" only, so a "\r" left in the file stays visible inside a line. Text after the last
// line end fails the check: for "a\nb" start ends at 2 while the size is 3. An empty text gives no
// lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "the last line must end with a line end";
  return out;
}

std::vector<std::string> file_lines(const std::filesystem::path& p) { return lines_of(read_file(p)); }

// The log folder does not exist at the start of a test: registrar has to create it, and write_log
// does so for tests that begin with a file made by hand.
class ErrorLog : public testsupport::DatabaseTest {
 protected:
  acesso::Erros log{dir.path() / "data"};
  void write_log(const std::string& text) {
    std::filesystem::create_directories(log.pasta);
    write_file(log.arq, text);
  }
};

TEST(Redaction, PersonalDataIsReplacedInOrder) {
  struct Case {
    Json in;
    std::string out;
  };
  const std::string arabic11 = repeat("\u0661", 11);  // Arabic-Indic digit one
  // An amount takes the punctuation after it along, so "1.234,56." loses its full stop. Eleven
  // digits in a row count as a CPF wherever they stand: 14 digits leave three over, 25 give two
  // markers and three digits. Null, false, 0, "" and [] become empty text, while other values are
  // redacted as JSON text. The folder name Users must match in case, the drive letter need not.
  // The literal after \x1f is split because the 7 would otherwise be read as part of the escape.
  const std::vector<Case> cases = {
      {"Pagou R$ 1.234,56. Contato: ana.silva+rh@empresa.com.br.", "Pagou [valor] Contato: [email]"},
      {"R$12 e R$\u00a0 5,00 e R$\x1f" "7", "[valor] e [valor] e [valor]"},
      {"r$ 5 fica", "r$ 5 fica"},
      {"joão_2@exemplo-x.com.br", "[email]"},
      {"12345678901", "[cpf]"},
      {"12345678901234", "[cpf]234"},
      {std::string(22, '7'), "[cpf][cpf]"},
      {std::string(25, '7'), "[cpf][cpf]777"},
      {"1234567890", "1234567890"},
      {"CPF 123.456.789-09.", "CPF [cpf]."},
      {"CNPJ 12.345.678/0001-95", "CNPJ [cnpj]"},
      {arabic11, "[cpf]"},
      {R"(C:\Users\Fulano\AppData\x.txt)", R"(C:\Users\[usuario]\AppData\x.txt)"},
      {R"(em d:\Users\Maria da Silva)", R"(em d:\Users\[usuario])"},
      {R"(c:\users\fulano\x)", R"(c:\users\fulano\x)"},
      {R"(C:\USERS\fulano\x)", R"(C:\USERS\fulano\x)"},
      {nullptr, ""},
      {false, ""},
      {0, ""},
      {"", ""},
      {Json::array(), ""},
      {42, "42"},
      {Json::object({{"a", "x@y.com"}}), R"({"a": "[email]"})"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.in.dump());
    EXPECT_EQ(acesso::_limpar(k.in), k.out);
  }
}

TEST_F(ErrorLog, RecordIsWrittenInItsExactLineForm) {
  std::string id = log.registrar("tela", "TypeError", "falhou", "/painel", "at x");
  EXPECT_TRUE(regex::Pattern("[0-9a-f]{12}").matches(id)) << id;
  // The whole file is compared, which needs a fixed time and version; only the id differs between
  // runs and is taken from the return value.
  EXPECT_EQ(read_file(log.arq),
            fmt::format(R"({{"quando": "2024-05-31T14:02:03", "versao": "3.0.0", "origem": "tela", "tipo": "TypeError", )"
                        R"("mensagem": "falhou", "onde": "/painel", "pilha": "at x", "id": "{}", "enviado": false}})"
                        "\n",
                        id));
  EXPECT_NE(log.registrar("tela", "Erro"), id);
}

TEST_F(ErrorLog, FieldsAreRedactedThenCutInCodePoints) {
  std::string long_origin = repeat("o", 500);
  // The stack shows why redaction comes first: 3990 + 11 + 10 characters become 3990 + 5 + 10, and
  // the cut at 4000 leaves five q. Cutting first would keep ten of the eleven digits, too few to
  // be recognised as a CPF.
  log.registrar(long_origin, repeat("é", 81), repeat("ã", 400), "/api/x?email=a@b.com" + repeat("ç", 200),
                repeat("p", 3990) + "12345678901" + repeat("q", 10));
  log.registrar("tela", "Erro", repeat("x", 298) + "12345678901");
  auto records = log.listar();
  ASSERT_EQ(records.size(), 2u);
  const Json& r = records[1];
  EXPECT_EQ(r["origem"], long_origin);
  EXPECT_EQ(r["tipo"], repeat("é", 80));
  EXPECT_EQ(r["mensagem"], repeat("ã", 300));
  // The path has 20 characters, so 140 of the 200 that follow fit into the limit of 160.
  EXPECT_EQ(r["onde"], "/api/x?email=a@b.com" + repeat("ç", 140));  // never redacted
  EXPECT_EQ(r["pilha"], repeat("p", 3990) + "[cpf]" + repeat("q", 5));
  EXPECT_EQ(records[0]["mensagem"], repeat("x", 298) + "[c");  // the cut may fall inside a marker
}

TEST_F(ErrorLog, TheNewestFiveHundredLinesAreKeptUnreadableOnesCounted) {
  std::vector<std::string> lines;
  // Five of the 500 lines, 7, 107 and so on to 407, are not JSON.
  for (int i = 0; i < 500; ++i) lines.push_back(i % 100 == 7 ? "linha ilegível " + std::to_string(i) : record_line(fmt::format("{:012x}", i)));
  write_log(join_lines(lines));
  std::string id = log.registrar("tela", "Erro");
  auto after = file_lines(log.arq);
  ASSERT_EQ(after.size(), 500u);
  EXPECT_EQ(std::vector<std::string>(after.begin(), after.end() - 1), std::vector<std::string>(lines.begin() + 1, lines.end()));
  EXPECT_EQ(Json::parse(after.back())["id"], id);
}

TEST_F(ErrorLog, AnyLineEndSplitsRecordsAndTheRewriteUsesOne) {
  // Three cases in one file: "\r\n", a lone "\r" and a last line without an end, to which the new
  // record must not be glued.
  write_log(record_line("aaaaaaaaaaaa") + "\r\n" + record_line("bbbbbbbbbbbb") + "\r" + record_line("cccccccccccc"));
  std::string id = log.registrar("tela", "Erro");
  EXPECT_EQ(ids_of(log.listar()), (std::vector<std::string>{id, "cccccccccccc", "bbbbbbbbbbbb", "aaaaaaaaaaaa"}));
  EXPECT_EQ(file_lines(log.arq).size(), 4u);
}

TEST_F(ErrorLog, UnicodeLineSeparatorsInsideAMessageStayOnOneLine) {
  const std::string message = "um\u2028dois\u2029três\u0085quatro";
  log.registrar("tela", "Erro", message);
  std::string text = read_file(log.arq);
  EXPECT_NE(text.find(message), std::string::npos);  // written raw, not escaped
  EXPECT_EQ(file_lines(log.arq).size(), 1u);
  auto records = log.listar();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["mensagem"], message);
  // Marking rewrites the file even without ids, so this checks that the separators survive reading
  // and writing back.
  log.marcar_enviados({});
  EXPECT_EQ(read_file(log.arq), text);
}

TEST_F(ErrorLog, ListingSkipsUnreadableLinesWithoutReplacingThem) {
  // A log file that does not exist reads as an empty log.
  EXPECT_TRUE(log.listar().empty());
  EXPECT_TRUE(log.pendentes().empty());
  std::vector<std::string> lines;
  for (int i = 0; i < 150; ++i) lines.push_back(record_line(fmt::format("{:012x}", i)));
  lines[60] = "";
  lines[120] = "{quebrado";
  lines[149] = "[1, 2]";  // JSON, but not a record
  write_log(join_lines(lines));
  // The limit counts lines, not records: the last 100 are 50 to 149, and the three unreadable ones
  // among them leave 97. In the same way the last three lines give two records, and the whole file
  // 147.
  auto records = log.listar(100);
  ASSERT_EQ(records.size(), 97u);
  EXPECT_EQ(records.front()["id"], fmt::format("{:012x}", 148));
  EXPECT_EQ(records.back()["id"], fmt::format("{:012x}", 50));
  EXPECT_EQ(log.listar(3).size(), 2u);
  EXPECT_EQ(log.listar(1000).size(), 147u);
}

TEST_F(ErrorLog, PendingRecordsAreThoseNotMarkedSentNewestFirst) {
  std::vector<std::string> lines;
  std::vector<std::string> pending;
  for (int i = 0; i < 500; ++i) {
    std::string id = fmt::format("{:012x}", i);
    // One record in 25 is pending: 3, 28 and so on up to 478, twenty in all. Each is inserted at
    // the front to get the newest first.
    bool sent = i % 25 != 3;
    lines.push_back(record_line(id, sent));
    if (!sent) pending.insert(pending.begin(), id);
  }
  write_log(join_lines(lines));
  EXPECT_EQ(pending.size(), 20u);
  EXPECT_EQ(ids_of(log.pendentes()), pending);

  // Pending means that enviado is empty or zero in the wide sense, or absent; a non-empty array
  // counts as sent even when it holds only 0. The value's own text serves as the id, so a failure
  // shows which one was misread.
  const std::vector<Json> pending_values = {false, nullptr, 0, "", Json::array(), Json::object()};
  const std::vector<Json> sent_values = {true, 1, "sim", Json::array({0})};
  lines.clear();
  for (const Json& v : pending_values) lines.push_back(record_line("p" + v.dump(), v));
  for (const Json& v : sent_values) lines.push_back(record_line("s" + v.dump(), v));
  Json without = Json::parse(record_line("sem-chave"));
  without.erase("enviado");
  lines.push_back(json_text::dumps(without));
  write_log(join_lines(lines));
  EXPECT_EQ(ids_of(log.pendentes()),
            (std::vector<std::string>{"sem-chave", "p{}", "p[]", "p\"\"", "p0", "pnull", "pfalse"}));
}

TEST_F(ErrorLog, MarkingRewritesEveryOtherLineByteForByte) {
  log.registrar("tela", "Erro", "primeiro ç");
  std::string b = log.registrar("tela", "Erro", "segundo \u2028");
  // Line ends, quotes, a backslash and a tab in the stack have to come back from the rewrite with
  // the same escapes.
  log.registrar("servidor", "KeyError", "", "/api/state", "pilha\ncom \"aspas\" e \\ barra\t");
  std::string before = read_file(log.arq);
  // An id that no record has must leave every byte as it was.
  log.marcar_enviados({"naoexiste000"});
  EXPECT_EQ(read_file(log.arq), before);

  // The same id twice has the effect of one.
  log.marcar_enviados({b, b});
  auto lines = file_lines(log.arq);
  auto before_lines = lines_of(before);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], before_lines[0]);
  EXPECT_EQ(lines[2], before_lines[2]);
  std::string expected_b = before_lines[1];
  // The key is the last of the line, so rfind finds it and not a like text in the message; 16 is
  // the length of the replaced piece, from the opening quote to the end of false.
  expected_b.replace(expected_b.rfind("\"enviado\": false"), 16, "\"enviado\": true");
  EXPECT_EQ(lines[1], expected_b);
  EXPECT_EQ(ids_of(log.pendentes()).size(), 2u);
}

TEST_F(ErrorLog, MarkingDropsUnreadableLinesAndAddsAMissingKeyAtTheEnd) {
  Json without = Json::parse(record_line("semchave0001"));
  without.erase("enviado");
  // Not JSON, a blank line and JSON that is not an object: the rewrite drops these three.
  write_log("lixo\n" + json_text::dumps(without) + "\n\n\"texto\"\n" + record_line("outro0000001") + "\n");
  log.marcar_enviados({"semchave0001"});
  without["enviado"] = true;
  EXPECT_EQ(read_file(log.arq), json_text::dumps(without) + "\n" + record_line("outro0000001") + "\n");
  // With nothing readable in it the file ends up empty, but it is not removed.
  write_log("lixo\n");
  log.marcar_enviados({});
  EXPECT_EQ(read_file(log.arq), "");
}

TEST_F(ErrorLog, MissingFileIsCreatedByTheFirstRecordOnly) {
  // Marking without a log must not even create the folder.
  log.marcar_enviados({"x"});
  EXPECT_FALSE(std::filesystem::exists(log.pasta));
  log.registrar("tela", "Erro");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "data" / "logs" / "erros.jsonl"));
}

TEST_F(ErrorLog, AFileThatIsNotUtf8FailsAndIsLeftAsItWas) {
  // The bytes FF and FE do not occur in UTF-8. Unlike a line that is merely not JSON, they make
  // the whole call throw, before anything is written back.
  const std::string bad = record_line("aaaaaaaaaaaa") + "\n\xff\xfe\n";
  write_log(bad);
  EXPECT_ANY_THROW(log.registrar("tela", "Erro"));
  EXPECT_ANY_THROW(log.listar());
  EXPECT_ANY_THROW(log.marcar_enviados({"aaaaaaaaaaaa"}));
  EXPECT_EQ(read_file(log.arq), bad);
  EXPECT_TRUE(log.lock.try_lock());  // released on the way out
  log.lock.unlock();
}

TEST_F(ErrorLog, ExceptionsAreRecordedByTypeWithTheMessageInTheStackOnly) {
  std::string id = log.registrar_excecao("/api/entries/bulk", std::runtime_error("CPF 123.456.789-09 recusado"));
  auto r = log.listar()[0];
  EXPECT_EQ(r["id"], id);
  EXPECT_EQ(r["origem"], "servidor");
  EXPECT_EQ(r["tipo"], "runtime_error");
  // The text of an exception goes, redacted, into the stack alone; the message stays empty.
  EXPECT_EQ(r["mensagem"], "");
  EXPECT_EQ(r["onde"], "/api/entries/bulk");
  EXPECT_EQ(r["pilha"], "std::runtime_error: CPF [cpf] recusado");

  log.registrar_excecao("backup_automatico", testns::Falha("disco cheio"));
  log.registrar_excecao("/x", ValidationError("inválido"));
  EXPECT_EQ(log.listar(1)[0]["tipo"], "ValidationError");
  // Two records were added since the first, so the second entry of the listing is Falha.
  EXPECT_EQ(log.listar(2)[1]["tipo"], "Falha");
  EXPECT_EQ(log.listar(2)[1]["pilha"], "testns::Falha: disco cheio");

  try {
    try {
      throw std::out_of_range("índice");
    } catch (...) {
      // throw_with_nested throws a type derived from both runtime_error and nested_exception; the
      // record must name runtime_error, not that wrapper, and give the inner exception on a line
      // of its own.
      std::throw_with_nested(std::runtime_error("leitura falhou"));
    }
  } catch (...) {
    log.registrar_excecao("/y", std::current_exception());
  }
  r = log.listar(1)[0];
  EXPECT_EQ(r["tipo"], "runtime_error");
  EXPECT_EQ(r["pilha"], "std::runtime_error: leitura falhou\ncausa: std::out_of_range: índice");

  try {
    // A thrown value that is no std::exception has no text, but its type is still recorded.
    throw 42;
  } catch (...) {
    log.registrar_excecao("/z", std::current_exception());
  }
  EXPECT_EQ(log.listar(1)[0]["tipo"], "int");
}

TEST_F(ErrorLog, WritersThroughSeparateObjectsNeverLoseARecord) {
  std::vector<std::thread> writers;
  // Sized before the threads start, so each one appends to its own vector without a lock.
  std::vector<std::vector<std::string>> ids(4);
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&, t] {
      // One object for each thread: the writers can be kept apart only by something the objects
      // share. The 100 records stay below the limit of 500, so a missing one was lost, not
      // trimmed.
      acesso::Erros own(dir.path() / "data");
      for (int i = 0; i < 25; ++i) ids[t].push_back(own.registrar("tela", "Erro", std::to_string(i)));
    });
  for (auto& w : writers) w.join();
  auto stored = ids_of(log.listar(500));
  EXPECT_EQ(stored.size(), 100u);
  for (const auto& mine : ids)
    for (const std::string& id : mine) EXPECT_NE(std::find(stored.begin(), stored.end(), id), stored.end());
}

}  // namespace

namespace {

TEST_F(ErrorLog, TwoProcessesWritingAtOnceLoseNoRecordAndFailNone) {
  // Two instances of the program on one data folder, each with its own process-wide lock.
  constexpr int PER_PROCESS = 60;
  std::vector<pid_t> writers;
  for (int p = 0; p < 2; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child must not return into the test runner, which would go on with the remaining tests
      // in a second process. Hence exceptions become an exit status, and _exit ends it without
      // running the parent's exit handlers.
      int status = 0;
      try {
        acesso::Erros own(dir.path() / "data");
        for (int i = 0; i < PER_PROCESS; ++i)
          own.registrar("tela", "Erro", fmt::format("processo {} registro {}", p, i));
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    writers.push_back(pid);
  }
  for (pid_t pid : writers) {
    int status = -1;
    // Waiting for both children comes before the reading, which would otherwise see a half-filled
    // log.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
  }
  // Each text names its process and its record, so the set has 2 * 60 = 120 members only if none
  // was lost.
  std::set<std::string> messages;
  for (const Json& r : log.listar(500)) messages.insert(r["mensagem"].get<std::string>());
  EXPECT_EQ(messages.size(), 2u * PER_PROCESS);
  // No other file, such as a temporary one, may be left in the log folder.
  EXPECT_EQ(testsupport::names_in(log.pasta), std::vector<std::string>{"erros.jsonl"});
}

TEST(Redaction, TakesLinearTimeOnLongTexts) {
  struct Case {
    std::string name;
    std::function<std::string(int)> text;  // the text made of n pieces
    int n;
    bool marked;  // every piece becomes one "[valor]" or "[email]"
  };
  // The second text has no dot after the @, so it is no address, and a search begun anew at each
  // letter would run through the rest each time. The number of markers shows that the fast run
  // also replaced what it should.
  const std::vector<Case> cases = {
      {"amounts", [](int n) { return repeat("R$1 ", n); }, 240000, true},
      {"name characters without a domain", [](int n) { return std::string(static_cast<std::size_t>(n), 'a') + "@b"; },
       960000, false},
      {"addresses back to back", [](int n) { return repeat("a@b.c-", n); }, 96000, true},
  };
  // The thread's own processor time, the least of three runs, so that a busy machine counts as
  // little as it can. No bound in seconds holds on every machine: the growth does. Eight times the
  // text costs about eight times the time when linear and sixty-four times when quadratic (the
  // quadratic forms took minutes); twenty-four leaves room for noise on either side.
  auto cpu_seconds = [] {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  };
  // out is overwritten by each run and keeps the last result for the count below.
  auto least_time = [&](const std::string& text, std::string& out) {
    double least = 1e9;
    for (int run = 0; run < 3; ++run) {
      const double start = cpu_seconds();
      out = acesso::_limpar(text);
      least = std::min(least, cpu_seconds() - start);
    }
    return least;
  };
  for (const Case& c : cases) {
    std::string small_out;
    std::string out;
    const double small = least_time(c.text(c.n / 8), small_out);
    const double whole = least_time(c.text(c.n), out);
    // The added 0.05 s keeps very short times from deciding: an eighth that takes 0.001 s allows
    // 0.074 s for the whole.
    EXPECT_LT(whole, 24 * small + 0.05) << c.name << ": " << small << " s for an eighth, " << whole << " s whole";
    std::size_t markers = 0;
    // Each marker holds one closing bracket and the inputs hold none, so counting brackets counts
    // markers.
    for (std::size_t at = 0; (at = out.find("]", at)) != std::string::npos; ++at) ++markers;
    EXPECT_EQ(markers, c.marked ? static_cast<std::size_t>(c.n) : 0u) << c.name;
  }
}

TEST(Redaction, UserFoldersOfEverySystemLoseTheUsersName) {
  // A name runs to the next separator or the end of the text, so one with spaces goes as a whole.
  // A folder without a name after it stays, and so do spellings in another case, such as /HOME and
  // /users.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/fulano/kavu/dados/x.sqlite3", "/home/[usuario]/kavu/dados/x.sqlite3"},
      {"em /Users/Maria da Silva/Library", "em /Users/[usuario]/Library"},
      {"aberto por /home/fulano", "aberto por /home/[usuario]"},
      {R"(C:\Users\Fulano\AppData)", R"(C:\Users\[usuario]\AppData)"},
      {"/home/", "/home/"},
      {"/HOME/fulano/x", "/HOME/fulano/x"},
      {"/users/fulano/x", "/users/fulano/x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(acesso::_limpar(in), out) << in;
}

}  // namespace
