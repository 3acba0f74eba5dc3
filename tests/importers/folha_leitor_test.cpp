// The summary read in the reading program: where it is found, and how each way it can end (an
// answer, a limit reached, a crash, nonsense) becomes the reading or its refusal.
#include <gtest/gtest.h>

#include "common/json_text.h"
#include "importers/folha.h"
#include "support/refusal.h"
#include "support/temp_dir.h"
#include "support/tiny_pdf.h"

namespace {

using namespace std::chrono_literals;
using testsupport::message_of;

const std::string UNREADABLE = "Não foi possível ler o PDF: ";

class PdfReadingProgram : public ::testing::Test {
 protected:
  void TearDown() override { folha::usar_leitor(saved_); }

  /// Reads `pdf` with a stand-in for the reading program that runs `script`.
  std::string refusal(const std::string& script, std::chrono::milliseconds deadline = 10s,
                      const std::string& pdf = "%PDF-1.4 anything") {
    testsupport::write_script(dir.path() / "kavu_pdf", script);
    folha::usar_leitor({dir.path() / "kavu_pdf", folha::MEMORIA_DA_LEITURA, deadline});
    return message_of([&] { folha::parse_pdf(pdf); });
  }

  testsupport::TempDir dir;

 private:
  folha::Leitor saved_ = folha::leitor();
};

TEST_F(PdfReadingProgram, EachWayTheReadingEndsGivesItsRefusal) {
  const std::string memory = UNREADABLE + "a leitura passou do limite de memória de 512 MiB e foi interrompida";
  const std::string complaint(200, 'e');
  struct Case {
    const char* what;
    std::string script;
    std::string refusal;
  };
  const Case cases[] = {
      {"a crash", "kill -SEGV $$", UNREADABLE + "o leitor de PDF terminou de forma inesperada (sinal 11)"},
      {"the library's allocator out of memory", "echo 'Out of memory' >&2; kill -ABRT $$", memory},
      {"an allocation refused", "exit 3", memory},
      {"another failure", "exit 1", UNREADABLE + "o leitor de PDF terminou com erro (código 1)"},
      {"its output past the cap", "exec /usr/bin/yes", UNREADABLE + "o texto do documento passa de 64 MiB"},
      {"no answer line", "printf 'lido 1'", UNREADABLE + "o leitor de PDF deu uma resposta incompleta"},
      {"an answer of its own", "echo 'lido'", UNREADABLE + "o leitor de PDF deu uma resposta inválida"},
      {"more pages than read", "printf 'lido 36\\n'", UNREADABLE + "o leitor de PDF deu uma resposta inválida"},
      {"encrypted", "echo senha", "PDF protegido por senha não é suportado."},
      {"too many pages", "echo paginas", "PDF com mais de 35 páginas; divida o documento."},
      {"the library's complaint, cut", "printf 'ilegivel\\n" + complaint + "'", UNREADABLE + complaint.substr(0, 120)},
      {"the library without words", "echo ilegivel", UNREADABLE},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.script), c.refusal) << c.what;

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(refusal("exec /bin/sleep 30", 300ms),
            UNREADABLE + "a leitura passou do tempo limite de 300 ms e foi interrompida");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(PdfReadingProgram, TheAnsweredLinesAreReadAsTheSummary) {
  EXPECT_EQ(refusal("printf 'lido 2\\n0012 JOSE DA SILVA 1.234,56\\n\\n0013 MARIA 5,00'"), "");
  Json info = folha::parse_pdf("%PDF-");
  EXPECT_EQ(json_text::dumps(info["rows"][1]),
            R"({"reg_raw": "0013", "reg": "13", "name": "MARIA", "cents": 500, "duplicate": false})");
  EXPECT_EQ(info["pages"], 2);
  EXPECT_EQ(info["sum_cents"], 123956);
}

TEST_F(PdfReadingProgram, NoProgramNoReadingAndTheSignatureComesFirst) {
  folha::usar_leitor({});
  // Told before the signature, as when no reader could be loaded at start.
  EXPECT_EQ(message_of([] { folha::parse_pdf("not a pdf"); }), "Leitor PDF indisponível.");
  folha::usar_leitor({dir.path() / "gone"});
  EXPECT_EQ(message_of([] { folha::parse_pdf("%PDF-1.4"); }),
            UNREADABLE + "o leitor de PDF não pôde ser iniciado (No such file or directory)");
  // A file without the signature never reaches the program.
  EXPECT_EQ(refusal("kill -SEGV $$", 10s, "PDF-1.4"), "O arquivo não tem assinatura PDF válida.");
}

TEST_F(PdfReadingProgram, TheRealProgramIsStoppedAtItsLimits) {
  const folha::Leitor real = folha::leitor();
  ASSERT_FALSE(real.programa.empty()) << "kavu_pdf is built beside the tests";
  const std::string hostile = testsupport::expanding_pdf(50u << 20);

  folha::usar_leitor({real.programa, std::uint64_t{256} << 20, 20s});
  EXPECT_EQ(message_of([&] { folha::parse_pdf(hostile); }),
            UNREADABLE + "a leitura passou do limite de memória de 256 MiB e foi interrompida");
  // A deadline shorter than the way to that limit stops it first.
  folha::usar_leitor({real.programa, std::uint64_t{1} << 30, 100ms});
  EXPECT_EQ(message_of([&] { folha::parse_pdf(hostile); }),
            UNREADABLE + "a leitura passou do tempo limite de 100 ms e foi interrompida");
}

TEST(PdfReadingProgramPlace, TheVendorFolderComesFirst) {
  testsupport::TempDir dir;
  const auto beside = dir.path() / "kavu_pdf";
  const auto vendor = dir.path() / "vendor" / "kavu_pdf";
  EXPECT_EQ(folha::localizar_leitor(dir.path()), "");
  std::filesystem::create_directories(vendor);  // a folder of that name is no program
  EXPECT_EQ(folha::localizar_leitor(dir.path()), "");
  testsupport::write_script(beside, "exit 0");
  EXPECT_EQ(folha::localizar_leitor(dir.path()), beside);
  std::filesystem::remove(vendor);
  testsupport::write_file(vendor, "not executable");
  EXPECT_EQ(folha::localizar_leitor(dir.path()), beside);
  testsupport::write_script(vendor, "exit 0");
  EXPECT_EQ(folha::localizar_leitor(dir.path()), vendor);
}

}  // namespace
