// Any bytes given to the request-body reader give a value, nothing (not JSON), or the one
// refusal of a body nested too deep; whatever value comes out can be written back.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/json_text.h"
#include "server/http/json_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    if (auto value = web::parse_json_body(bytes)) {
      json_text::dumps(*value);
      json_text::dumps(*value, true);
    }
  } catch (const std::runtime_error& e) {
    if (std::string(e.what()) != "JSON aninhado além do limite.") throw;
  }
  return 0;
}
