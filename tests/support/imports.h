#pragma once
// The world of the import routes' tests: the HTTP application with empty preview stores (as
// after a start), raw uploads, and the files the imports leave in the data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/paths.h"
#include "server/state.h"
#include "support/http_app.h"
#include "support/temp_dir.h"

namespace testsupport {

class ImportRoutesTest : public HttpAppTest {
 protected:
  void SetUp() override {
    HttpAppTest::SetUp();
    server::prepare_data_folder();
    clear_previews();
    reply_wait = std::chrono::seconds(60);
    copies_at_start_ = names_in(server::BACKUP_DIR);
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

  /// The safety copies taken since the test began (the database factory's own migration copy
  /// is there from the start).
  std::vector<std::string> safety_copies() {
    std::vector<std::string> out;
    for (const std::string& name : names_in(server::BACKUP_DIR))
      if (std::find(copies_at_start_.begin(), copies_at_start_.end(), name) == copies_at_start_.end())
        out.push_back(name);
    return out;
  }
  std::vector<std::string> stored_pdfs() { return names_in(server::PDF_DIR); }

  std::int64_t count(const std::string& sql) { return *connect().int_value(sql); }

  /// A commit body (its `preview_id` is added) and the answer that refuses it.
  struct CommitRefusal {
    Json body;
    int status;
    std::string error;
  };
  /// Sends each body to `target` naming `preview_id`, and checks status and message.
  void expect_refusals(const std::string& target, const std::string& preview_id,
                       const std::vector<CommitRefusal>& cases) {
    for (const CommitRefusal& c : cases) {
      Json body = c.body;
      body["preview_id"] = preview_id;
      HttpReply reply = post(target, body);
      EXPECT_EQ(reply.status, c.status) << body.dump();
      EXPECT_EQ(reply.error(), c.error) << body.dump();
    }
  }

 private:
  std::vector<std::string> copies_at_start_;
};

}  // namespace testsupport
