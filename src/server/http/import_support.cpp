// What the three imports share between their preview and commit routes.
#include <cmath>
#include <limits>

#include "common/errors.h"
#include "common/names.h"
#include "server/http/get_views.h"
#include "server/http/import_routes.h"
#include "server/http/write_routes.h"
#include "server/names.h"
#include "store/data_access.h"

namespace web {

// There is no filter on active or terminated_on, so inactive and terminated employees are listed
// too. The id settles ties between equal names, which keeps the order the same from one call to
// the next.
std::vector<Json> employees_to_match() {
  return server::database([](db::Connection& c) {
    return c.rows(
        "SELECT id, reg, full_name, sector, active, contract, terminated_on FROM employees "
        "ORDER BY full_name COLLATE NOCASE, id");
  });
}

// A missing month becomes empty text, so validate_month is the single judge of absent and
// malformed values alike.
std::string import_month(const Query& query) {
  return server::validate_month(first(query, "month").value_or(""));
}

// Answers 410 when the store no longer finds the preview. The shared pointer keeps the entry alive
// for the caller even if the store lets go of it meanwhile.
std::shared_ptr<const Json> pending_preview(const server::PreviewStore& store, const Json& body,
                                            const std::string& expired) {
  auto entry = store.lookup(json_util::get(body, "preview_id"));
  if (!entry) throw HttpError(410, expired);
  return entry;
}

// Returns a reference into the body instead of a copy, so the body must outlive its use. An empty
// list is refused like a missing one.
const Json::array_t& mapping_list(const Json& body) {
  const Json& mapping = json_util::get(body, "mapping");
  if (!mapping.is_array() || mapping.empty()) throw HttpError(400, "Selecione pelo menos um funcionário.");
  return mapping.get_ref<const Json::array_t&>();
}

// Turns a JSON value into a 64-bit integer, holding numbers beyond the range at the nearest bound:
// true gives 1, -2.9 gives -2, and text goes through whole_number. Null, arrays and objects give
// nullopt.
std::optional<std::int64_t> whole_value(const Json& v) {
  constexpr auto MAX = std::numeric_limits<std::int64_t>::max();
  constexpr auto MIN = std::numeric_limits<std::int64_t>::min();
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  // Must come before is_number_integer, which is also true for unsigned values; there, a number
  // above the signed maximum would wrap to a negative one.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(MAX) ? MAX : static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    const double d = std::trunc(v.get<double>());
    // 2^63 is exact as a double; anything at or beyond it is held at the bound.
    if (d >= 9223372036854775808.0) return MAX;
    // Strictly less, because -2^63 itself fits in 64 bits. Both bounds are tested first because
    // casting a double outside the range is undefined.
    if (d < -9223372036854775808.0) return MIN;
    return static_cast<std::int64_t>(d);
  }
  if (v.is_string()) return whole_number(v.get_ref<const std::string&>());
  return std::nullopt;
}

// Only presence and form are checked here: an index of -1 passes, so its range is left to the
// caller.
MappingItem mapping_item(const Json& item, bool approved_required) {
  const auto invalid = [] { return HttpError(400, "Mapeamento inválido."); };
  if (!item.is_object() || !json_util::has(item, "index") || !json_util::has(item, "employee_id")) throw invalid();
  if (approved_required && !json_util::has(item, "approved")) throw invalid();
  auto index = whole_value(json_util::get(item, "index"));
  auto employee_id = whole_value(json_util::get(item, "employee_id"));
  if (!index || !employee_id) throw invalid();
  return {*index, *employee_id, json_util::is_true(json_util::get(item, "approved"))};
}

std::string import_file_name(const Json& body, std::string_view fallback) {
  return server::valid_name(sent_or(body, "filename", Json(std::string(fallback))), "Nome do arquivo", 160);
}

// Keeps at most one row per employee, month and rubric: a positive amount inserts or overwrites
// it, while zero or less removes it. Booking 1500 and then 0 therefore leaves no row. It runs on
// the caller's connection and opens no transaction itself.
void book_entry(db::Connection& c, std::int64_t employee_id, std::string_view month, std::string_view rubric,
                std::int64_t cents, std::string_view source) {
  if (cents <= 0) {
    c.run("DELETE FROM entries WHERE employee_id=? AND competence=? AND rubric=?", {employee_id, month, rubric});
    return;
  }
  c.run(
      "INSERT INTO entries(employee_id,competence,rubric,cents,source,updated_at) VALUES(?,?,?,?,?,?) "
      "ON CONFLICT(employee_id,competence,rubric) DO UPDATE SET cents=excluded.cents,source=excluded.source,"
      "updated_at=excluded.updated_at",
      {employee_id, month, rubric, cents, source, server::now()});
}

}  // namespace web
