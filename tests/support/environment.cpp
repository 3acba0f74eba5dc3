// Every test runs in one fixed time zone (UTC-3, no daylight saving), whatever the machine's,
// and reads PDFs with the reading program built beside the test program, as kavu finds its own.
#include "importers/folha.h"
#include "server/paths.h"
#include "support/system.h"

namespace {
struct FixedZone {
  FixedZone() { testsupport::use_time_zone_minus_three(); }
} fixed_zone;

struct PdfReader {
  PdfReader() { folha::usar_leitor({folha::localizar_leitor(server::program_folder())}); }
} pdf_reader;
}  // namespace
