// File downloads through the server: the logo, the database copy and a stored payroll PDF.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <tuple>

#include "server/state.h"
#include "store/data_access.h"
#include "support/http_app.h"
#include "support/system.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

// Fixture for the download routes. It points TMPDIR at a folder inside the test's own directory,
// so that a test can check that no temporary copy is left behind.
class Downloads : public testsupport::HttpAppTest {
 protected:
  void SetUp() override {
    HttpAppTest::SetUp();
    std::filesystem::create_directories(data / "folhas");
    // Temporary folders of the program go where the test can see them.
    tmp = dir.path() / "tmp";
    std::filesystem::create_directories(tmp);
    // The value is copied into a string at once, because the pointer from getenv may no longer be
    // valid after the setenv below.
    if (const char* old = std::getenv("TMPDIR")) old_tmpdir = old;
    setenv("TMPDIR", tmp.c_str(), 1);
  }
  // TMPDIR belongs to the whole process, so it must be put back or later tests would use a folder
  // that is gone. A variable that was unset is unset again, not set to empty text.
  void TearDown() override {
    if (old_tmpdir)
      setenv("TMPDIR", old_tmpdir->c_str(), 1);
    else
      unsetenv("TMPDIR");
    HttpAppTest::TearDown();
  }

  // Writes an imports row directly, without importing a PDF, so that a test can store names and
  // months of its own choosing. Returns the id to ask the route for.
  std::int64_t import_of(const Json& stored_pdf, const Json& competence) {
    auto c = connect();
    // An integer is bound as an integer and anything else must be a string, since get_ref throws
    // for other types.
    auto bind = [](const Json& v) -> db::Param {
      if (v.is_number_integer()) return db::Param(v.get<std::int64_t>());
      return db::Param(v.get_ref<const std::string&>());
    };
    c.run(
        "INSERT INTO imports(created_at,competence,filename,digest,rows_found,rows_applied,sum_cents,pdf_total_cents,"
        "stored_pdf) VALUES('2024-05-01T00:00:00-03:00',?,'resumo.pdf','d',1,1,100,NULL,?)",
        {bind(competence), bind(stored_pdf)});
    return c.last_insert_id();
  }

  std::filesystem::path tmp;
  // Empty when TMPDIR was not set before the test.
  std::optional<std::string> old_tmpdir;
};

// The files are added from the last choice to the first and none is removed, so each new reply
// shows the added type winning over those already there. The content type follows the file's name:
// the four letters "WEBP" are no real image.
TEST_F(Downloads, LogoServedInlineByItsTypeInTheOrderPngJpegWebp) {
  auto missing = get("/api/logo");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.error(), "Logo ainda não cadastrada.");

  write_file(data / "logo.webp", "WEBP");
  auto webp = get("/api/logo");
  EXPECT_EQ(webp.status, 200);
  EXPECT_EQ(webp.header("Content-Type"), "image/webp");
  EXPECT_EQ(webp.body, "WEBP");
  EXPECT_FALSE(webp.header("Content-Disposition"));

  write_file(data / "logo.jpeg", "JPEG");
  EXPECT_EQ(get("/api/logo").header("Content-Type"), "image/jpeg");
  // The explicit length of 7 keeps the zero byte and what follows it. The body check below would
  // fail if the file were handled as C text.
  write_file(data / "logo.png", std::string("\x89PNG\0\r\n", 7));
  auto png = get("/api/logo");
  EXPECT_EQ(png.header("Content-Type"), "image/png");
  EXPECT_EQ(png.body, std::string("\x89PNG\0\r\n", 7));
}

// A link planted under a logo's name would serve whatever it points at, the database included.
TEST_F(Downloads, LogoIsNeverALink) {
  write_file(data / "segredo.png", "segredo");
  // Where the system does not let the test create links, the test is skipped with the reason
  // given.
  for (const auto& [target, link] : {std::pair{data / "segredo.png", data / "logo.png"},
                                     std::pair{data / "kavu.sqlite3", data / "logo.jpeg"}})
    if (const auto why = testsupport::plant_link(target, link, testsupport::LinkTo::file)) GTEST_SKIP() << *why;
  auto reply = get("/api/logo");
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.error(), "Logo ainda não cadastrada.");
  // The state route must agree with the logo route, or the page would ask for a logo that answers
  // 404.
  EXPECT_FALSE(get("/api/state?month=2024-05").json()["has_logo"]);

  // A real file behind the links is served.
  write_file(data / "logo.webp", "WEBP");
  // PNG and JPEG come first in the order, but both are links here and are passed over, so the
  // search goes on to the WebP file.
  EXPECT_EQ(get("/api/logo").body, "WEBP");
}

