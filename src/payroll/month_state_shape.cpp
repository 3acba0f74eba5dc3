// The month state's shape as a table of its records: what each holds and of which kind, read off
// the month state's writer (month_state.cpp) and the vacation calculation it embeds.
#include "payroll/month_state_shape.h"

#include <fmt/format.h>

#include <map>
#include <span>
#include <unordered_set>
#include <utility>

#include "payroll/constants.h"

namespace payroll {

namespace {

// Checks a month state document against constant tables of its records and returns the first fault
// as a Portuguese sentence, or nothing when the document fits. The employees are walked first to
// collect their ids, because other records may only refer to people listed there. The remaining
// members are then checked by recursion: a record checks its fields, a field its value, and a list
// its records, with a chain of paths naming the place of a fault. The month and the totals come
// last, since that step reads values without testing them and relies on the walk having accepted
// their types.
enum class Kind : std::uint8_t {
  Text,
  TextOrNull,
  Bool,
  Integer,        // within what the page's numbers hold exactly
  IntegerOrNull,  //
  Id,             // 1 to MAX_ID
  Employee,       // an Id among the document's employees
  Amount,         // 0 to LIMIT, a stored amount
  Positive,       // 1 to LIMIT
  Signed,         // -LIMIT to LIMIT
  MonthAmount,    // a component: at most a day's price for each day of a month, either sign
  Texts,          // a list of texts
  TextMap,        // an object of texts
  List,           // a list of records
};

// Declared ahead because a field may point to a record, which is itself made of fields.
struct Record;

// One member of a record. A List must name its items' record, since the walk follows that pointer
// without testing it; other kinds leave it null.
struct Field {
  std::string_view key;
  Kind kind;
  const Record* items = nullptr;  // of a List
  // Governs absence only: an optional member that is present must still be of its kind, and null
  // does not count as absent.
  bool required = true;
};

// A record's fields, optionally on top of another's. The base is checked against the same object,
// so its keys lie beside the record's own and not in a nested object.
struct Record {
  std::span<const Field> fields;
  const Record* base = nullptr;  // whose fields come first
};

// Suits plain kinds only, as it leaves the items pointer null. An optional list, such as
// saldos_transportados, has to be written out in full with its record.
constexpr Field maybe(std::string_view key, Kind kind) { return {key, kind, nullptr, false}; }

// A single day's price may itself reach LIMIT, and the longest month has 31 days, so a component
// may go beyond what a stored amount can.
constexpr std::int64_t MONTH_AMOUNT = 31 * LIMIT;

// ---- VacationView (its row, its calculation, what the month state adds) -------------------

constexpr Field OCCURRENCE_FIELDS[] = {{"plan_id", Kind::Id},           {"rubric", Kind::Text},
                                       {"kind", Kind::TextOrNull},      {"tipo", Kind::Text},
                                       {"cents", Kind::Positive},       {"label", Kind::Text}};
// The shared base of the debit, advanced and prorated records below; a field added here becomes
// required in all three.
constexpr Record OCCURRENCE{OCCURRENCE_FIELDS};
constexpr Field DEBIT_FIELDS[] = {{"competence", Kind::Text}, {"antecipado", Kind::Bool}};
// Six base fields and two of its own, so a debit needs eight members.
constexpr Record DEBIT{DEBIT_FIELDS, &OCCURRENCE};
constexpr Field ADVANCED_FIELDS[] = {{"competence", Kind::Text}};
constexpr Record ADVANCED{ADVANCED_FIELDS, &OCCURRENCE};
constexpr Field PRORATED_FIELDS[] = {
    {"competence", Kind::Text}, {"dias", Kind::Integer}, {"total", Kind::Integer}, {"proporcional", Kind::Amount}};
// The prorated share may be zero, whereas the cents inherited from the base must be at least 1.
constexpr Record PRORATED{PRORATED_FIELDS, &OCCURRENCE};
constexpr Field ADJUSTMENT_FIELDS[] = {
    {"competence", Kind::Text}, {"rubric", Kind::Text}, {"cents", Kind::Signed}, {"label", Kind::Text}};
// Stands without the base, so it needs no plan_id, and it is the one record here whose cents are
// Signed: an adjustment may lower as well as raise.
constexpr Record ADJUSTMENT{ADJUSTMENT_FIELDS};

// The stored gross and deductions are bounded as amounts, while the derived sums are plain
// integers and may therefore fall below zero or exceed LIMIT.
constexpr Field VACATION_FIELDS[] = {{"id", Kind::Id},
                                     {"employee_id", Kind::Employee},
                                     {"inicio", Kind::Text},
                                     {"fim", Kind::Text},
                                     {"competencia", Kind::Text},
                                     {"bruto_cents", Kind::Amount},
                                     {"desc_cents", Kind::Amount},
                                     {"obs", Kind::Text},
                                     {"criado", Kind::Text},
                                     {"ativo", Kind::Integer},
                                     {"ajustes", Kind::List, &ADJUSTMENT},
                                     {"debitos", Kind::List, &DEBIT},
                                     {"creditos_antecipados", Kind::List, &ADVANCED},
                                     {"creditos_proporcionais", Kind::List, &PRORATED},
                                     {"competencias", Kind::Texts},
                                     {"dias_trabalhados_saida", Kind::Integer},
                                     {"base", Kind::Text},
                                     {"liquido_cents", Kind::Integer},
                                     {"debitos_cents", Kind::Integer},
                                     {"antecipados_cents", Kind::Integer},
                                     {"dias", Kind::Integer},
                                     {"pendente", Kind::Bool},
                                     {"paga_nesta", Kind::Bool},
                                     {"retorno", Kind::Text}};
constexpr Record VACATION{VACATION_FIELDS};

// ---- the other records -----------------------------------------------------------------------

constexpr Field TERMINATION_FIELDS[] = {
    {"employee_id", Kind::Employee}, {"tipo", Kind::Text},          {"tipo_label", Kind::Text},
    {"aviso_inicio", Kind::Text},    {"aviso_fim", Kind::Text},     {"data", Kind::Text},
    {"verbas_cents", Kind::Amount},  {"fgts_cents", Kind::Amount},  {"nota", Kind::Text},
    {"pendente", Kind::Bool}};
// Matches the ten members write_termination emits. The type and dates must be text here, although
// the corresponding columns of an employee may be null.
constexpr Record TERMINATION{TERMINATION_FIELDS};

constexpr Field NOTICE_FIELDS[] = {
    {"employee_id", Kind::Employee}, {"aviso_inicio", Kind::Text}, {"aviso_fim", Kind::Text}};
// The same three members write_em_aviso emits for each person under notice.
constexpr Record NOTICE{NOTICE_FIELDS};

// The id is listed and checked apart: it is what the other records refer to.
constexpr Field EMPLOYEE_FIELDS[] = {{"id", Kind::Id},
                                     {"reg", Kind::Text},
                                     {"full_name", Kind::Text},
                                     {"short_name", Kind::Text},
                                     {"active", Kind::Integer},
                                     {"created_at", Kind::Text},
                                     {"updated_at", Kind::Text},
                                     {"sector", Kind::Text},
                                     {"job_title", Kind::Text},
                                     {"contract", Kind::Text},
                                     {"daily_cents", Kind::Amount},
                                     {"hired_on", Kind::Text},
                                     {"terminated_on", Kind::Text},
                                     {"ferias_quitado_ate", Kind::Text},
                                     {"deslig_tipo", Kind::TextOrNull},
                                     {"aviso_inicio", Kind::TextOrNull},
                                     {"aviso_fim", Kind::TextOrNull},
                                     {"deslig_data", Kind::TextOrNull},
                                     {"deslig_motivo", Kind::TextOrNull},
                                     {"status", Kind::Text},
                                     maybe("em_ferias", Kind::Bool)};
// The writer emits em_ferias only when it is true, so its absence is normal and must not be
// reported. The deslig_ and aviso_ columns are required as keys even when they hold null.
constexpr Record EMPLOYEE{EMPLOYEE_FIELDS};

// Checked against the components after the walk.
constexpr Field TOTAL_FIELDS[] = {
    {"employee_id", Kind::Employee}, {"rubric", Kind::Text}, {"cents", Kind::Integer}, {"source", Kind::Text}};
// A total is a sum, so its cents are not held to LIMIT: two components of LIMIT each are valid and
// give twice that.
constexpr Record TOTAL{TOTAL_FIELDS};

constexpr Field ENTRY_FIELDS[] = {{"employee_id", Kind::Employee},
                                  {"rubric", Kind::Text},
                                  {"cents", Kind::Amount},
                                  {"source", Kind::Text},
                                  {"updated_at", Kind::Text}};
// Zero is accepted for a manual entry, unlike the cents of a scheduled item.
constexpr Record ENTRY{ENTRY_FIELDS};

// The six common fields, then what a component keeps of the row it comes from.
constexpr Field COMPONENT_FIELDS[] = {{"employee_id", Kind::Employee},
                                      {"rubric", Kind::Text},
                                      {"cents", Kind::MonthAmount},
                                      {"type", Kind::Text},
                                      {"source", Kind::Text},
                                      {"label", Kind::Text},
                                      maybe("updated_at", Kind::Text),
                                      maybe("id", Kind::Id),
                                      maybe("plan_id", Kind::Id),
                                      maybe("competence", Kind::Text),
                                      maybe("installment_no", Kind::Integer),
                                      maybe("installment_total", Kind::Integer),
                                      maybe("state", Kind::Text),
                                      maybe("reason", Kind::Text),
                                      maybe("comp_original", Kind::Text),
                                      maybe("kind", Kind::Text),
                                      maybe("note", Kind::Text),
                                      maybe("days", Kind::Integer)};
// One table serves all four forms that write_component produces. A Common component has just the
// six required members, while the others bring columns from their source rows, so those are
// optional. The table does not tie them to the component's type.
constexpr Record COMPONENT{COMPONENT_FIELDS};

constexpr Field ITEM_FIELDS[] = {{"id", Kind::Id},
                                 {"plan_id", Kind::Id},
                                 {"competence", Kind::Text},
                                 {"cents", Kind::Positive},
                                 {"installment_no", Kind::Integer},
                                 {"installment_total", Kind::Integer},
                                 {"state", Kind::Text},
                                 {"reason", Kind::Text},
                                 {"updated_at", Kind::Text},
                                 {"comp_original", Kind::Text},
                                 {"employee_id", Kind::Employee},
                                 {"rubric", Kind::Text},
                                 {"kind", Kind::Text},
                                 {"note", Kind::Text}};
// The state and reason are those shown in the document, which the writer may put in place of the
// stored ones. Both are required, and an empty reason is valid text.
constexpr Record ITEM{ITEM_FIELDS};

constexpr Field ABSENCE_FIELDS[] = {{"id", Kind::Id},         {"employee_id", Kind::Employee},
                                    {"kind", Kind::Text},      {"start_date", Kind::Text},
                                    {"end_date", Kind::Text},  {"note", Kind::Text},
                                    {"created_at", Kind::Text}};
constexpr Record ABSENCE{ABSENCE_FIELDS};

constexpr Field IMPORT_FIELDS[] = {{"id", Kind::Id},
                                   {"created_at", Kind::Text},
                                   {"competence", Kind::Text},
                                   {"filename", Kind::Text},
                                   {"rows_found", Kind::Integer},
                                   {"rows_applied", Kind::Integer},
                                   {"sum_cents", Kind::Integer},
                                   {"pdf_total_cents", Kind::IntegerOrNull}};
// Only the PDF's total may be null; the key itself must still be there.
constexpr Record IMPORT{IMPORT_FIELDS};

// The internal rubrics carry no flags.
constexpr Field RUBRIC_FIELDS[] = {{"id", Kind::Text},          {"label", Kind::Text},         {"kind", Kind::Text},
                                   maybe("hint", Kind::Text), maybe("oculta", Kind::Bool), maybe("custom", Kind::Bool)};
constexpr Record RUBRIC{RUBRIC_FIELDS};

constexpr Field CARRIED_FIELDS[] = {
    {"employee_id", Kind::Employee}, {"cents", Kind::Positive}, {"destino", Kind::Text}};
// Positive because the closing carries only nets below zero and flips their sign: a net of -4500
// is listed as 4500. A person at exactly zero is not carried.
constexpr Record CARRIED{CARRIED_FIELDS};

// `closed` and `closed_at` are set when the snapshot is served; the closing appends the list of
// carried balances, which a snapshot taken before it was kept may lack.
constexpr Field STATE_FIELDS[] = {{"month", Kind::Text},
                                  {"ferias", Kind::List, &VACATION},
                                  {"ferias_base", Kind::Text},
                                  {"rescisoes", Kind::List, &TERMINATION},
                                  {"em_aviso", Kind::List, &NOTICE},
                                  {"tipos_desligamento", Kind::TextMap},
                                  {"employees", Kind::List, &EMPLOYEE},
                                  {"entries", Kind::List, &TOTAL},
                                  {"manual_entries", Kind::List, &ENTRY},
                                  {"components", Kind::List, &COMPONENT},
                                  {"scheduled_items", Kind::List, &ITEM},
                                  {"absences", Kind::List, &ABSENCE},
                                  {"settings", Kind::TextMap},
                                  {"imports", Kind::List, &IMPORT},
                                  {"rubrics", Kind::List, &RUBRIC},
                                  {"saldos_transportados", Kind::List, &CARRIED, false}};

// Both ends are included, and a value that cannot be read as a 64-bit integer fails whatever the
// range.
bool within(const Json& v, std::int64_t low, std::int64_t high) {
  const auto n = json_util::as_int64(v);
  return n && *n >= low && *n <= high;
}

// Each phrase completes a sentence of the form "X não é ...", which is why the alternatives are
// joined with "nem". Used on its own, such a phrase would read wrongly.
const char* expected(Kind kind) {
  switch (kind) {
    case Kind::Text:
      return "um texto";
    case Kind::TextOrNull:
      return "um texto nem null";
    case Kind::Bool:
      return "true nem false";
    case Kind::Integer:
      return "um número inteiro que a página guarde exatamente";
    case Kind::IntegerOrNull:
      return "um tal número inteiro nem null";
    case Kind::Id:
    // Covers an employee id that is out of range; one in range but not listed gets its own message
    // in holds.
    case Kind::Employee:
      return "um id";
    case Kind::Amount:
      // The bounds are written out in these messages rather than taken from LIMIT, so a change to
      // LIMIT must be repeated here and in the two amount phrases below.
      return "um valor de 0 a 99999999999";
    case Kind::Positive:
      return "um valor de 1 a 99999999999";
    case Kind::Signed:
      return "um valor de -99999999999 a 99999999999";
    case Kind::MonthAmount:
      return "um valor de um mês";
    case Kind::Texts:
      return "uma lista de textos";
    case Kind::TextMap:
      return "um objeto de textos";
    case Kind::List:
      return "uma lista de objetos";
  }
  return "";
}

/// Where a value lies in the document, written out only when something is wrong there.
struct Path {
  // The largest size_t marks a step that is a key and not a list position, so index 0 stays usable
  // for the first item.
  static constexpr std::size_t MEMBER = std::size_t(-1);
  // Points to a Path in a calling function's frame, so a Path must not be kept after the check
  // that built it returns.
  const Path* parent = nullptr;
  std::string_view key;         // a member's, or
  std::size_t index = MEMBER;  // an item's of a list

