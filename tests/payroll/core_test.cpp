/*
 * Checks the base that the payroll operations stand on: the rubric catalogue, the read and write
 * scopes, the audit record, safety copies, employee lookup and the guard against closed months.
 * The catalogue tests only build a Payroll and read its rubrics and kinds. The others prepare a
 * database first, then run the helpers inside a scope that lends them its connection. What was
 * really kept is checked afterwards through connect(), outside that scope.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Exception.h>

#include "common/errors.h"
#include "payroll/payroll.h"
#include "store/data_access.h"
#include "support/database.h"

namespace {

using testsupport::DatabaseTest;

// Keeps the order and any repeated id, so the tests can compare the whole catalogue.
std::vector<std::string> ids(const Payroll& p) {
  std::vector<std::string> out;
  for (const Json& r : p.rubrics) out.push_back(r["id"]);
  return out;
}

TEST(PayrollCatalogue, EmptyListGivesTheFiveInternalRubrics) {
  Payroll p("x.sqlite3", {});
  EXPECT_EQ(ids(p), (std::vector<std::string>{"freelance", "rescisao", "ferias", "ferias_desc", "saldo_neg"}));
  std::vector<std::string> kinds;
  // Looked up in catalogue order, so the kinds below line up with the ids above.
  for (const auto& id : ids(p)) kinds.push_back(p.kinds.at(id));
  EXPECT_EQ(kinds, (std::vector<std::string>{"credit", "credit", "credit", "debit", "debit"}));
  for (const Json& r : p.rubrics) {
    // The two flags must be absent, not merely false.
    EXPECT_FALSE(r.contains("oculta"));
    EXPECT_FALSE(r.contains("custom"));
  }
}

// The configured "ferias" is a debit, but the internal one replaces it and stays a credit. "dup"
// remains twice in the list with each record's own flags, while the lookup by id can hold one kind
// and takes the later, debit.
TEST(PayrollCatalogue, DropsConfiguredInternalIdsAndLetsTheLaterKindWin) {
  std::vector<Json> given = {
      {{"id", "ferias"}, {"label", "X"}, {"kind", "debit"}},
      {{"id", "dup"}, {"label", "A"}, {"kind", "credit"}},
      {{"id", "dup"}, {"label", "B"}, {"kind", "debit"}, {"oculta", true}, {"custom", true}},
  };
  Payroll p("x.sqlite3", given);
  EXPECT_EQ(ids(p), (std::vector<std::string>{"dup", "dup", "freelance", "rescisao", "ferias", "ferias_desc", "saldo_neg"}));
  EXPECT_EQ(p.kinds.at("ferias"), "credit");
  EXPECT_EQ(p.kinds.at("dup"), "debit");
  EXPECT_EQ(p.rubrics[1]["oculta"], true);
}

TEST(PayrollCatalogue, BooksOwnTheirRecords) {
  std::vector<Json> given = {{{"id", "a"}, {"label", "A"}, {"kind", "credit"}}};
  Payroll p("x.sqlite3", given);
  // Changing the caller's record after construction must not reach the book. The same goes for the
  // shared internal rubric: the book's entry is equal to it but lies at another address.
  given[0]["label"] = "changed";
  EXPECT_EQ(p.rubrics[0]["label"], "A");
  EXPECT_NE(&p.rubrics[1], &payroll::FREELANCE);
  EXPECT_EQ(p.rubrics[1], payroll::FREELANCE);
}

// One record lacks the kind, the other the id; either is refused when the book is built, before
// any operation could use it.
TEST(PayrollCatalogue, RefusesARecordWithoutIdOrKind) {
  EXPECT_THROW(Payroll("x", {{{"id", "a"}}}), std::invalid_argument);
  EXPECT_THROW(Payroll("x", {{{"kind", "credit"}}}), std::invalid_argument);
}

class PayrollCore : public DatabaseTest {
 protected:
  void SetUp() override { ready(); }
  std::int64_t audits() { return *connect().int_value("SELECT COUNT(*) FROM audits"); }
};

TEST_F(PayrollCore, WriteScopeCommitsOnReturnAndKeepsNothingOnError) {
  Payroll p = book();
  std::int64_t before = audits();
  EXPECT_THROW(p.write([&](db::Connection& c) {
    p.log(c, "a", "b");
    throw ValidationError("falhou");
  }),
               ValidationError);
  EXPECT_EQ(audits(), before);
  p.write([&](db::Connection& c) {
    p.log(c, "a", "b");
    // A count is never negative, so this return is taken each time and the second log is never
    // reached. Exactly one new record shows that leaving early commits.
    if (before >= 0) return;  // an early return still commits
    p.log(c, "never", "");
  });
  EXPECT_EQ(audits(), before + 1);
}

TEST_F(PayrollCore, ReadScopeOpensNoTransactionAndCannotWrite) {
  Payroll p = book();
  p.db(false, [](db::Connection& c) {
    EXPECT_FALSE(c.in_transaction());
    c.int_value("SELECT COUNT(*) FROM employees");
    // Asked again after a query, because a read must not leave a transaction open either.
    EXPECT_FALSE(c.in_transaction());
    EXPECT_THROW(c.run("DELETE FROM settings"), SQLite::Exception);
  });
  p.db(true, [](db::Connection& c) { EXPECT_TRUE(c.in_transaction()); });
}

TEST_F(PayrollCore, AuditDetailIsCutAtSevenHundredCodePoints) {
  Payroll p = book();
  std::string exact, over;
  // Each "é" takes two bytes in UTF-8, so the text has 700 code points but 1400 bytes. A limit
  // counted in bytes would cut it, and could do so inside a character.
  for (int i = 0; i < 700; ++i) exact += "é";
  over = exact + "x";
  p.write([&](db::Connection& c) {
    p.log(c, std::string(800, 'a'), exact);
    p.log(c, "b", over);
  });
  // Newest first: row 0 is the second record, whose extra "x" was cut, and row 1 the first, whose
  // 800-character action is stored whole.
  auto rows = connect().rows("SELECT action, detail FROM audits ORDER BY id DESC LIMIT 2");
  EXPECT_EQ(rows[0]["detail"], exact);
  EXPECT_EQ(rows[1]["detail"], exact);
  EXPECT_EQ(rows[1]["action"], std::string(800, 'a'));
}

TEST_F(PayrollCore, SafetyCopyIsNamedByLocalTimeWithMicroseconds) {
  auto target = book().backup("antes_fechamento");
  EXPECT_EQ(target.filename(), "kavu_20240531_140203_045678_antes_fechamento.sqlite3");
  EXPECT_TRUE(std::filesystem::exists(target));
  // One microsecond is enough for another name, so two copies taken within the same second do not
  // overwrite each other.
  clock.advance(std::chrono::microseconds(1));
  auto second = book().backup("antes_fechamento");
  EXPECT_NE(second, target);
  // Opening the copy and reading from it shows that it is a working database and not just a file
  // with the right name.
  db::Connection copy(second, std::chrono::seconds(1));
  EXPECT_EQ(copy.int_value("PRAGMA user_version"), 310);
  // No temporary file is left beside the copies.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(target.parent_path())) {
    ++files;
    EXPECT_EQ(e.path().extension(), ".sqlite3");
  }
  EXPECT_EQ(files, 3);  // the migration's copy and these two
}

TEST_F(PayrollCore, EmployeeLookupRefusesBadAndUnknownIds) {
  std::int64_t id = insert_employee("7", "Ana");
  Payroll p = book();
  p.db(false, [&](db::Connection& c) {
    Json e = p.employee(c, Json(id));
    EXPECT_EQ(e["reg"], "7");
    EXPECT_EQ(e.begin().key(), "id");
    // Parsed as JSON so that each type arrives as itself: the text "1" and true are refused along
    // with zero, negative and fractional numbers.
    for (const char* bad : {"0", "-1", "1.5", "\"1\"", "true", "null"}) {
      try {
        p.employee(c, Json::parse(bad));
        ADD_FAILURE() << bad;
      } catch (const ValidationError& err) {
        EXPECT_STREQ(err.what(), "Funcionário inválido.");
      }
    }
    try {
      p.employee(c, Json(id + 100));
      ADD_FAILURE();
    } catch (const Conflict&) {
      ADD_FAILURE() << "not a conflict";
    } catch (const ValidationError& err) {
      EXPECT_STREQ(err.what(), "Funcionário não encontrado.");
    }
  });
}

TEST_F(PayrollCore, AssertOpenRefusesClosedAndMalformedMonths) {
  // The closure holds an empty state and a closing time that is no date, so the month counts as
  // closed because the row exists, not because of what it contains.
  connect().run("INSERT INTO month_closures(competence,snapshot,closed_at) VALUES('2024-04','{}','x')");
  Payroll p = book();
  p.db(false, [&](db::Connection& c) {
    EXPECT_NO_THROW(p.assert_open(c, "2024-05"));
    try {
      p.assert_open(c, "2024-04");
      ADD_FAILURE();
    } catch (const Conflict& e) {
      EXPECT_STREQ(e.what(), "Competência fechada. Reabra a folha antes de alterar valores.");
    }
    // An impossible month, and the months just before and just after the accepted years. They must
    // fail as malformed, not as closed.
    for (const char* bad : {"2024-13", "1899-12", "2200-01"}) {
      try {
        p.assert_open(c, bad);
        ADD_FAILURE();
      } catch (const Conflict&) {
        ADD_FAILURE();
      } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), "Competência inválida. Use MM/AAAA, entre 1900 e 2199.");
      }
    }
  });
}

}  // namespace
