// The summary read in the reading program: where it is found, and how each way it can end (an
// answer, a limit reached, a crash, nonsense) becomes the reading or its refusal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include "common/json_text.h"
#include "importers/folha.h"
#include "platform/environment.h"
#include "support/refusal.h"
#include "support/stand_in.h"
#include "support/system.h"
#include "support/temp_dir.h"
#include "support/tiny_pdf.h"

namespace {

using namespace std::chrono_literals;
using testsupport::message_of;

const std::string UNREADABLE = "Não foi possível ler o PDF: ";

class PdfReadingProgram : public ::testing::Test {
 protected:
  void TearDown() override { folha::usar_leitor(saved_); }

  /// Reads `pdf` with a stand-in for the reading program that does `steps`.
  std::string refusal(const std::string& steps, std::chrono::milliseconds deadline = 10s,
                      const std::string& pdf = "%PDF-1.4 anything") {
    folha::usar_leitor({stand_in(steps), folha::MEMORIA_DA_LEITURA, deadline});
    return message_of([&] { folha::parse_pdf(pdf); });
  }

  std::filesystem::path stand_in(const std::string& steps) {
    return testsupport::write_stand_in(dir.path() / "kavu_pdf", steps);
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
    std::string steps;
    std::string refusal;
  };
  const Case cases[] = {
      {"a crash", "crash", UNREADABLE + testsupport::crash_refusal()},
      {"the library's allocator out of memory", "err Out of memory\\n\ncrash", memory},
      {"an allocation refused", "exit 3", memory},
      {"another failure", "exit 1", UNREADABLE + "o leitor de PDF terminou com erro (código 1)"},
      {"no answer line", "out lido 1", UNREADABLE + "o leitor de PDF deu uma resposta incompleta"},
      {"an answer of its own", "out lido\\n", UNREADABLE + "o leitor de PDF deu uma resposta inválida"},
      {"more pages than read", "out lido 36\\n", UNREADABLE + "o leitor de PDF deu uma resposta inválida"},
      {"encrypted", "out senha\\n", "PDF protegido por senha não é suportado."},
      {"too many pages", "out paginas\\n", "PDF com mais de 35 páginas; divida o documento."},
      {"its reason, cut", "out ilegivel\\n" + complaint + "\\nlibrary words", UNREADABLE + complaint.substr(0, 120)},
      {"without words", "out ilegivel\\n", UNREADABLE},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.steps), c.refusal) << c.what;
  // 64 MiB through a pipe may outlast the reading's deadline on a loaded machine (or under Wine):
  // whichever limit ends it, it is refused.
  EXPECT_THAT(refusal("spew"), ::testing::AnyOf(UNREADABLE + "o texto do documento passa de 64 MiB",
                                                UNREADABLE + "a leitura passou do tempo limite de 10 s e foi interrompida"));

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(refusal("sleep 30000", 300ms),
            UNREADABLE + "a leitura passou do tempo limite de 300 ms e foi interrompida");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(PdfReadingProgram, TheAnsweredLinesAreReadAsTheSummary) {
  EXPECT_EQ(refusal("out lido 2\\n0012 JOSE DA SILVA 1.234,56\\n\\n0013 MARIA 5,00"), "");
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
  EXPECT_EQ(message_of([] { folha::parse_pdf("%PDF-1.4"); }), UNREADABLE + "o leitor de PDF não pôde ser iniciado");
  // A file without the signature never reaches the program.
  EXPECT_EQ(refusal("crash", 10s, "PDF-1.4"), "O arquivo não tem assinatura PDF válida.");
}

TEST_F(PdfReadingProgram, TheRealProgramIsStoppedAtItsLimits) {
  const folha::Leitor real = folha::leitor();
  ASSERT_FALSE(real.programa.empty()) << "kavu_pdf is built beside the tests";
  const std::string hostile = testsupport::expanding_pdf(50u << 20);

  // Whichever limit ends the reading first refuses it: on a loaded machine the deadline may come
  // before the memory runs out.
  const auto either = [](const std::string& memory, const std::string& time) {
    return ::testing::AnyOf(UNREADABLE + "a leitura passou do limite de memória de " + memory + " e foi interrompida",
                            UNREADABLE + "a leitura passou do tempo limite de " + time + " e foi interrompida");
  };
  folha::usar_leitor({real.programa, std::uint64_t{256} << 20, 20s});
  EXPECT_THAT(message_of([&] { folha::parse_pdf(hostile); }), either("256 MiB", "20 s"));
  folha::usar_leitor({real.programa, std::uint64_t{1} << 30, 100ms});
  EXPECT_THAT(message_of([&] { folha::parse_pdf(hostile); }), either("1024 MiB", "100 ms"));
}

TEST_F(PdfReadingProgram, TheLibrarysOwnWordsAreKeptApartFromTheReason) {
  folha::usar_leitor({stand_in("out ilegivel\\narquivo danificado ou não é um PDF\\nCouldn't read xref table")});
  try {
    folha::parse_pdf("%PDF-1.4");
    FAIL() << "read";
  } catch (const folha::PdfIlegivel& e) {
    EXPECT_STREQ(e.what(), "Não foi possível ler o PDF: arquivo danificado ou não é um PDF");
    EXPECT_EQ(e.detalhe(), "Couldn't read xref table");
  }
}

TEST_F(PdfReadingProgram, AtMostTwoReadingsAtOnceTheNextWaitsItsTurnThenIsRefused) {
  // Stand-ins that hold their reading until the test lets them go, as a slow document would.
  const auto go = dir.path() / "go";
  const auto program = stand_in("drain\nwait-for " + go.string() +
                                "\nout lido 1\\n0012 JOSE DA SILVA 1,00\\n0013 MARIA DA CONCEICAO 2,00");
  folha::usar_leitor({program, folha::MEMORIA_DA_LEITURA, 30s, 2, 50ms});
  auto reading = [] { return std::async(std::launch::async, [] { return folha::parse_pdf("%PDF-1.4"); }); };
  auto first = reading();
  auto second = reading();
  while (folha::leituras_em_andamento() < 2) std::this_thread::yield();
  try {
    folha::parse_pdf("%PDF-1.4");
    ADD_FAILURE() << "a third reading ran";
  } catch (const ReadingRefused& e) {
    EXPECT_EQ(std::string(e.what()), folha::MSG_OCUPADO);
  }
  // One waiting long enough gets the first place freed.
  folha::usar_leitor({program, folha::MEMORIA_DA_LEITURA, 30s, 2, 30s});
  auto third = reading();
  testsupport::write_file(go, "");
  for (auto* r : {&first, &second, &third}) EXPECT_EQ(r->get()["rows"].size(), 2u);
  EXPECT_EQ(folha::leituras_em_andamento(), 0);
}

TEST_F(PdfReadingProgram, AProgramWaitsReadyAndEachDocumentGetsOneOfItsOwn) {
  // Each stand-in notes when it has started and, once it has a document, that it read one.
  const auto started = dir.path() / "started";
  const auto read = dir.path() / "read";
  const auto program = stand_in("append-id " + started.string() + "\ndrain\nappend-id " + read.string() +
                                "\nout lido 1\\n0012 JOSE DA SILVA 1,00\\n0013 MARIA DA CONCEICAO 2,00");
  auto lines = [](const std::filesystem::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  folha::usar_leitor({program});
  folha::deixar_leitor_pronto();
  // Started before any document came, one for each reading that may run at once.
  while (lines(started).size() < 2) std::this_thread::yield();
  const std::vector<std::string> ready = lines(started);
  for (int i = 0; i < 3; ++i) folha::parse_pdf("%PDF-1.4");
  std::vector<std::string> readers = lines(read);
  ASSERT_EQ(readers.size(), 3u);
  EXPECT_THAT(ready, ::testing::Contains(readers[0]));
  EXPECT_NE(readers[0], readers[1]);
  EXPECT_NE(readers[1], readers[2]);
  EXPECT_NE(readers[0], readers[2]);
}

TEST(PdfReadingProgramPlace, TheVendorFolderComesFirst) {
  testsupport::TempDir dir;
  const auto vendor_folder = dir.path() / "vendor";
  const auto vendor = vendor_folder / platform::program_file_name("kavu_pdf");
  EXPECT_EQ(folha::localizar_leitor(dir.path()), "");
  std::filesystem::create_directories(vendor);  // a folder of that name is no program
  EXPECT_EQ(folha::localizar_leitor(dir.path()), "");
  const auto beside = testsupport::write_stand_in(dir.path() / "kavu_pdf", "exit 0");
  EXPECT_EQ(folha::localizar_leitor(dir.path()), beside);
  std::filesystem::remove(vendor);
  testsupport::write_file(vendor_folder / "kavu_pdf", "not executable");
  EXPECT_EQ(folha::localizar_leitor(dir.path()), beside);
  std::filesystem::remove(vendor_folder / "kavu_pdf");
  EXPECT_EQ(testsupport::write_stand_in(vendor_folder / "kavu_pdf", "exit 0"), vendor);
  EXPECT_EQ(folha::localizar_leitor(dir.path()), vendor);
}

}  // namespace
