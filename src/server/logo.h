#pragma once
// The company logo in the data folder: one file, logo.png, logo.jpeg or logo.webp, by its type.
// A change of the logo and its audit row go together, all or none, across a crash: the audit
// row is committed with a note of the change in progress, the file is renamed into place, and
// the note is cleared; a start that finds a note finishes the change or takes it back.
#include <string>
#include <string_view>

namespace server {

/// "logo." in any letter case followed by exactly one of the extensions .png, .jpeg and .webp:
/// the files an upload replaces and a removal deletes (logo.jpg or logo.gif are the user's own).
bool is_logo_file(const std::string& name);

/// Stores `bytes` as DATA/logo.<type> (`type` one of "png", "jpeg", "webp") with its audit row,
/// then removes every other logo file and any temporary file an interrupted upload left. The
/// new file is complete and in place before anything is removed, so a failed write keeps the
/// logo there was and writes no audit row. Takes MUTEX, so that uploads and removals never
/// interleave.
void store_logo(std::string_view bytes, std::string_view type);

/// Removes every logo file, with its audit row. Takes MUTEX.
void remove_logo();

/// At start, before the stale temporary files go: finishes the logo change whose audit row
/// was committed when the file had already been renamed (or was a removal), and takes back
/// the audit row of one whose file never got into place.
void finish_logo_change();

}  // namespace server
