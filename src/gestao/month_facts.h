#pragma once
// What the management reports read of a month state, taken out of it once: from the document
// (a closed month's snapshot, or any state a caller holds) or from an open month as the month
// payroll reads it, without the document being built. Both give the same facts for the same
// state; the reports are made from the facts alone. Nothing here depends on the rubric kinds,
// which a report applies when it is made, so facts kept for a closed month serve any catalogue.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace payroll {
struct OpenMonth;
}

namespace gestao {

/// The fields of an EmployeeRecord the reports read, each as the record's accessors read it: a
/// missing key or a value of another kind is "" (texts), false or 0.
struct Employee {
  Json id;                 // the `id` as stored: reports repeat it as they found it
  std::int64_t key = 0;    // the `id` as an integer
  bool active = false;     // `active`, truthy
  std::string contract, sector, short_name, hired_on, terminated_on, ferias_quitado_ate, aviso_fim, deslig_data;

  bool operator==(const Employee&) const = default;
};

/// The employee records of a state's `employees` (anything but an array lists nobody).
std::vector<Employee> employees_of(const Json& employees);

/// The employee records of an open month as read, in the state's order.
std::vector<Employee> open_employees(const payroll::OpenMonth& month);

/// The pre-closing checks, in their listing order.
enum CheckId : std::size_t {
  SEM_SALARIO,
  SEM_SETOR,
  FERIAS_PENDENTES,
  RESCISOES_PENDENTES,
  RETIDOS,
  NEGATIVOS,  // from the month summary, which needs the kinds: never kept among the facts
  FREELANCERS_SEM_DIAS,
  CHECK_COUNT
};

/// The facts of one month state.
struct MonthFacts {
  /// One MonthTotal: its rubric is an index into `rubrics`.
  struct Total {
    std::int64_t employee_id = 0;
    std::size_t rubric = 0;
    std::int64_t cents = 0;
    bool operator==(const Total&) const = default;
  };
  /// The components that count in one payment origin: their cents per rubric (index into
  /// `rubrics`, each once, signs included) and how many distinct people they belong to.
  struct Origin {
    std::vector<std::pair<std::size_t, std::int64_t>> cents;
    std::int64_t people = 0;
    bool operator==(const Origin&) const = default;
  };

  std::string month;  // the state's `month`
  bool closed = false;
  std::vector<std::string> rubrics;  // every rubric id met, each once
  std::vector<Total> entries;        // in the state's order
  std::array<Origin, 5> origins;     // in the order of ORIGENS
  /// The people each check finds, in the order the checklist lists them (NEGATIVOS left empty).
  std::array<std::vector<std::int64_t>, CHECK_COUNT> checks;
  std::vector<Employee> employees;

  /// The facts of a MonthState document.
  static MonthFacts from_state(const Json& state);
  /// The facts of an open month as read (a month read for one person gives that person's).
  static MonthFacts from_open(const payroll::OpenMonth& month);

  /// About how many bytes the facts hold, for a cache's budget.
  std::size_t bytes() const;

  bool operator==(const MonthFacts&) const = default;
};

/// Where the reports take month states from: one report may ask for the same month more than
/// once, and each month is read once; a source may answer it from what it keeps.
class Months {
 public:
  virtual ~Months() = default;
  /// The facts of month `m` (a valid month) as the month state has it now: read the first time
  /// it is asked, the same facts after that.
  std::shared_ptr<const MonthFacts> facts(const std::string& m);

 protected:
  /// The facts of month `m` read now.
  virtual std::shared_ptr<const MonthFacts> read(const std::string& m) = 0;

 private:
  std::vector<std::pair<std::string, std::shared_ptr<const MonthFacts>>> read_;
};

}  // namespace gestao
