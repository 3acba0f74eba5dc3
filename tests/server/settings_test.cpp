/*
 * Checks the vacation base rule, which accepts two exact texts and writes an audit row on each
 * accepted save, and the reading of the company's CNPJ, which comes back exactly as stored.
 */
#include <gtest/gtest.h>

#include "server/settings.h"
#include "support/refusal.h"
#include "support/shell.h"

namespace {

using testsupport::message_of;

class ShellSettingsTest : public testsupport::ShellTest {};

TEST_F(ShellSettingsTest, VacationBaseIsStoredAsPlainTextWithItsAuditRow) {
  EXPECT_EQ(server::salvar_base_ferias({{"base", "mes"}}), (Json{{"ok", true}}));
  EXPECT_EQ(setting("ferias_base"), "mes");
  EXPECT_EQ(audits().back(), (Json{{"action", "Regra de férias alterada"}, {"detail", "Proporcional por dias reais do mês"}}));
  server::salvar_base_ferias({{"base", "30"}});
  server::salvar_base_ferias({{"base", "30"}});  // the same value again still writes its audit row
  EXPECT_EQ(setting("ferias_base"), "30");
  auto rows = audits();
  // Stops the test here if rows are missing, since the index size() - 2 below would otherwise wrap
  // around.
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[rows.size() - 1]["detail"], "Proporcional por 30 dias comerciais");
  EXPECT_EQ(rows[rows.size() - 2]["detail"], "Proporcional por 30 dias comerciais");
}

TEST_F(ShellSettingsTest, VacationBaseRefusesAnythingButTheTwoTexts) {
  auto before = dump();
  // The value is neither converted, trimmed nor case-folded: the number 30 is refused although the
  // text "30" is accepted.
  const Json refused[] = {Json::object(), {{"base", 30}}, {{"base", "30 "}}, {{"base", "MES"}}, {{"base", nullptr}}};
  for (const Json& p : refused)
    EXPECT_EQ(message_of([&] { server::salvar_base_ferias(p); }), "Base inválida: use 30 dias ou dias do mês.") << p.dump();
  EXPECT_EQ(dump(), before);
}

TEST_F(ShellSettingsTest, CompanyCnpjAsStored) {
  EXPECT_EQ(server::cnpj_empresa(), "");  // created empty with the database
  set_setting("cnpj", " 12.345.678/0001-90 ");
  EXPECT_EQ(server::cnpj_empresa(), " 12.345.678/0001-90 ");
  // A missing row must read the same as an empty value, not fail.
  connect().run("DELETE FROM settings WHERE key='cnpj'");
  EXPECT_EQ(server::cnpj_empresa(), "");
}

}  // namespace
