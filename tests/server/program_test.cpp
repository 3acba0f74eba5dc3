#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

#include "common/sqlite.h"
#include "support/temp_dir.h"

namespace {

TEST(Program, ReadiesTheDatabaseInItsDataFolder) {
  testsupport::TempDir dir;
  auto data = dir.path() / "dados";
  std::string command = "KAVU_DADOS='" + data.string() + "' KAVU_NO_BROWSER=1 '" KAVU_BINARY "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buf[256];
  while (std::fgets(buf, sizeof buf, pipe)) output += buf;
  int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_NE(output.find((data / "kavu.sqlite3").string()), std::string::npos) << output;
  db::Connection c(data / "kavu.sqlite3", std::chrono::seconds(1));
  EXPECT_EQ(c.int_value("PRAGMA user_version"), 310);
}

}  // namespace
