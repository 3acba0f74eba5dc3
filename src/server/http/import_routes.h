#pragma once
// Internal to the HTTP layer: the two-step imports (payroll PDF, purchases sheet, employee
// sheet) and what their routes share: the import's month, the preview look-up, the confirmed
// mapping of preview lines to employees, the stored file name and the value an import books.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/sqlite.h"
#include "server/http/handler.h"
#include "server/preview_store.h"

namespace web {

// Payroll PDF (import_pdf_routes.cpp).
void post_pdf_preview(Handler& h, const Query& query);
void post_pdf_commit(Handler& h, const Query&);

// Purchases sheet (import_compras_routes.cpp).
void post_compras_preview(Handler& h, const Query& query);
void post_compras_commit(Handler& h, const Query&);

// Employee sheet (import_lote_routes.cpp).
void post_lote_preview(Handler& h, const Query&);
void post_lote_commit(Handler& h, const Query&);

/// Called between two lines of an employee batch's commit, outside the write lock, with the
/// number of lines done so far; the program sets none. Tests set one to make another write land
/// at exactly that point of a batch, and an empty function takes it away.
void set_lote_between_lines_for_tests(std::function<void(std::int64_t done)> hook);

// ---- shared by the routes above (import_support.cpp) ------------------------------------------

/// Every employee, archived ones included, as the payroll PDF's matching takes them: `id`, `reg`,
/// `full_name`, `sector`, `active`, `contract` and `terminated_on`, by name without regard to
/// ASCII case, then by id. One read serves a preview's matching and its list of people left out.
std::vector<Json> employees_to_match();

/// The import's month: the first `month` value of the query (empty when absent) through
/// server::validate_month.
std::string import_month(const Query& query);

/// The entry named by the body's `preview_id`, left in the store; HttpError 410 `expired` when
/// the store holds none under that value (absent, null, not a text, gone or never issued).
std::shared_ptr<const Json> pending_preview(const server::PreviewStore& store, const Json& body,
                                            const std::string& expired);

/// The body's `mapping` when it is a list with at least one item; otherwise HttpError 400
/// "Selecione pelo menos um funcionário.".
const Json::array_t& mapping_list(const Json& body);

/// One confirmed line of a commit: which preview line goes to which employee, and whether the
/// user approved a divergence (only the JSON value true approves).
struct MappingItem {
  std::int64_t index;
  std::int64_t employee_id;
  bool approved;
};

/// `item` read as a MappingItem; HttpError 400 "Mapeamento inválido." when it is not an object,
/// lacks `index` or `employee_id` (or `approved`, when required), or holds one that
/// whole_value cannot convert.
MappingItem mapping_item(const Json& item, bool approved_required);

/// A whole number as a mapping gives it: an integer as it is (held at the 64-bit bounds), true
/// and false as 1 and 0, a fractional number cut toward zero, a text of ASCII digits with an
/// optional sign and white space around; nothing for anything else.
std::optional<std::int64_t> whole_value(const Json& v);

/// The body's `filename` (`fallback` when the key is absent) as it is stored with the import:
/// server::valid_name with "Nome do arquivo" and 160 characters.
std::string import_file_name(const Json& body, std::string_view fallback);

/// Books an imported amount in the caller's transaction: `cents` of 0 or less deletes the
/// employee's value of `rubric` in `month`; a positive amount inserts it, or replaces the cents,
/// source and time of the one there.
void book_entry(db::Connection& c, std::int64_t employee_id, std::string_view month, std::string_view rubric,
                std::int64_t cents, std::string_view source);

}  // namespace web