  // Builds the text from the root down. For the cents of the fourth component, the parent gives
  // "components", the index adds "[3]" and the key adds ".cents", making "components[3].cents". A
  // top-level key gets no leading dot.
  std::string text() const {
    std::string out = parent ? parent->text() : std::string();
    if (index != MEMBER) return out + "[" + std::to_string(index) + "]";
    return out.empty() ? std::string(key) : out + "." + std::string(key);
  }
};

class Walk {
 public:
  // Keeps a reference to the caller's function, which must outlive the walk.
  explicit Walk(const std::function<bool(std::int64_t)>& known) : known_(known) {}

  /// The employees first: every other record refers to them.
  bool employees(const Json& list) {
    // The employees are at the top level, so their path has no parent.
    const Path where{nullptr, "employees"};
    if (!list.is_array()) return misfit(where, Kind::List);
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Path item{&where, {}, i};
      // Has to come before the id is read: it proves the id is there and within range, which the
      // unchecked dereference on the next line needs. The employee table itself has no Employee
      // field, so the half-filled set of ids does not matter yet.
      if (!record(list[i], EMPLOYEE, item)) return false;
      const std::int64_t id = *json_util::as_int64(list[i]["id"]);
      if (!known_(id)) return fail(item.text() + ".id não é um funcionário do banco");
      // Inserting does two jobs: it refuses a repeated id and records the id for the later checks
      // of references to people.
      if (!listed_.insert(id).second) return fail(item.text() + ".id aparece duas vezes");
    }
    return true;
  }

