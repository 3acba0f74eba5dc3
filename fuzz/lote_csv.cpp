// Any bytes given to the employee sheet reader give lines or a validation error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "importers/lote.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const std::vector<std::string> stored = {"1", "0042", "abc"};
  try {
    lote::ler(bytes, stored);
  } catch (const ValidationError&) {
  }
  return 0;
}
