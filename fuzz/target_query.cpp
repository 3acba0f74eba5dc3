// Any bytes sent as a request target split into a path and a query whose keys and values are
// valid UTF-8, and every value read as a whole number gives one or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/text.h"
#include "server/http/get_views.h"
#include "server/http/target.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const web::Target target = web::split_target(bytes);
  require(target.path.size() + target.query.size() <= bytes.size());
  require(target.path.find_first_of("?#") == std::string::npos);
  for (const auto& [key, values] : web::parse_query(target.query)) {
    require(!values.empty());
    require(unicode::encode(unicode::decode(key)) == key);
    for (const std::string& value : values) {
      require(!value.empty());
      require(unicode::encode(unicode::decode(value)) == value);
      web::whole_number(value);
    }
  }
  web::percent_decode(bytes);
  return 0;
}
