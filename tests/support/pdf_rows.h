#pragma once
// The rows of a payroll PDF reading as "reg_raw|name|cents", in order: what the layout tests
// compare with the printed people.
#include <string>
#include <vector>

#include "common/json.h"

namespace testsupport {

inline std::vector<std::string> pdf_rows(const Json& info) {
  std::vector<std::string> out;
  for (const Json& r : info["rows"])
    out.push_back(r["reg_raw"].get<std::string>() + "|" + r["name"].get<std::string>() + "|" +
                  std::to_string(r["cents"].get<std::int64_t>()));
  return out;
}

}  // namespace testsupport