  // Checks the listed fields only. A key the table does not name is passed over, which is how
  // closed and closed_at can be present in a state without being in its table.
  bool record(const Json& value, const Record& r, const Path& where) {
    if (!value.is_object()) return fail(where.text() + " não é um objeto");
    // The base gets the same path, so a fault in an inherited field is reported at its real place
    // in the document.
    if (r.base && !record(value, *r.base, where)) return false;
    for (const Field& f : r.fields) {
      const auto found = value.find(f.key);
      if (found == value.end()) {
        if (f.required) return fail(Path{&where, f.key}.text() + " está faltando");
        continue;
      }
      // The temporary path lives until the call ends, long enough for any deeper path that points
      // to it.
      if (!member(*found, f, Path{&where, f.key})) return false;
    }
    return true;
  }

  bool member(const Json& v, const Field& f, const Path& where) {
    // A fault already recorded further down is kept. If components[3].cents is wrong, the
    // enclosing list also fails, but the message stays on the cents instead of saying that
    // components is not a list.
    if (!holds(v, f, where)) return fault_.empty() ? misfit(where, f.kind) : false;
    return true;
  }

  // Empty as long as no check has failed, so it is of use only after a method has returned false.
  std::string fault() const { return fault_; }

 private:
  // Says whether a value is of its field's kind. A plain mismatch returns false without a message
  // and leaves the wording to member; an unlisted employee or a bad list item records its own
  // fault first.
  bool holds(const Json& v, const Field& f, const Path& where) {
    switch (f.kind) {
      case Kind::Text:
        return v.is_string();
      case Kind::TextOrNull:
        return v.is_string() || v.is_null();
      case Kind::Bool:
        return v.is_boolean();
      case Kind::Integer:
        // MAX_ID doubles as the bound for whole numbers in general, on both sides of zero.
        return within(v, -MAX_ID, MAX_ID);
      case Kind::IntegerOrNull:
        return v.is_null() || within(v, -MAX_ID, MAX_ID);
      case Kind::Id:
        return within(v, 1, MAX_ID);
      case Kind::Employee:
        // The range is tested first, so the dereference below has a value, and a malformed id is
        // reported as such and not as an unlisted person.
        if (!within(v, 1, MAX_ID)) return false;
        return listed_.contains(*json_util::as_int64(v)) || fail(where.text() + " não é um dos funcionários listados");
      case Kind::Amount:
        return within(v, 0, LIMIT);
      case Kind::Positive:
        return within(v, 1, LIMIT);
      case Kind::Signed:
        return within(v, -LIMIT, LIMIT);
      case Kind::MonthAmount:
        return within(v, -MONTH_AMOUNT, MONTH_AMOUNT);
      case Kind::Texts:
        if (!v.is_array()) return false;
        for (const Json& t : v)
          if (!t.is_string()) return false;
        return true;
      case Kind::TextMap:
        if (!v.is_object()) return false;
        // Iterating over a JSON object yields its values, so the keys are not restricted. An empty
        // object passes.
        for (const Json& t : v)
          if (!t.is_string()) return false;
        return true;
      case Kind::List:
        if (!v.is_array()) return false;
        // An empty list passes; otherwise the first bad item ends the check.
        for (std::size_t i = 0; i < v.size(); ++i)
          if (!record(v[i], *f.items, Path{&where, {}, i})) return false;
        return true;
    }
    // Reached only by a value outside the enumeration, since every kind returns above.
    return false;
  }

