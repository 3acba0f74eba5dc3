#pragma once
// Rows of the month's tables inserted directly, as their writers (plans, terminations,
// vacations, closing) would leave them, for tests of the month payroll's read side.
#include <cstdint>
#include <string>

#include "common/json.h"
#include "support/database.h"

namespace testsupport {

class MonthTest : public DatabaseTest {
 protected:
  MonthTest() { ready(); }

  /// Sets one column of an employee row (`column` is a constant of the test).
  void set_employee(std::int64_t eid, const std::string& column, const Json& value);

  std::int64_t plan(std::int64_t eid, const std::string& rubric, const std::string& kind, const std::string& start,
                    const std::string& end = "", std::int64_t amount = 0, const std::string& cancelled_from = "");
  /// A scheduled item; `comp_original` defaults to `comp`.
  std::int64_t item(std::int64_t plan_id, const std::string& comp, std::int64_t cents, std::int64_t no = 0,
                    std::int64_t total = 0, const std::string& state = "posted", const std::string& reason = "");
  /// An installment plan of `count` consecutive items of `cents` from `start`.
  std::int64_t installments(std::int64_t eid, const std::string& rubric, const std::string& start, int count,
                            std::int64_t cents);
  std::int64_t vacation(std::int64_t eid, const std::string& inicio, const std::string& fim, const std::string& comp,
                        std::int64_t bruto = 0, std::int64_t desc = 0, int ativo = 1);
  /// An active termination; also sets the employee's terminated_on, as registering one does.
  void termination(std::int64_t eid, const std::string& tipo, const std::string& data,
                   const std::string& aviso_inicio = "", const std::string& aviso_fim = "");
  void rescisao(std::int64_t eid, const std::string& comp, std::int64_t verbas, std::int64_t fgts,
                const std::string& nota = "");
  std::int64_t absence(std::int64_t eid, const std::string& kind, const std::string& start, const std::string& end = "");
  void free_day(std::int64_t eid, const std::string& date, std::int64_t cents);
  void carried(std::int64_t eid, const std::string& origem, const std::string& destino, std::int64_t cents);
  void entry(std::int64_t eid, const std::string& comp, const std::string& rubric, std::int64_t cents,
             const std::string& source = "manual");
  void setting(const std::string& key, const std::string& value);
  void import_row(const std::string& comp, const std::string& filename);
  /// Stores `snapshot` as the month's closing, as closing a month does.
  void close_with(const std::string& comp, const Json& snapshot, const std::string& closed_at);

  std::int64_t count(const std::string& sql);
  /// One stored item's state and reason as "state|reason".
  std::string stored_state(std::int64_t item_id);
};

/// The keys of an object, in order.
std::vector<std::string> keys_of(const Json& obj);

}  // namespace testsupport
