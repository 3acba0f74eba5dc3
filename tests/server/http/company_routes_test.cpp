// The company's name and CNPJ, and its logo, over HTTP.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/json_text.h"
#include "server/logo.h"
#include "support/http_app.h"
#include "support/temp_dir.h"

namespace {

using namespace std::string_literals;
using testsupport::HttpReply;
using testsupport::read_file;
using testsupport::write_file;

// The length is passed with the bytes, so the signature's size of 8 is stated and not left to a
// search for the end. Tests below cut it to 7 bytes or pad it to an exact total.
const std::string PNG("\x89PNG\r\n\x1A\n", 8);
const std::string JPEG("\xFF\xD8\xFF", 3);

// Fixture for the settings and logo routes. Requests go through HTTP, while the results are read
// straight from the database and the data folder, so a test sees what was really stored and not
// only what the reply says.
class CompanyRoutes : public testsupport::HttpAppTest {
 protected:
  // The key must already have a row in settings, because the optional result is dereferenced
  // without a check.
  std::string setting(const std::string& key) {
    return *connect().text_value("SELECT value FROM settings WHERE key=?", {key});
  }
  // The highest id is the newest row. At least one audit row must exist before this is called.
  Json last_audit() { return *connect().row("SELECT action, detail FROM audits ORDER BY id DESC LIMIT 1"); }
  // The content type is the same for every upload and no file name is sent, so the server can tell
  // PNG, JPEG and WebP apart only by the bytes themselves.
  HttpReply upload(const std::string& bytes) {
    return call("POST", "/api/logo", bytes, {{"Content-Type", "application/octet-stream"}});
  }
  /// The names in the data folder that begin with "logo" (any letter case), sorted.
  std::vector<std::string> logo_names() {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
      std::string name = entry.path().filename().string();
      std::string lower = name;
      // The lower-case copy serves the comparison only; the name is returned as it is on disk. The
      // lambda takes unsigned char because std::tolower is undefined for negative values, which
      // the bytes of accented names can be.
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      if (lower.starts_with("logo")) out.push_back(name);
    }
    // A directory iterator gives no fixed order, so the names are sorted before they are compared
    // with literal lists. Capitals sort before small letters.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(CompanyRoutes, StoresTheCollapsedNameAndTheCnpjAsTyped) {
  HttpReply reply = post("/api/settings", {{"company", "  Padaria \t do  \u00a0 Zé  "}, {"cnpj", " 12.345.678/0001-90 "}});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.json(), Json::parse(R"({"ok": true})"));
  EXPECT_EQ(setting("company"), "Padaria do Zé");
  EXPECT_EQ(setting("cnpj"), "12.345.678/0001-90");
  EXPECT_EQ(last_audit(), Json::parse(R"({"action": "Identidade atualizada", "detail": "Empresa: Padaria do Zé"})"));

  // The limits count characters; a CNPJ is not checked for digits.
  EXPECT_EQ(post("/api/settings", {{"company", std::string(178, 'a') + "çã"}, {"cnpj", std::string(25, 'X')}}).status,
            200);
  // The company sent with this CNPJ is 178 letters plus "çã": 180 characters but 182 bytes in
  // UTF-8, so a limit counted in bytes would have refused the request and left the earlier CNPJ
  // here.
  EXPECT_EQ(setting("cnpj"), std::string(25, 'X'));
}

TEST_F(CompanyRoutes, RefusesABadNameOrCnpjAndStoresNeither) {
  const std::string before = dump();
  struct Case {
    Json body;
    std::string error;
  };
  const std::string company_size = "Empresa deve conter entre 1 e 180 caracteres.";
  // A missing key or blank text is a length error, while a value of another type, null included,
  // is "inválido". Where both fields are bad, the message is the company's.
  const std::vector<Case> cases = {
      // The company is checked first.
      {Json::object(), company_size},
      {{{"company", " \t "}, {"cnpj", "1"}}, company_size},
      {{{"company", std::string(181, 'a')}, {"cnpj", "1"}}, company_size},
      {{{"company", nullptr}, {"cnpj", 5}}, "Empresa inválido."},
      {{{"company", {"Padaria"}}, {"cnpj", "1"}}, "Empresa inválido."},
      {{{"company", "Padaria"}}, "CNPJ deve conter entre 1 e 25 caracteres."},
      {{{"company", "Padaria"}, {"cnpj", std::string(26, '1')}}, "CNPJ deve conter entre 1 e 25 caracteres."},
      {{{"company", "Padaria"}, {"cnpj", 12345678000190}}, "CNPJ inválido."},
  };
  for (const auto& c : cases) {
    HttpReply reply = post("/api/settings", c.body);
    EXPECT_EQ(reply.status, 400) << c.body.dump();
    EXPECT_EQ(reply.error(), c.error) << c.body.dump();
  }
  // One comparison after all the cases is enough, since any stored value or audit row would show.
  // It also covers the valid "Padaria" sent with a bad CNPJ: the good half is not saved alone.
  EXPECT_EQ(dump(), before);
}