TEST_F(Downloads, DatabaseCopyIsTheLiveDatabaseNamedByTodayAndLeavesNothingBehind) {
  auto eid = insert_employee("1", "Ana Souza");
  book().save_manual(Json{{"month", "2024-05"}, {"rubric", "salary"}, {"items", {{{"employee_id", eid}, {"cents", 1234}}}}});
  // One second before midnight and one second after it: the name must carry the local date of the
  // clock, which a date taken in another time zone could miss by a day. The second pair also
  // checks the zero padding of month and day.
  for (auto [when, name] : {std::pair{wallclock::from_local(2024, 5, 31, 23, 59, 59), "KAVU_BACKUP_2024-05-31.sqlite3"},
                            std::pair{wallclock::from_local(2025, 3, 5, 0, 0, 1), "KAVU_BACKUP_2025-03-05.sqlite3"}}) {
    clock.at = when;
    auto reply = get("/api/backup");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(reply.header("Content-Disposition"), std::string("attachment; filename=\"") + name + "\"");
    auto copy = dir.path() / "copia.sqlite3";
    write_file(copy, reply.body);
    // The contents of the two databases are compared, not their bytes, as a faithful copy may be
    // laid out differently on disk.
    EXPECT_EQ(testsupport::dump(copy), dump());
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
  }
  // Neither recorded as a backup nor written anywhere in the data folder.
  EXPECT_FALSE(connect().text_value("SELECT value FROM settings WHERE key='backup_ultimo'"));
  EXPECT_FALSE(std::filesystem::exists(data / "backups" / "automaticos"));
}

TEST_F(Downloads, DatabaseCopyIsTakenUnderTheWriteLock) {
  testsupport::LoopbackClient client(port());
  {
    // The test takes the server's write lock itself, so the request has to wait. The mutex is
    // recursive only for the thread that holds it, and the request is served by another.
    std::unique_lock<std::recursive_mutex> writer(server::MUTEX);
    client.send_request(request("GET", "/api/backup"));
    EXPECT_FALSE(client.readable_within(std::chrono::milliseconds(300)));
  }
  // The reply is read only after the block has released the lock; read inside it, the test would
  // wait for an answer that could not come.
  auto reply = client.receive();
  EXPECT_EQ(reply.status, 200);
}

TEST_F(Downloads, DatabaseCopiesStayWholeWhileWritesGoOn) {
  auto eid = insert_employee("1", "Ana Souza");
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::thread writer([&] {
    // The same employee, month and rubric are saved each time with cents 1, 2, 3 and so on, so the
    // stored value equals the number of saves made so far.
    for (std::int64_t cents = 1; !stop; ++cents) {
      book().save_manual(Json{{"month", "2024-05"}, {"rubric", "salary"}, {"items", {{{"employee_id", eid}, {"cents", cents}}}}});
      ++written;
    }
  });
  for (int i = 0; i < 5; ++i) {
    auto reply = get("/api/backup");
    ASSERT_EQ(reply.status, 200);
    auto copy = dir.path() / ("copia" + std::to_string(i) + ".sqlite3");
    write_file(copy, reply.body);
    db::Connection c(copy, std::chrono::seconds(1));
    EXPECT_EQ(c.text_value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(c.int_value("PRAGMA user_version"), 310);
    // Each saved value comes with its audit row in one transaction: a copy holds both or neither.
    auto cents = c.int_value("SELECT cents FROM entries WHERE employee_id=?", {eid}).value_or(0);
    // A copy taken after the third save holds 3 cents and three audit rows. One taken before the
    // first save has no entry, which counts as 0, and no rows. A copy torn between the two writes
    // would break the equality.
    EXPECT_EQ(c.int_value("SELECT COUNT(*) FROM audits WHERE action='Lançamentos manuais'"), cents);
  }
  stop = true;
  writer.join();
  // A writer that never saved would also pass the checks above, as 0 equals 0, so at least one
  // save is required.
  EXPECT_GT(written.load(), 0);
}

TEST_F(Downloads, StoredPdfByItsImportAndItsMonth) {
  write_file(data / "folhas" / "2024-05_0123456789abcd.pdf", "%PDF-1.4 maio");
  write_file(data / "folhas" / "outro.pdf", "%PDF-1.4 outro");
  auto may = import_of("2024-05_0123456789abcd.pdf", "2024-05");
  auto reply = get("/api/pdf/original?id=" + std::to_string(may));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "%PDF-1.4 maio");
  EXPECT_EQ(reply.header("Content-Type"), "application/pdf");
  // The offered name is built from the import's month, not from the name the file is stored under.
  EXPECT_EQ(reply.header("Content-Disposition"), "attachment; filename=\"folha_2024-05.pdf\"");
  EXPECT_EQ(get("/api/pdf/original?id=%20" + std::to_string(may) + "%20").body, "%PDF-1.4 maio");

  // Folder parts of a stored name are dropped: the file is looked for in the PDF folder only.
  for (std::string stored : {"../outro.pdf", "..\\..\\outro.pdf", "/etc/outro.pdf"}) {
    // Backslashes must count as separators on Linux too, where they are ordinary characters in a
    // file name. All three names come down to outro.pdf in the folhas folder.
    EXPECT_EQ(get("/api/pdf/original?id=" + std::to_string(import_of(stored, "2024-04"))).body, "%PDF-1.4 outro")
        << stored;
  }

  // A whole number that matches no import is answered as not found. That includes the last one,
  // which is beyond the 64-bit maximum of 9223372036854775807 and must not wrap round to some
  // other id.
  const std::vector<std::pair<std::string, std::string>> refusals = {
      {"/api/pdf/original", "PDF original não encontrado."},
      {"/api/pdf/original?id=0", "PDF original não encontrado."},
      {"/api/pdf/original?id=-1", "PDF original não encontrado."},
      {"/api/pdf/original?id=999", "PDF original não encontrado."},
      {"/api/pdf/original?id=99999999999999999999", "PDF original não encontrado."},
  };
  for (const auto& [target, error] : refusals) {
    auto refused = get(target);
    EXPECT_EQ(refused.status, 404) << target;
    EXPECT_EQ(refused.error(), error) << target;
  }
  // Text that is not a plain whole number is a bad request: 1.0 is not read as 1, nor 1e2 as 100.
  for (std::string target : {"/api/pdf/original?id=abc", "/api/pdf/original?id=1.0", "/api/pdf/original?id=1e2"}) {
    auto refused = get(target);
    EXPECT_EQ(refused.status, 400) << target;
    EXPECT_EQ(refused.error(), "Identificador inválido.") << target;
  }
}

