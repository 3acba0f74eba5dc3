#pragma once
// The company logo in the data folder: one file, logo.png, logo.jpeg or logo.webp, by its type.
#include <string>
#include <string_view>

namespace server {

/// "logo." in any letter case followed by exactly one of the extensions .png, .jpeg and .webp:
/// the files an upload replaces and a removal deletes (logo.jpg or logo.gif are the user's own).
bool is_logo_file(const std::string& name);

/// Stores `bytes` as DATA/logo.<type> (`type` one of "png", "jpeg", "webp"), then removes every
/// other logo file and any temporary file an interrupted upload left. The new file is complete
/// and in place before anything is removed, so a failed write keeps the logo there was. The
/// caller holds MUTEX, so that uploads and removals never interleave.
void store_logo(std::string_view bytes, std::string_view type);

}  // namespace server
