// A hostile payroll PDF over HTTP: refused with the reader's message, its cost held to the
// reading program's limits, and the program serving all along.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "importers/folha.h"
#include "server/state.h"
#include "support/imports.h"
#include "support/stand_in.h"
#include "support/system.h"
#include "support/temp_dir.h"
#include "support/tiny_pdf.h"

namespace {

using testsupport::HttpReply;

class PdfReadingLimits : public testsupport::ImportRoutesTest {};

TEST_F(PdfReadingLimits, AFileThatWouldTakeGigabytesIsRefusedWhileTheProgramServes) {
  // 230 KB that the PDF library would expand to gigabytes of text.
  const std::string hostile = testsupport::expanding_pdf(50u << 20);
  const std::string good = testsupport::tiny_pdf(
      {{{"Resumo de Líquidos"}, {"Período:", "01/03/2024", "a", "31/03/2024"}, {"0012", "JOSÉ DA SILVA", "1.234,56"}}});
  const long own_before = testsupport::peak_resident_kib();

  std::future<HttpReply> refused =
      std::async(std::launch::async, [&] { return upload("/api/pdf/preview?month=2024-03", hostile); });
  // Other requests are answered meanwhile, another document read among them.
  HttpReply read = upload("/api/pdf/preview?month=2024-03", good);
  EXPECT_EQ(read.status, 200) << read.body;
  EXPECT_EQ(get("/api/bootstrap").status, 200);

  HttpReply reply = refused.get();
  EXPECT_EQ(reply.status, 400);
  // Whichever limit ends the reading first: on a loaded machine the deadline may.
  EXPECT_THAT(reply.error(),
              ::testing::AnyOf("Não foi possível ler o PDF: a leitura passou do limite de memória de 512 MiB e foi "
                               "interrompida",
                               "Não foi possível ler o PDF: a leitura passou do tempo limite de 10 s e foi interrompida"));
  // Nothing kept of it: the one preview is the good document's.
  EXPECT_EQ(server::PREVIEWS.size(), 1u);
  EXPECT_TRUE(stored_pdfs().empty());
  // The memory went to the reading program, which its limit stopped (its address space on
  // Linux, its committed memory on Windows); none of it here.
  EXPECT_LT(testsupport::peak_resident_kib() - own_before, 64 * 1024);
  EXPECT_EQ(upload("/api/pdf/preview?month=2024-03", good).status, 200);
}

TEST_F(PdfReadingLimits, ACrashOfThePdfLibraryIsARefusal) {
  const folha::Leitor real = folha::leitor();
  testsupport::TempDir scripts;
  folha::usar_leitor({testsupport::write_stand_in(scripts.path() / "kavu_pdf", "crash")});
  HttpReply reply = upload("/api/pdf/preview?month=2024-03", "%PDF-1.4");
  folha::usar_leitor(real);
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.error(), "Não foi possível ler o PDF: " + testsupport::crash_refusal());
  EXPECT_EQ(server::PREVIEWS.size(), 0u);
  EXPECT_EQ(get("/api/bootstrap").status, 200);
}

}  // namespace