// Most of the refused names are first created on disk, so that their 404 comes from the rule about
// names and file kinds and not from the file being absent.
TEST_F(Downloads, StoredPdfNeverReachesAnythingButAPlainFileOfThePdfFolder) {
  write_file(data / "segredo.pdf", "segredo");
  write_file(data / "folhas" / ".oculto.pdf", "oculto");
  write_file(data / "folhas" / "C:segredo.pdf", "dois pontos");
  write_file(data / "folhas" / "maio.PDF", "maiúsculas");
  write_file(data / "folhas" / "nota.txt", "texto");
  for (std::string odd : {"2024-05_ab.pdf:fluxo", "2024-05 ab.pdf", "ç.pdf"}) write_file(data / "folhas" / odd, "estranho");
  for (const auto& [target, link, kind] :
       {std::tuple{data, data / "folhas" / "dados.pdf", testsupport::LinkTo::folder},
        std::tuple{data / "segredo.pdf", data / "folhas" / "atalho.pdf", testsupport::LinkTo::file},
        std::tuple{data / "kavu.sqlite3", data / "folhas" / "banco.pdf", testsupport::LinkTo::file}})
    if (const auto why = testsupport::plant_link(target, link, kind)) GTEST_SKIP() << *why;
  // A folder with a fitting name: the ending alone is not enough, it must be a regular file.
  std::filesystem::create_directories(data / "folhas" / "pasta.pdf");
  for (Json stored : {Json("atalho.pdf"), Json("banco.pdf"), Json("dados.pdf"), Json("pasta.pdf"), Json(".oculto.pdf"),
                      Json("C:segredo.pdf"), Json("maio.PDF"), Json("nota.txt"), Json("ausente.pdf"), Json(""),
                      Json("2024-05_ab.pdf:fluxo"), Json("../"), Json(".."), Json("2024-05 ab.pdf"), Json("ç.pdf"),
                      Json(42), Json(std::string(300, 'a') + ".pdf") /* longer than the file system takes */}) {
    auto reply = get("/api/pdf/original?id=" + std::to_string(import_of(stored, "2024-05")));
    EXPECT_EQ(reply.status, 404) << stored;
    // This message differs from the one for an unknown id: the import was found, but its file was
    // not accepted. The 300-letter name must end here too, with the file system's error turned
    // into a 404.
    EXPECT_EQ(reply.error(), "PDF original não encontrado no disco.") << stored;
  }
}

// The month becomes part of a header line, where a line break would start a new header and a quote
// would end the file name early. Anything but a real month is therefore left out of the name;
// 2024-13 has the right shape but no such month exists.
TEST_F(Downloads, StoredPdfNameComesOnlyFromAValidMonth) {
  write_file(data / "folhas" / "f.pdf", "%PDF");
  for (Json competence : {Json("2024-05\r\nSet-Cookie: x=1"), Json("2024-13"), Json("\"; filename=evil.exe"),
                          Json("mai/2024"), Json("2024-05\\..\\x"), Json("é"), Json(""), Json(202405)}) {
    auto reply = get("/api/pdf/original?id=" + std::to_string(import_of("f.pdf", competence)));
    // A bad month changes only the offered name to folha.pdf; the file itself is still delivered.
    EXPECT_EQ(reply.status, 200) << competence;
    EXPECT_EQ(reply.header("Content-Disposition"), "attachment; filename=\"folha.pdf\"") << competence;
    EXPECT_FALSE(reply.header("Set-Cookie"));
  }
}

}  // namespace
