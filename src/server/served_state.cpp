#include "server/served_state.h"

#include "payroll/data_access.h"
#include "server/state.h"

namespace server {

std::optional<std::filesystem::path> get_logo_path() {
  for (const char* name : {"logo.png", "logo.jpeg", "logo.webp"}) {
    auto p = DATA / name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(p, ec)) return p;
  }
  return std::nullopt;
}

Json get_state(const std::string& month) {
  Json state = payroll().get_state(month);
  state["has_logo"] = get_logo_path().has_value();
  return state;
}

}  // namespace server