// The files replaced are logo.png, logo.jpeg and logo.webp in any letter case, so LOGO.webp goes
// too. The names logo.jpg and logo.gif are not among them and stay as the user's own files.
TEST_F(CompanyRoutes, ANewLogoReplacesEveryOtherLogoFileAndNothingElse) {
  write_file(data / "logo.jpeg", "antiga");
  write_file(data / "LOGO.webp", "antiga");
  write_file(data / "logo.jpg", "do usuário");
  write_file(data / "logo.gif", "do usuário");
  // Padded to exactly 2048 bytes, the number the audit detail must then show.
  const std::string png = PNG + std::string(2048 - PNG.size(), 'p');
  HttpReply reply = upload(png);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.json(), Json::parse(R"({"ok": true})"));
  EXPECT_EQ(logo_names(), (std::vector<std::string>{"logo.gif", "logo.jpg", "logo.png"}));
  EXPECT_EQ(read_file(data / "logo.png"), png);
  EXPECT_EQ(last_audit(), Json::parse(R"({"action": "Logo atualizada", "detail": "Imagem png, 2048 bytes"})"));
  EXPECT_TRUE(testsupport::is_private(data / "logo.png"));

  // Only the leading bytes are looked at.
  const std::string jpeg = JPEG + "não é uma imagem de verdade";
  EXPECT_EQ(upload(jpeg).status, 200);
  EXPECT_EQ(logo_names(), (std::vector<std::string>{"logo.gif", "logo.jpeg", "logo.jpg"}));
  EXPECT_EQ(read_file(data / "logo.jpeg"), jpeg);

  // The four bytes after RIFF hold a size that cannot match this 16-byte body, yet it is accepted:
  // only the RIFF and WEBP marks around them count.
  const std::string webp = "RIFF\xFF\xFF\xFF\xFFWEBPVP8 ";
  EXPECT_EQ(upload(webp).status, 200);
  EXPECT_EQ(logo_names(), (std::vector<std::string>{"logo.gif", "logo.jpg", "logo.webp"}));
  EXPECT_EQ(last_audit()["detail"], "Imagem webp, " + std::to_string(webp.size()) + " bytes");
}

TEST_F(CompanyRoutes, RefusesWhatIsNoLogoBeforeTouchingAnyFile) {
  write_file(data / "logo.png", "antiga");
  const std::string before = dump();
  const std::string not_an_image = "A logo deve ser PNG, JPEG ou WebP, com até 3 MB.";
  struct Case {
    std::string bytes;
    int status;
    std::string error;
  };
  // The WAVE case needs the s suffix, since a plain literal would end at its first zero byte.
  // "RIFF1234WEB" is one byte short of the full mark. The last case is one byte over the limit:
  // 3145728 is 3072 × 1024, and 8 + (3145728 - 8 + 1) gives 3145729.
  const std::vector<Case> cases = {
      {"RIFF\x10\x00\x00\x00WAVEfmt "s, 415, not_an_image},
      {"GIF89a", 415, not_an_image},
      {PNG.substr(0, 7), 415, not_an_image},  // a signature cut short
      {"RIFF1234WEB", 415, not_an_image},
      {"", 413, "Arquivo/requisição excede o limite (3072 KB)."},  // no body: the reader answers first
      {PNG + std::string(3145728 - PNG.size() + 1, 'x'), 413, "Arquivo/requisição excede o limite (3072 KB)."},
  };
  for (const auto& c : cases) {
    HttpReply reply = upload(c.bytes);
    EXPECT_EQ(reply.status, c.status) << c.bytes.size();
    EXPECT_EQ(reply.error(), c.error) << c.bytes.size();
  }
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(logo_names(), std::vector<std::string>{"logo.png"});
  EXPECT_EQ(read_file(data / "logo.png"), "antiga");

  // Exactly 3145728 bytes still pass, so the limit is inclusive. This upload also shows that the
  // refusals above left the route working and the old logo replaceable.
  const std::string largest = JPEG + std::string(3145728 - JPEG.size(), 'j');
  EXPECT_EQ(upload(largest).status, 200);
  EXPECT_EQ(logo_names(), std::vector<std::string>{"logo.jpeg"});
}

