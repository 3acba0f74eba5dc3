/*
 * Drives rubric edits through one server entry point and checks the reply, the three settings rows
 * that hold the edits, and the audit row each success leaves. Creation, relabelling, hiding and
 * showing each start from the built-in catalogue of eleven rubrics. The refusal tables compare a
 * dump of the database taken before with one taken after, so a refused edit must leave no trace.
 * Steps inside a test build on each other: ids, duplicates and the limit all depend on what was
 * created earlier in that test.
 */
#include <gtest/gtest.h>

#include "common/json_text.h"
#include "server/rubric_editing.h"
#include "store/data_access.h"
#include "support/refusal.h"
#include "support/shell.h"

namespace {

using testsupport::message_of;

class RubricTest : public testsupport::ShellTest {
 protected:
  Json act(const Json& p) { return server::salvar_rubrica(p); }
  // Sends no hint, so rubrics made this way get the default hint for their kind.
  Json criar(const std::string& label, const std::string& kind = "credit") {
    return act({{"acao", "criar"}, {"label", label}, {"kind", kind}});
  }
  // Meaningful only right after an edit that succeeded: a refused edit adds no audit row, and this
  // would return the text of an earlier one.
  std::string last_detail() { return audits().back()["detail"].get<std::string>(); }
};

TEST_F(RubricTest, CreatesWithCollapsedLabelAndStoresTheThreeRows) {
  Json reply = criar("  Vale   transporte ");
  EXPECT_EQ(reply["ok"], true);
  const Json& last = reply["rubricas"].back();
  // Comparing the dumped text rather than the parsed value also pins the member order and the
  // unescaped accents.
  EXPECT_EQ(json_text::dumps(last),
            R"({"id": "r_vale_transporte", "label": "Vale transporte", "kind": "credit", "hint": "Crédito personalizado.", "oculta": false, "custom": true})");
  EXPECT_EQ(reply["rubricas"].size(), 12u);
  // The stored form has no "oculta" or "custom"; those two members appear only in the reply.
  EXPECT_EQ(setting("rubricas_extra"),
            R"([{"id": "r_vale_transporte", "label": "Vale transporte", "kind": "credit", "hint": "Crédito personalizado."}])");
  EXPECT_EQ(setting("rubricas_rotulos"), "{}");
  EXPECT_EQ(setting("rubricas_ocultas"), "[]");
  EXPECT_EQ(audits().back(), (Json{{"action", "Rubricas"}, {"detail", "Criada: Vale transporte (crédito)"}}));

  criar("Multa", "debit");
  EXPECT_EQ(last_detail(), "Criada: Multa (desconto)");
  EXPECT_EQ(server::rubricas().back()["hint"], "Desconto personalizado.");
}

TEST_F(RubricTest, SlugRulesAndTheirCut) {
  // The cases share one database, so their order matters. Accents are folded, other characters
  // become underscores, and the part after "r_" is cut to 24 characters:
  // "adiantamento_de_salario_extra" becomes "adiantamento_de_salario_", keeping its final
  // underscore. A label with nothing usable falls back to "rubrica". "Seguro-vida" and "Seguro
  // vida" are different labels with the same slug, so the second is accepted and gets "_2".
  const std::pair<std::string, std::string> cases[] = {
      {"Gratificação Extra", "r_gratificacao_extra"},
      {"13º salário", "r_13o_salario"},
      {"Adiantamento de salário extra", "r_adiantamento_de_salario_"},
      {"€€€", "r_rubrica"},
      {"¥¥", "r_rubrica_2"},
      {"Seguro-vida", "r_seguro_vida"},
      {"Seguro vida", "r_seguro_vida_2"},
      {"--Ação--", "r_acao"},
  };
  for (const auto& [label, id] : cases) EXPECT_EQ(criar(label)["rubricas"].back()["id"], id) << label;
}

TEST_F(RubricTest, HintIsCutButNotTrimmed) {
  act({{"acao", "criar"}, {"label", "A"}, {"kind", "credit"}, {"hint", std::string(200, 'h')}});
  EXPECT_EQ(server::rubricas().back()["hint"], std::string(120, 'h'));
  // Three spaces count as a given hint: they are stored as they are and do not bring back the
  // default text.
  act({{"acao", "criar"}, {"label", "B"}, {"kind", "debit"}, {"hint", "   "}});
  EXPECT_EQ(server::rubricas().back()["hint"], "   ");
}

TEST_F(RubricTest, CreationRefusals) {
  std::string forty(40, 'x');
  // A missing label is treated like an empty one and gets the length message, while a null or a
  // number gets the message for a wrong type.
  const struct {
    Json p;
    const char* message;
  } cases[] = {
      {{{"acao", "criar"}, {"kind", "credit"}}, "Nome da rubrica deve conter entre 1 e 40 caracteres."},
      {{{"acao", "criar"}, {"label", "   "}, {"kind", "credit"}}, "Nome da rubrica deve conter entre 1 e 40 caracteres."},
      {{{"acao", "criar"}, {"label", std::string(41, 'x')}, {"kind", "credit"}},
       "Nome da rubrica deve conter entre 1 e 40 caracteres."},
      {{{"acao", "criar"}, {"label", nullptr}, {"kind", "credit"}}, "Nome da rubrica inválido."},
      {{{"acao", "criar"}, {"label", 5}, {"kind", "credit"}}, "Nome da rubrica inválido."},
      {{{"acao", "criar"}, {"label", "Nova"}, {"kind", "Credit"}}, "Escolha se a rubrica é crédito ou desconto."},
      {{{"acao", "criar"}, {"label", "Nova"}}, "Escolha se a rubrica é crédito ou desconto."},
      {{{"acao", "criar"}, {"label", "vales"}, {"kind", "debit"}}, "Já existe uma rubrica com esse nome."},
      {{{"acao", "criar"}, {"label", "ALUGUEL"}, {"kind", "debit"}}, "Já existe uma rubrica com esse nome."},
      // The label is tested before the kind, the kind before duplicates.
      {{{"acao", "criar"}, {"label", ""}, {"kind", "x"}}, "Nome da rubrica deve conter entre 1 e 40 caracteres."},
      {{{"acao", "criar"}, {"label", "Vales"}, {"kind", "x"}}, "Escolha se a rubrica é crédito ou desconto."},
  };
  auto before = dump();
  for (const auto& c : cases) EXPECT_EQ(message_of([&] { act(c.p); }), c.message) << c.p.dump();
  EXPECT_EQ(dump(), before);
  // The length is measured after spaces are collapsed: 2 + 20 + 3 + 19 = 44 characters come in, 20
  // + 1 + 19 = 40 remain, which is just within the limit.
  EXPECT_EQ(criar("  " + std::string(20, 'x') + "   " + std::string(19, 'y'))["rubricas"].back()["label"],
            std::string(20, 'x') + " " + std::string(19, 'y'));
  EXPECT_EQ(criar("Férias")["rubricas"].back()["id"], "r_ferias");  // internal labels do not count
}

TEST_F(RubricTest, DuplicatesFoldCaseAgainstBuiltInAndUserLabels) {
  // Hiding or relabelling a built-in does not free its first name: "vales" and "aluguel" stay
  // taken beside the new labels "Adiantamentos" and "Moradia".
  act({{"acao", "ocultar"}, {"id", "vale"}});
  act({{"acao", "renomear"}, {"id", "vale"}, {"label", "Adiantamentos"}});
  act({{"acao", "renomear"}, {"id", "aluguel"}, {"label", "Moradia"}});
  // Full case folding turns "ß" into "ss", so both spellings with "ss" collide with this label;
  // plain lowercasing would miss them.
  criar("Straße");
  const char* taken[] = {"vales", "ADIANTAMENTOS", "moradia", "aluguel", "STRASSE", "strasse"};
  for (const char* label : taken)
    EXPECT_EQ(message_of([&] { criar(label); }), "Já existe uma rubrica com esse nome.") << label;
}

TEST_F(RubricTest, LimitOfFortyCountsHiddenRubrics) {
  for (int i = 0; i < 40; ++i) criar("Rubrica " + std::to_string(i));
  // Hiding one of the forty does not make room for another.
  act({{"acao", "ocultar"}, {"id", "r_rubrica_0"}});
  EXPECT_EQ(message_of([&] { criar("Mais uma"); }), "Limite de 40 rubricas personalizadas.");
  // A duplicate is reported before the limit.
  EXPECT_EQ(message_of([&] { criar("rubrica 3"); }), "Já existe uma rubrica com esse nome.");
}

TEST_F(RubricTest, RelabelBuiltInAndCustom) {
  act({{"acao", "renomear"}, {"id", "aluguel"}, {"label", "Moradia"}});
  EXPECT_EQ(last_detail(), "Renomeada: aluguel → Moradia");
  // Going back to the built-in's own name keeps an entry in the row instead of removing it.
  act({{"acao", "renomear"}, {"id", "aluguel"}, {"label", "Aluguel"}});
  EXPECT_EQ(setting("rubricas_rotulos"), R"({"aluguel": "Aluguel"})");

  criar("Vale transporte");
  // The id keeps the slug of the first label, so whatever refers to the rubric by id survives a
  // relabel.
  Json reply = act({{"acao", "renomear"}, {"id", "r_vale_transporte"}, {"label", " Grat "}});
  EXPECT_EQ(reply["rubricas"].back()["id"], "r_vale_transporte");
  EXPECT_EQ(reply["rubricas"].back()["label"], "Grat");
  EXPECT_EQ(setting("rubricas_extra"),
            R"([{"id": "r_vale_transporte", "label": "Grat", "kind": "credit", "hint": "Crédito personalizado."}])");
  act({{"acao", "renomear"}, {"id", "r_vale_transporte"}, {"label", "Gratificação"}});  // no duplicate test here
  EXPECT_EQ(last_detail(), "Renomeada: r_vale_transporte → Gratificação");
  EXPECT_EQ(message_of([&] { act({{"acao", "renomear"}, {"id", "grat"}, {"label", ""}}); }),
            "Nome da rubrica deve conter entre 1 e 40 caracteres.");
}

TEST_F(RubricTest, HideAndShow) {
  act({{"acao", "ocultar"}, {"id", "vale"}});
  EXPECT_EQ(last_detail(), "Ocultada: vale");
  Json reply = act({{"acao", "ocultar"}, {"id", "comp_mes"}});
  // The row does not follow the order of hiding: "comp_mes" was hidden second but is written
  // first.
  EXPECT_EQ(setting("rubricas_ocultas"), R"(["comp_mes", "vale"])");
  EXPECT_EQ(reply["rubricas"].size(), 11u);  // hidden rubrics stay in the reply
  EXPECT_EQ(reply["rubricas"][7]["oculta"], true);

  act({{"acao", "mostrar"}, {"id", "vale"}});
  EXPECT_EQ(last_detail(), "Reexibida: vale");
  EXPECT_EQ(setting("rubricas_ocultas"), R"(["comp_mes"])");

  auto rows = audits().size();
  act({{"acao", "mostrar"}, {"id", "salary"}});  // not hidden: accepted, rows rewritten unchanged
  EXPECT_EQ(audits().size(), rows + 1);
  EXPECT_EQ(last_detail(), "Reexibida: salary");
  EXPECT_EQ(setting("rubricas_ocultas"), R"(["comp_mes"])");
}

TEST_F(RubricTest, IdAndActionRefusals) {
  auto before = dump();
  // The id is checked before the action: "apagar" without an id reports an unknown rubric, and
  // only with a valid id does it report an invalid action.
  const struct {
    Json p;
    const char* message;
  } cases[] = {
      {Json::object(), "Rubrica não encontrada."},
      {{{"acao", "apagar"}}, "Rubrica não encontrada."},
      {{{"acao", "ocultar"}, {"id", "freelance"}}, "Rubrica não encontrada."},
      {{{"acao", "ocultar"}, {"id", 3}}, "Rubrica não encontrada."},
      {{{"acao", "apagar"}, {"id", "vale"}}, "Ação de rubrica inválida."},
      {{{"acao", "Ocultar"}, {"id", "vale"}}, "Ação de rubrica inválida."},
      {{{"acao", "ocultar"}, {"id", "salary"}}, "O Salário líquido não pode ser ocultado."},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of([&] { act(c.p); }), c.message) << c.p.dump();
  EXPECT_EQ(dump(), before);
}

TEST_F(RubricTest, UnreadableRowsCountAsDefaults) {
  // Three kinds of bad row: text that is not JSON, valid JSON of the wrong type (an array where an
  // object belongs), and JSON that breaks off. The edit then rewrites all three rows, including
  // the two it has no change for.
  set_setting("rubricas_extra", "não é json");
  set_setting("rubricas_rotulos", "[1]");
  set_setting("rubricas_ocultas", "{");
  act({{"acao", "ocultar"}, {"id", "other2"}});
  EXPECT_EQ(setting("rubricas_extra"), "[]");
  EXPECT_EQ(setting("rubricas_rotulos"), "{}");
  EXPECT_EQ(setting("rubricas_ocultas"), R"(["other2"])");
}

TEST_F(RubricTest, AnEditReplacesTheThreeRowsSoTheyComeLastInTheirOrder) {
  // Seeded in the reverse of the expected order and before "depois", so rows updated in place
  // would fail the check below.
  set_setting("rubricas_ocultas", "[]");
  set_setting("rubricas_rotulos", "{}");
  set_setting("rubricas_extra", "[]");
  set_setting("depois", "x");
  act({{"acao", "ocultar"}, {"id", "vale"}});
  // The order in which the month state, and every snapshot taken of it, lists the settings.
  std::vector<std::string> keys;
  // Without an ORDER BY the query shows the table's own scan order, which is what is being tested.
  for (const Json& row : connect().rows("SELECT key,value FROM settings")) keys.push_back(row["key"]);
  ASSERT_GE(keys.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(keys.end() - 4, keys.end()),
            (std::vector<std::string>{"depois", "rubricas_extra", "rubricas_rotulos", "rubricas_ocultas"}));
}

}  // namespace
