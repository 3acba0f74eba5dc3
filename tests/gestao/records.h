#pragma once
// Month-state pieces written by hand for the management reports' tests: the reports read only
// a few fields of each record, so a test states exactly the ones its case turns on.
#include <cstdint>
#include <string>
#include <vector>

#include "common/calendar.h"
#include "common/json.h"
#include "common/json_text.h"
#include "payroll/payroll.h"
#include "store/rubricas_padrao.h"

namespace gestao_test {

using Strings = std::vector<std::string>;

/// A book with the built-in catalogue; it touches no file.
inline Payroll book() { return Payroll("unused.sqlite3", server::RUBRICAS_PADRAO); }

/// An EmployeeRecord with the fields the reports read; `extra` overrides or adds fields.
inline Json employee(std::int64_t id, const std::string& short_name, const Json& extra = Json::object()) {
  Json e = {{"id", id},
            {"short_name", short_name},
            {"contract", "CLT"},
            {"active", 1},
            {"sector", ""},
            {"hired_on", ""},
            {"terminated_on", ""},
            {"ferias_quitado_ate", ""},
            {"status", "active"},
            {"aviso_fim", nullptr},
            {"deslig_data", nullptr}};
  for (auto it = extra.begin(); it != extra.end(); ++it) e[it.key()] = it.value();
  return e;
}

/// A MonthTotal.
inline Json total(std::int64_t eid, const std::string& rubric, std::int64_t cents) {
  return {{"employee_id", eid}, {"rubric", rubric}, {"cents", cents}, {"source", "manual"}};
}

inline calendar::Date day(int y, int m, int d) { return calendar::Date{y, m, d}; }

/// Each element of a JSON array written as one JSON text.
inline Strings lines(const Json& list) {
  Strings out;
  for (const Json& item : list) out.push_back(json_text::dumps(item));
  return out;
}

}  // namespace gestao_test