TEST_F(CompanyRoutes, AFailedWriteKeepsTheOldLogo) {
  write_file(data / "logo.jpeg", "antiga");
  // Something that is not a file holds the new logo's name: the new logo cannot be put there.
  std::filesystem::create_directories(data / "logo.png" / "ocupado");
  // The failure is expected here, so what is printed to stderr meanwhile is captured and dropped
  // to keep the test output readable.
  testing::internal::CaptureStderr();
  HttpReply reply = upload(PNG + "nova");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(read_file(data / "logo.jpeg"), "antiga");
  EXPECT_EQ(logo_names(), (std::vector<std::string>{"logo.jpeg", "logo.png"}));  // no temporary file left
  // The audit row must not outlive the failed write, or the log would tell of a logo change that
  // never happened.
  EXPECT_TRUE(audit_actions().empty());
}

// A leftover is recognised by its whole name: "0a1b2c3d" is eight hex digits, while "nothex!!" has
// eight characters too but is not hex, so that file is left alone. The leftover of a PNG goes even
// though the new logo is a JPEG.
TEST_F(CompanyRoutes, AnUploadClearsWhatAnInterruptedUploadLeft) {
  write_file(data / "logo.png.tmp-0a1b2c3d", "metade");
  write_file(data / "logo.png.tmp-nothex!!", "do usuário");
  EXPECT_EQ(upload(JPEG).status, 200);
  EXPECT_EQ(logo_names(), (std::vector<std::string>{"logo.jpeg", "logo.png.tmp-nothex!!"}));
}

// A crash between a logo change's audit row and its file leaves a note of the change in
// progress; the next start settles it to all or nothing.
TEST_F(CompanyRoutes, AStartSettlesALogoChangeCutShortByACrash) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name, content before the start
    std::string note_temporary, note_target;
    std::vector<std::string> logos_after;
    bool audit_kept;
  };
  // The temporary file tells the cases apart. If it is still there, the rename did not happen and
  // the change is undone, audit row included. If it is gone, the new logo is in place and the
  // others are removed. Empty names mean a removal, which is carried through to the end.
  const std::vector<Case> cases = {
      {"killed before the rename: the old logo and no audit row",
       {{"logo.jpeg", "antiga"}, {"logo.png.tmp-0a1b2c3d", "nova"}}, "logo.png.tmp-0a1b2c3d", "logo.png",
       {"logo.jpeg"}, false},
      {"killed after the rename: the new logo only, audited",
       {{"logo.jpeg", "antiga"}, {"logo.png", "nova"}}, "logo.png.tmp-0a1b2c3d", "logo.png", {"logo.png"}, true},
      {"killed in a removal: no logo, audited", {{"logo.jpeg", "antiga"}, {"logo.webp", "outra"}}, "", "", {}, true},
  };
  for (const Case& c : cases) {
    // The list of names is complete before the first removal, so the folder is not changed while
    // it is being read.
    for (const auto& name : logo_names()) std::filesystem::remove(data / name);
    for (const auto& [name, content] : c.files) write_file(data / name, content);
    auto db = connect();
    db.exec("DELETE FROM audits");
    db.run("INSERT INTO audits(created_at,action,detail) VALUES('2024-01-01T00:00:00-03:00','Logo atualizada','x')");
    // The note points at its audit row by id, so the id must be taken on the same connection,
    // right after that insert and before another one.
    Json note = {{"audit_id", db.last_insert_id()}, {"temporario", c.note_temporary}, {"destino", c.note_target}};
    db.run("INSERT OR REPLACE INTO settings(key,value) VALUES('logo_em_andamento',?)", {json_text::dumps(note)});

    // Called directly in place of a restart, with the files and the note as the crash would have
    // left them.
    server::finish_logo_change();

    EXPECT_EQ(logo_names(), c.logos_after) << c.what;
    EXPECT_EQ(connect().int_value("SELECT COUNT(*) FROM audits"), c.audit_kept ? 1 : 0) << c.what;
    // The note must go in every case; if it stayed, the next start would settle the same change
    // again.
    EXPECT_FALSE(connect().int_value("SELECT 1 FROM settings WHERE key='logo_em_andamento'")) << c.what;
  }
}

}  // namespace
