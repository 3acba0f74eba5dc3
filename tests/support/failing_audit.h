#pragma once
// A failure at the very end of a writing operation: while one of these lives, inserting an
// audit row (the last write of every operation) aborts, so the operation's earlier writes in
// the same transaction must all be rolled back.
#include <chrono>
#include <filesystem>

#include "common/sqlite.h"

namespace testsupport {

class FailingAudit {
 public:
  explicit FailingAudit(const std::filesystem::path& db_file) : db_file_(db_file) {
    connect().exec(
        "CREATE TRIGGER audit_refused BEFORE INSERT ON audits BEGIN SELECT RAISE(ABORT,'audit refused'); END");
  }
  ~FailingAudit() {
    try {
      connect().exec("DROP TRIGGER IF EXISTS audit_refused");
    } catch (...) {  // the test has already reported its own failure
    }
  }
  FailingAudit(const FailingAudit&) = delete;
  FailingAudit& operator=(const FailingAudit&) = delete;

 private:
  db::Connection connect() const { return db::Connection(db_file_, std::chrono::seconds(5)); }
  std::filesystem::path db_file_;
};

}  // namespace testsupport
