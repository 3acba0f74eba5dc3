#pragma once
// The read API's branches of the GET chain: views of stored records, the management block with
// the employee sheet, and the file downloads. Each computes its reply or throws before anything
// is written; the chain (Handler::get_route) writes it. None writes to the database or keeps
// state between requests.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "server/http/handler.h"

namespace web {

/// A query value read as a whole number: ASCII decimal digits with an optional sign, white space
/// around them allowed. A value beyond 64 bits is held at the nearest bound, which every route
/// treats as out of range. nullopt for any other text.
std::optional<std::int64_t> whole_number(std::string_view text);

// ---- views of records ------------------------------------------------------------------------

/// "/api/acesso/status": the AccessStatus for the request's Cookie header (nullopt: none sent).
Json access_status_view(const std::optional<std::string>& cookie_header);
/// "/api/erros": {items: the 100 newest records, pendentes: unsent among the 500 newest}.
Json error_log_view();
/// "/api/report": the MonthReport of `month` (checked by the month payroll; absent is invalid).
Json report_view(const Query& query);
/// "/api/freelance": the FreelanceCalendar of `employee_id` in `month`.
Json freelance_view(const Query& query);
/// "/api/compras/itens": the month's stored purchase items and booked purchase values.
Json purchase_items_view(const Query& query);
/// "/api/audits": the 70 newest audit rows, newest first.
Json audits_view();
/// "/api/state/person", the page's own: employee `employee_id`'s part of the state of `month`
/// (else the current local month), in the state's form (Payroll::person_state).
Json person_state_view(const Query& query);

// ---- management block ------------------------------------------------------------------------

/// The block's own paths, in the order it tests them.
std::vector<std::string_view> management_paths();

/// Whether `path` enters the management block: anything under "/api/gestao/", and exactly
/// "/api/funcionario/ficha".
bool is_management_path(std::string_view path);

/// The block: the month (`month`, else the current local month) is checked before anything
/// else, then the block's own routes are tried; any other path is HttpError 404. Today's date
/// comes from the program's clock.
Json management_view(const std::string& path, const Query& query);

// ---- downloads -------------------------------------------------------------------------------

/// A file reply: its bytes, content type, and the name to save it under (empty: shown inline).
struct FileReply {
  std::string content;
  std::string mime;
  std::string download;
};

/// "/api/logo": the stored logo, typed by its extension; HttpError 404 when there is none.
FileReply logo_file();
/// "/api/backup": a consistent copy of the live database taken under the write lock.
FileReply database_copy();
/// "/api/pdf/original": the payroll PDF stored by import `id`, read only from the PDF folder.
FileReply stored_pdf(const Query& query);

}  // namespace web
