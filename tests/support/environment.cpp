// Every test runs in one fixed time zone (UTC-3, no daylight saving), whatever the machine's,
// and reads PDFs with the reading program built beside the test program, as kavu finds its own.
#include <cstdlib>
#include <ctime>

#include "importers/folha.h"
#include "server/paths.h"

namespace {
struct FixedZone {
  FixedZone() {
    setenv("TZ", "<-03>3", 1);
    tzset();
  }
} fixed_zone;

struct PdfReader {
  PdfReader() { folha::usar_leitor({folha::localizar_leitor(server::program_folder())}); }
} pdf_reader;
}  // namespace
