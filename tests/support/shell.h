#pragma once
// A data folder of its own for the application shell: every path of server/state.h aimed at the
// test's temporary folder, the folders made and the schema ready.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "support/database.h"

namespace testsupport {

class ShellTest : public DatabaseTest {
 protected:
  ShellTest();
  ~ShellTest() override;

  /// The stored text of a setting, nullopt when the row is absent.
  std::optional<std::string> setting(const std::string& key);
  void set_setting(const std::string& key, const std::string& value);
  /// Every audit row as {action, detail}, oldest first.
  std::vector<Json> audits();
  /// Names of the files directly in `folder`, sorted.
  static std::vector<std::string> names_in(const std::filesystem::path& folder);
  /// Sets the clock to a whole local second.
  void set_clock(int y, int mo, int d, int h, int mi, int s);
};

}  // namespace testsupport