  // Returns false like fail, so a caller can record the fault and leave in one statement.
  bool misfit(const Path& where, Kind kind) { return fail(where.text() + " não é " + expected(kind)); }

  bool fail(std::string text) {
    // The first fault wins. Inner checks run before the outer ones give up, so this is also the
    // most precise one.
    if (fault_.empty()) fault_ = std::move(text);
    return false;
  }

  const std::function<bool(std::int64_t)>& known_;
  // Filled by employees and read by holds; a reference to a person checked before that would be
  // refused.
  std::unordered_set<std::int64_t> listed_;
  std::string fault_;
};

// The totals as the month state adds them up from its components: one per person and rubric
// whose sum is above zero. The page shows the components' sums, the reports the totals.
std::optional<std::string> totals_misfit(const Json& state) {
  // An ordered map, because the standard library has no hash for a pair. The key is the person and
  // the rubric together.
  std::map<std::pair<std::int64_t, std::string>, std::int64_t> sums;
  // The values are dereferenced without a test, so the document must already have passed the walk.
  for (const Json& c : state["components"])
    sums[{*json_util::as_int64(c["employee_id"]), c["rubric"].get<std::string>()}] += *json_util::as_int64(c["cents"]);
  // Sums of zero or less have no total in the document. Components of 300 and -300 cancel out, and
  // an entry for that person and rubric would then be a fault.
  std::erase_if(sums, [](const auto& s) { return s.second <= 0; });
  const Json& totals = state["entries"];
  for (std::size_t i = 0; i < totals.size(); ++i) {
    const Json& t = totals[i];
    const auto sum = sums.find({*json_util::as_int64(t["employee_id"]), t["rubric"].get<std::string>()});
    // Covers a total with no components behind it as well as one with the wrong sum. Components of
    // 500 and 250 call for a single entry of 750; an entry of 500 is refused.
    if (sum == sums.end() || sum->second != *json_util::as_int64(t["cents"]))
      return fmt::format("entries[{}] não é a soma dos seus componentes", i);
    sum->second = 0;  // counted: a second total of the same person and rubric finds nothing
  }
  // Matched sums were set to zero above, so whatever remains is a positive sum that no entry
  // accounts for.
  std::erase_if(sums, [](const auto& s) { return s.second == 0; });
  if (!sums.empty()) return std::string("falta em entries o total de componentes");
  return std::nullopt;
}

}  // namespace

