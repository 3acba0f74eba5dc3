/*
 * Creates private folders and files, and manages temporary entries whose lock shows that a writer
 * is still alive. TempFile and TempFolder draw a random name, create the entry and hold its
 * handle; commit renames a file onto its target, and otherwise the destructor removes it. The
 * clean-up recognises leftovers by the same name pattern and removes a file or folder only after
 * taking its lock, so name format and locking must stay in step on both sides.
 */
#include "common/files.h"

#include <cerrno>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/random.h"
#include "common/utf8_path.h"
#include "platform/files.h"

namespace files {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view TEMP_MARK = ".tmp-";
constexpr std::size_t TEMP_DIGITS = 8;  // 4 random bytes in hex
constexpr std::string_view JOURNAL = "-journal";
constexpr int ATTEMPTS = 8;

[[noreturn]] void fail(const char* what, const fs::path& path, std::error_code ec) {
  throw fs::filesystem_error(what, path, ec);
}

fs::path journal_of(const fs::path& file) {
  fs::path journal = file;
  journal += std::string(JOURNAL);
  return journal;
}

/// `target` with the temporary mark and fresh random digits after its name.
fs::path temp_name(const fs::path& target) {
  fs::path name = target;
  name += std::string(TEMP_MARK) + secure_random::hex(TEMP_DIGITS / 2);
  return name;
}

/// A new entry under a fresh temporary name beside `target`, held: a name already taken draws
/// another, and so does one that a clean-up took in the instant before it was held.
template <class Create>
platform::Handle fresh_held(const fs::path& target, fs::path& name, const char* what, Create create) {
  // Attempts 0 to 8 make nine tries at most; any error other than a name clash or a vanished entry
  // fails at once.
  for (int attempt = 0;; ++attempt) {
    name = temp_name(target);
    std::error_code ec;
    platform::Handle held = create(name, ec);
    if (held) return held;
    const bool again = ec == std::errc::file_exists || ec == std::errc::no_such_file_or_directory;
    if (!again || attempt >= ATTEMPTS) fail(what, name, ec);
  }
}

}  // namespace

void create_private_directories(const fs::path& folder) {
  std::error_code ec;
  if (folder.empty() || fs::is_directory(folder, ec)) return;
  fs::path parent = folder.parent_path();
  // The recursion ends at an existing folder, at the empty parent of a relative path, or at a
  // root, which is its own parent.
  if (!parent.empty() && parent != folder) create_private_directories(parent);
  std::error_code made = platform::create_private_folder(folder);
  // Another process may create the folder after the check above, so "exists" is accepted here; the
  // next line then rejects something of that name that is not a folder.
  if (made && made != std::errc::file_exists) fail("cannot create folder", folder, made);
  if (!fs::is_directory(folder, ec)) fail("cannot create folder", folder, std::make_error_code(std::errc::not_a_directory));
}

void create_private_file(const fs::path& file) { (void)platform::create_private_file(file); }

// fresh_held writes the chosen name into path_ while held_ is being initialised, so path_ must
// stay declared before held_ in the class.
TempFile::TempFile(const fs::path& target)
    : target_(target), held_(fresh_held(target, path_, "cannot create temporary file", platform::create_held_file)) {}

TempFile::~TempFile() {
  if (!committed_) {
    platform::remove_file(path_);
    platform::remove_file(journal_of(path_));
  }
}

void TempFile::commit() {
  // The flag is set only after the rename returns: if it throws, the destructor still removes the
  // temporary file.
  platform::replace_file(path_, target_);
  committed_ = true;
}

// parent / stem serves only as the base of the name; nothing is created under the bare stem. As in
// TempFile, path_ must be declared before held_.
TempFolder::TempFolder(const fs::path& parent, const std::string& stem)
    : held_(fresh_held(parent / stem, path_, "cannot create temporary folder", platform::create_held_folder)) {}

TempFolder::~TempFolder() { platform::remove_held_folder(std::move(held_), path_); }

FolderLock::FolderLock(const fs::path& folder, std::chrono::milliseconds wait)
    : held_(platform::lock_folder(folder, wait)) {}

FolderLock::~FolderLock() = default;

std::optional<std::string> temporary_target(const std::string& name) {
  if (name.ends_with(JOURNAL) || !is_temporary_name(name)) return std::nullopt;
  // "a.pdf.tmp-0a1b2c3d" has 18 characters; taking off 5 for the mark and 8 for the digits leaves
  // "a.pdf".
  return name.substr(0, name.size() - TEMP_MARK.size() - TEMP_DIGITS);
}

bool is_temporary_name(const std::string& full) {
  std::string_view name = full;
  if (name.ends_with(JOURNAL)) name.remove_suffix(JOURNAL.size());
  // At least one character must precede the 13 of mark and digits, so a bare ".tmp-0a1b2c3d" does
  // not count. The check also keeps both substr offsets below in range.
  if (name.size() <= TEMP_MARK.size() + TEMP_DIGITS) return false;
  std::string_view tail = name.substr(name.size() - TEMP_DIGITS);
  std::string_view mark = name.substr(name.size() - TEMP_DIGITS - TEMP_MARK.size(), TEMP_MARK.size());
  if (mark != TEMP_MARK) return false;
  for (char c : tail)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool adopt_stale_temporary(const fs::path& temp, const fs::path& target) {
  // Renamed while locked, so that no writer can take the file up meanwhile.
  platform::Lock lock;
  platform::Handle held = platform::open_held(temp, lock);
  // The tests run left to right, so no rename is tried unless the file was opened and its lock
  // taken.
  return held && lock == platform::Lock::taken && platform::rename_if_absent(temp, target);
}

int remove_stale_temporaries(const fs::path& folder) {
  std::vector<fs::path> temps, journals, folders;
  std::error_code ec;
  // Entries are gathered first and removed afterwards, so the folder does not change under the
  // iterator. An error ends the walk, and what was gathered by then is still handled.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    // is_directory and is_regular_file follow symbolic links, so links have to be dropped before
    // them.
    if (platform::is_link(it->path())) continue;
    const bool is_folder = it->is_directory(type_ec);
    if (!is_folder && !it->is_regular_file(type_ec)) continue;
    std::string name = utf8_path::text(it->path().filename());
    if (!is_temporary_name(name)) continue;
    if (is_folder)
      folders.push_back(it->path());
    else
      (name.ends_with(JOURNAL) ? journals : temps).push_back(it->path());
  }
  int removed = 0;
  for (const fs::path& temp : temps) {
    platform::Lock lock;
    platform::Handle held = platform::open_held(temp, lock);
    // A writer holds its file locked until it renames or removes it.
    if (held && lock == platform::Lock::taken && platform::remove_file(temp)) ++removed;
  }
  for (const fs::path& temp : folders) {
    platform::Lock lock;
    platform::Handle held = platform::open_held(temp, lock);
    // Removed while locked, so that a TempFolder being made under this name draws another.
    if (held && lock == platform::Lock::taken && platform::remove_held_folder(std::move(held), temp)) ++removed;
  }
  // Journals come last: one whose temporary file was removed above goes in this same call, while
  // one beside a file still in use stays.
  for (const fs::path& journal : journals) {
    fs::path temp = journal;
    std::string name = utf8_path::text(temp.filename());
    temp.replace_filename(name.substr(0, name.size() - JOURNAL.size()));
    std::error_code gone;
    // symlink_status does not follow links, so even a dangling link under the temporary name keeps
    // the journal.
    if (!fs::exists(fs::symlink_status(temp, gone)) && platform::remove_file(journal)) ++removed;
  }
  return removed;
}

}  // namespace files
