// Any bytes given to the purchases sheet reader give people or a validation error, and the
// matching of whatever people come out never fails.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/errors.h"
#include "importers/compras.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const Json staff = Json::parse(
      R"([{"id": 1, "full_name": "Maria da Conceição"}, {"id": 2, "full_name": "MARIA DA CONCEICAO"},
          {"id": 3, "full_name": "José Souza"}, {"id": 4, "full_name": "Ana Lima"}])");
  try {
    Json sheet = compras::ler_csv(bytes);
    compras::conciliar(sheet["pessoas"], staff);
  } catch (const ValidationError&) {
  }
  return 0;
}
