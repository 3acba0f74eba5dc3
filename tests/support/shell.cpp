/*
 * Points the program's paths at a temporary folder, prepares the data folder there and then the
 * database, in that order since each step uses the one before. The destructor clears the paths,
 * which outlive the test object. The other methods read or set stored state and the test's clock.
 */
#include "support/shell.h"

#include <algorithm>

#include "server/paths.h"
#include "server/state.h"
#include "store/data_access.h"

namespace testsupport {

ShellTest::ShellTest() {
  server::set_paths(dir.path() / "app", dir.path() / "data");
  server::prepare_data_folder();
  ready();
  // The schema step's safety copy of the new database: tests start with an empty backups folder.
  for (const auto& entry : std::filesystem::directory_iterator(server::BACKUP_DIR)) std::filesystem::remove_all(entry.path());
}

ShellTest::~ShellTest() { server::set_paths({}, {}); }

std::optional<std::string> ShellTest::setting(const std::string& key) {
  auto c = connect();
  return server::_setting(c, key);
}

void ShellTest::set_setting(const std::string& key, const std::string& value) {
  auto c = connect();
  server::_set_setting(c, key, value);
}

std::vector<Json> ShellTest::audits() {
  auto c = connect();
  return c.rows("SELECT action, detail FROM audits ORDER BY id");
}

std::vector<std::string> ShellTest::names_in(const std::filesystem::path& folder) {
  // The qualified name is needed: a bare names_in would find this method first and call itself
  // without end.
  return testsupport::names_in(folder);
}

void ShellTest::set_clock(int y, int mo, int d, int h, int mi, int s) { clock.at = wallclock::from_local(y, mo, d, h, mi, s); }

}  // namespace testsupport
