#pragma once
// The world of the import routes' tests: the HTTP application with empty preview stores (as
// after a start), raw uploads, and the files the imports leave in the data folder.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "server/paths.h"
#include "server/state.h"
#include "support/http_app.h"

namespace testsupport {

class ImportRoutesTest : public HttpAppTest {
 protected:
  void SetUp() override {
    HttpAppTest::SetUp();
    server::prepare_data_folder();
    clear_previews();
    reply_wait = std::chrono::seconds(60);
  }
  void TearDown() override {
    clear_previews();
    HttpAppTest::TearDown();
  }
  static void clear_previews() {
    server::PREVIEWS.clear();
    server::COMPRAS_PREVIEWS.clear();
    server::LOTE_PREVIEWS.clear();
  }

  /// A file sent as the raw body, as the interface uploads one.
  HttpReply upload(const std::string& target, const std::string& bytes) {
    return call("POST", target, bytes, {{"Content-Type", "application/octet-stream"}});
  }

  /// The names of the regular files directly in `folder`, sorted.
  static std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.is_regular_file()) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> safety_copies() { return names_in(server::BACKUP_DIR); }
  std::vector<std::string> stored_pdfs() { return names_in(server::PDF_DIR); }

  std::int64_t count(const std::string& sql) { return *connect().int_value(sql); }
};

}  // namespace testsupport
