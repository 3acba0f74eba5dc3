/*
 * Looks through the PDF folder for names that read as temporaries of a .pdf, asks the imports
 * table whether a row names the final file, and has the matching ones moved there.
 */
#include "server/stored_pdfs.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/utf8_path.h"
#include "server/state.h"
#include "store/data_access.h"

namespace server {

namespace fs = std::filesystem;

namespace {

bool named_by_an_import(const std::string& name) {
  return database([&](db::Connection& c) {
    // The table is looked up first because selecting from a missing table throws in SQLite.
    if (!c.int_value("SELECT 1 FROM sqlite_master WHERE type='table' AND name='imports'")) return false;
    return c.int_value("SELECT 1 FROM imports WHERE stored_pdf=? LIMIT 1", {name}).has_value();
  });
}

}  // namespace

void finish_pdf_imports() {
  std::error_code ec;
  if (!fs::is_regular_file(DB, ec)) return;
  std::vector<std::string> names;
  // Names are gathered before any file moves: changing a folder while iterating over it leaves
  // open which entries the iterator still yields.
  for (fs::directory_iterator it(PDF_DIR, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(utf8_path::text(it->path().filename()));
  for (const std::string& name : names) {
    const std::optional<std::string> target = files::temporary_target(name);
    // Without an import row the commit never happened: the file goes with the other leftovers.
    if (target && target->ends_with(".pdf") && named_by_an_import(*target))
      files::adopt_stale_temporary(PDF_DIR / name, PDF_DIR / *target);
  }
}

}  // namespace server
