// Any bytes given to the payroll PDF reader give rows or a validation error, never a crash, a
// hang or a sanitizer report. The document is read in this process (the program reads it in
// the reading program, through the same extraction and the same rebuilding of printed lines).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/errors.h"
#include "importers/folha.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    folha::ler_pdf_no_processo(bytes);
  } catch (const ValidationError&) {
  }
  // The line patterns alone, on text no PDF would give.
  try {
    folha::ler_texto(bytes, 1);
  } catch (const ValidationError&) {
  }
  return 0;
}
