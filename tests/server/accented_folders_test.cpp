// A user folder with accents in its name, as Windows names it ("C:\Users\João da Silva"): the
// data folder named through KAVU_DADOS, its database, the backups and an extra backup folder all
// work under it on both systems, and every path the program shows comes back as the same UTF-8.
#include <gtest/gtest.h>

#include "common/utf8_path.h"
#include "server/backups.h"
#include "server/paths.h"
#include "server/state.h"
#include "store/data_access.h"
#include "store/schema.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(AccentedFolders, TheProgramKeepsItsDataUnderAUserFolderWithAccents) {
  testsupport::TempDir dir;
  const std::string home = utf8_path::text(dir.path()) + "/João da Silva";
  const std::string dados = home + "/Documentos/Folha Ação";
  const fs::path data = server::data_folder(dir.path() / "app", dados.c_str());
  EXPECT_EQ(utf8_path::text(data), dados);

  server::set_paths(dir.path() / "app", data);
  server::prepare_data_folder();
  server::init_schema();
  const std::string extra = home + "/Área de trabalho";
  server::writing([&](db::Connection& c) { server::_set_setting(c, "backup_pasta", extra); });
  const Json made = server::backup_automatico();
  const Json status = server::backup_status();
  server::set_paths({}, {});

  EXPECT_EQ(made["erro"], "");
  const std::string name = made["arquivo"].get<std::string>();
  // Found again through the UTF-8 texts alone: the names on the disk are the ones given.
  EXPECT_TRUE(fs::is_regular_file(utf8_path::from(dados) / "kavu.sqlite3"));
  EXPECT_TRUE(fs::is_regular_file(utf8_path::from(dados) / "backups" / "automaticos" / name));
  EXPECT_TRUE(fs::is_regular_file(utf8_path::from(extra) / "KAVU_backups" / name));
  EXPECT_EQ(made["pasta_extra"], utf8_path::text(utf8_path::from(extra) / "KAVU_backups"));
  EXPECT_EQ(status["pasta_local"], utf8_path::text(utf8_path::from(dados) / "backups" / "automaticos"));
}

}  // namespace