// An empty result means the document fits. The month is the one the caller expects the state to be
// of, and known tells whether an employee id exists outside the document.
std::optional<std::string> state_misfit(const Json& state, const std::string& m,
                                        const std::function<bool(std::int64_t)>& known) {
  if (!state.is_object()) return std::string("o documento não é um objeto");
  Walk walk(known);
  // Looked up apart from the loop below because the list must be walked before any other member,
  // wherever its key stands in the document.
  const auto employees = state.find("employees");
  if (employees == state.end()) return std::string("employees está faltando");
  if (!walk.employees(*employees)) return walk.fault();
  for (const Field& f : STATE_FIELDS) {
    // Already walked; a second pass would add nothing.
    if (f.key == "employees") continue;
    const auto found = state.find(f.key);
    // Members are checked in the table's order and not the document's, so which fault is reported
    // first does not depend on how the keys are arranged.
    if (found == state.end()) {
      if (f.required) return fmt::format("{} está faltando", f.key);
      continue;
    }
    if (!walk.member(*found, f, Path{nullptr, f.key})) return walk.fault();
  }
  // The loop has already established that month is present and is text, so this only compares its
  // value.
  if (state["month"] != m) return fmt::format("month não é {}", m);
  // Kept for last because it reads employees, rubrics and cents without testing them.
  return totals_misfit(state);
}

}  // namespace payroll
