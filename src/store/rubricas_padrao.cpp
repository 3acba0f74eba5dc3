/*
 * Builds the built-in rubric records once, during static initialization, as JSON objects with four
 * text keys. Code that runs while another file's statics are initialized must not read them, since
 * that order is not fixed.
 */
#include "store/rubricas_padrao.h"

namespace server {

namespace {
Json rubric(const char* id, const char* label, const char* kind, const char* hint) {
  return Json{{"id", id}, {"label", label}, {"kind", kind}, {"hint", hint}};
}
}  // namespace

// rubricas() puts these before the custom records, so their order here is their order in the
// result. Labels and hidden flags in the settings match on the id: changing one would detach them.
const std::vector<Json> RUBRICAS_PADRAO = {
    rubric("salary", "Salário líquido", "credit", "Valor líquido apurado no sistema de folha; não é salário bruto."),
    rubric("grat", "Gratificação", "credit", "Crédito complementar de gratificação."),
    rubric("bonif", "Bonificação", "credit", "Crédito complementar de bonificação."),
    rubric("passage", "Passagem", "credit", "Crédito de passagem / transporte."),
    rubric("comp_mes", "Compras do mês", "debit", "Compras do mês a deduzir."),
    rubric("comp_merc", "Compras de mercado", "debit", "Compras de mercado a deduzir."),
    rubric("comp_pap", "Compras de papelaria", "debit", "Compras de papelaria a deduzir."),
    rubric("vale", "Vales", "debit", "Vales a deduzir."),
    rubric("aluguel", "Aluguel", "debit",
           "Aluguel a deduzir. Na aba VALORES NOVO do Excel, esta coluna aparece com rotulo divergente."),
    rubric("other1", "Outros débitos 01", "debit", "Outros débitos, categoria 01."),
    rubric("other2", "Outros débitos 02", "debit", "Outros débitos, categoria 02."),
};

}  // namespace server
