/*
 * Checks how settings, units of work, audit rows, the rubric catalogue and the payroll factory
 * behave on a database that SetUp has already migrated. Settings are committed through
 * server::writing and then read back by rubricas() and payroll(), which are given no connection,
 * so a value must be committed before either is called. What must have lasted is read through a
 * fresh connect(), which sees only committed rows. The write unit and the payroll books share
 * server::MUTEX, whose state is probed from a second thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include <SQLiteCpp/Exception.h>

#include "common/errors.h"
#include "store/data_access.h"
#include "support/database.h"

namespace {

class DataAccess : public testsupport::DatabaseTest {
 protected:
  // ready() leaves rows behind, among them an empty company setting and one audit, and tests below
  // count on them.
  void SetUp() override { ready(); }
  // Each call is a write unit of its own, committed by the time the next line of a test reads the
  // catalogue.
  void store(const std::string& key, const std::string& value) {
    server::writing([&](db::Connection& c) { server::_set_setting(c, key, value); });
  }
  std::vector<std::string> ids(const std::vector<Json>& records) {
    std::vector<std::string> out;
    for (const Json& r : records) out.push_back(r["id"]);
    return out;
  }
};

TEST_F(DataAccess, SettingsReadEmptyTextAndDefaults) {
  server::writing([](db::Connection& c) {
    EXPECT_EQ(server::_setting(c, "nada"), std::nullopt);
    EXPECT_EQ(server::_setting(c, "nada", "x"), "x");
    // The row exists with empty text, so the default is not used; it stands in only for a missing
    // row.
    EXPECT_EQ(server::_setting(c, "company", "x"), "");
    server::_set_setting(c, "chave", "1");
    server::_set_setting(c, "chave", "2");
    // The second write replaced the value instead of adding a row.
    EXPECT_EQ(c.int_value("SELECT COUNT(*) FROM settings WHERE key='chave'"), 1);
    EXPECT_EQ(server::_setting(c, "chave"), "2");
    server::_set_setting(c, "nulo", "null");
    server::_set_setting(c, "ruim", "{nao e json");
    // The text null is valid JSON and comes back as null, while text that does not parse and a
    // missing key both give the default.
    EXPECT_TRUE(server::_setting_json(c, "nulo", Json::array()).is_null());
    EXPECT_EQ(server::_setting_json(c, "ruim", Json::array()), Json::array());
    EXPECT_EQ(server::_setting_json(c, "ausente", 5), 5);
  });
}

// Holding the write lock is what orders writers: another thread cannot take it meanwhile.
bool lock_held_elsewhere() {
  bool taken = false;
  // The attempt needs a thread of its own: try_lock by the thread that already holds the lock is
  // undefined for a plain mutex, and on a recursive one it succeeds and would report the lock as
  // free.
  std::thread([&] {
    taken = server::MUTEX.try_lock();
    if (taken) server::MUTEX.unlock();
  }).join();
  // join() has ended the thread, so its write to taken is complete and visible here.
  return !taken;
}

TEST_F(DataAccess, TheWriteUnitHoldsTheLockInOneTransactionCommittedOnReturnRolledBackOnAnyException) {
  EXPECT_FALSE(lock_held_elsewhere());
  server::writing([](db::Connection& c) {
    EXPECT_TRUE(c.in_transaction());  // begun before the first read, so what is read stays true
    EXPECT_TRUE(lock_held_elsewhere());
    server::audit(c, "um", "detalhe");
  });
  EXPECT_FALSE(lock_held_elsewhere());
  EXPECT_THROW(server::writing([](db::Connection& c) {
    // Written before the throw, so its absence afterwards shows a rollback and not a write that
    // never ran.
    server::audit(c, "dois", "detalhe");
    throw std::runtime_error("boom");
  }),
               std::runtime_error);
  EXPECT_FALSE(lock_held_elsewhere());
  auto actions = connect().rows("SELECT action FROM audits ORDER BY id");
  // Row 0 is the audit left by the migration in ready(); um follows it and dois has left nothing.
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[1]["action"], "um");
}

TEST_F(DataAccess, TheReadUnitTakesNoLockAndCannotWrite) {
  const std::string before = dump();
  server::database([](db::Connection& c) {
    EXPECT_FALSE(lock_held_elsewhere());
    EXPECT_EQ(server::_setting(c, "company"), "");
    EXPECT_FALSE(c.in_transaction());
    // The exception comes from the database layer, so a caller that forgets writing() fails
    // instead of writing without the lock.
    EXPECT_THROW(server::audit(c, "escrito sem a trava", ""), SQLite::Exception);
    EXPECT_THROW(server::_set_setting(c, "company", "x"), SQLite::Exception);
  });
  // The same refusal holds for a read connection used outside database().
  db::Connection reads = server::read_connection();
  EXPECT_THROW(reads.run("DELETE FROM settings"), SQLite::Exception);
  EXPECT_EQ(dump(), before);
}

TEST_F(DataAccess, AuditRowHasTheTimestampAndACutDetail) {
  // One character over the limit: 701 go in and 700 are kept.
  std::string detail(701, 'x');
  server::writing([&](db::Connection& c) { server::audit(c, "Ação", detail); });
  // Newest first, because the migration has already left an audit row.
  auto row = connect().row("SELECT created_at, action, detail FROM audits ORDER BY id DESC");
  EXPECT_EQ((*row)["created_at"], "2024-05-31T14:02:03-03:00");
  EXPECT_EQ((*row)["detail"], std::string(700, 'x'));
  EXPECT_EQ(server::now(), "2024-05-31T14:02:03-03:00");
}

TEST_F(DataAccess, CatalogueWithoutSettingsIsTheElevenBuiltIns) {
  auto records = server::rubricas();
  EXPECT_EQ(ids(records), (std::vector<std::string>{"salary", "grat", "bonif", "passage", "comp_mes", "comp_merc",
                                                    "comp_pap", "vale", "aluguel", "other1", "other2"}));
  EXPECT_EQ(json_util::get(records[0], "label"), "Salário líquido");
  std::vector<std::string> keys;
  for (auto it = records[0].begin(); it != records[0].end(); ++it) keys.push_back(it.key());
  // This order is not alphabetical, so it holds only while Json keeps its keys in insertion order.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "label", "kind", "hint", "oculta", "custom"}));
  for (const Json& r : records) {
    EXPECT_EQ(r["oculta"], false);
    EXPECT_EQ(r["custom"], false);
  }
}

TEST_F(DataAccess, CatalogueAppliesLabelsHiddenIdsAndCustomRecords) {
  // The id nenhuma matches no rubric, so its label and its hidden mark add nothing: 11 built-ins
  // and 2 custom records make 13.
  store("rubricas_rotulos", R"({"grat": "Gratificação especial", "nenhuma": "x"})");
  store("rubricas_ocultas", R"(["vale", "nenhuma"])");
  store("rubricas_extra",
        R"([{"id": "salary", "label": "Outro salário", "kind": "credit", "hint": ""},)"
        R"( {"id": "u_bonus", "label": "Bônus", "kind": "credit", "hint": "h", "custom": false}])");
  auto all = server::rubricas();
  ASSERT_EQ(all.size(), 13u);
  EXPECT_EQ(all[1]["label"], "Gratificação especial");
  EXPECT_EQ(all[7]["oculta"], true);
  EXPECT_EQ(all[11]["id"], "salary");  // a custom record reusing a built-in id is listed again
  EXPECT_EQ(all[11]["custom"], true);
  EXPECT_EQ(all[0]["custom"], false);
  // A stored "custom" key keeps its place and is set in place; "oculta" is appended after it.
  std::vector<std::string> keys;
  for (auto it = all[12].begin(); it != all[12].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "label", "kind", "hint", "custom", "oculta"}));
  EXPECT_EQ(all[12]["custom"], true);
  // Only vale is hidden, so the 13 records become 12.
  auto visible = server::rubricas(false);
  EXPECT_EQ(visible.size(), 12u);
  for (const Json& r : visible) EXPECT_NE(r["id"], "vale");
}

TEST_F(DataAccess, MalformedRubricSettingsAreSkippedNotFatal) {
  // The first record has no kind and 5 is not an object, so both drop out and only ok joins the 11
  // built-ins.
  store("rubricas_extra", R"([{"id": "sem_tipo", "label": "X"}, 5, {"id": "ok", "label": "Ok", "kind": "debit", "hint": ""}])");
  // Valid JSON of the wrong shape, a list instead of an object from id to label, is passed over
  // just like text that does not parse.
  store("rubricas_rotulos", "[1, 2]");
  store("rubricas_ocultas", "{nao e json");
  auto all = server::rubricas();
  EXPECT_EQ(all.size(), 12u);
  EXPECT_EQ(all.back()["id"], "ok");
  Payroll p = server::payroll();
  EXPECT_EQ(p.kinds.at("ok"), "debit");
  // The read repairs nothing.
  EXPECT_EQ(connect().text_value("SELECT value FROM settings WHERE key='rubricas_ocultas'"), "{nao e json");
}

TEST_F(DataAccess, CustomRubricWithoutALabelKeepsItsPlaceKindAndColumn) {
  // Labels given through the labels setting leave the record without one of its own.
  const std::string extra =
      R"([{"id": "r_pix", "kind": "credit", "hint": ""}, {"id": "r_sem_nome", "label": 7, "kind": "credit"}])";
  store("rubricas_extra", extra);
  store("rubricas_rotulos", R"({"r_pix": "Pix"})");
  auto all = server::rubricas();
  ASSERT_EQ(all.size(), 13u);
  EXPECT_EQ(all[11]["id"], "r_pix");
  EXPECT_EQ(all[11]["label"], "Pix");
  EXPECT_EQ(all[11]["custom"], true);
  EXPECT_EQ(all[12]["label"], "r_sem_nome");  // neither label: the id stands in
  Payroll p = server::payroll();
  EXPECT_EQ(p.kinds.at("r_pix"), "credit");
  EXPECT_EQ(p.kinds.at("r_sem_nome"), "credit");
  // Compared as text: filling in labels on a read must not rewrite the setting.
  EXPECT_EQ(connect().text_value("SELECT value FROM settings WHERE key='rubricas_extra'"), extra);
}

TEST_F(DataAccess, EveryFactoryCallBuildsANewBookOnTheSharedLock) {
  Payroll a = server::payroll();
  store("rubricas_extra", R"([{"id": "nova", "label": "Nova", "kind": "credit", "hint": ""}])");
  Payroll b = server::payroll();
  // Addresses are compared because every book must lock the very mutex the write unit holds, or
  // the two could write at the same time.
  EXPECT_EQ(&a.lock, &server::MUTEX);
  EXPECT_EQ(&b.lock, &server::MUTEX);
  EXPECT_EQ(a.path, server::DB);
  // The first book was built before nova was stored and keeps the kinds it had then; the second
  // was built after and has it.
  EXPECT_EQ(a.kinds.count("nova"), 0u);
  EXPECT_EQ(b.kinds.at("nova"), "credit");
}

}  // namespace
