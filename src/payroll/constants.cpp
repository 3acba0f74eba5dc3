/*
 * Defines the book's default lock and the five internal rubric records, each built once by the
 * same helper into an id, label, kind and hint object, together with the test for their ids.
 */
#include "payroll/constants.h"

#include <algorithm>

namespace payroll {

std::recursive_mutex LOCK;

namespace {
Json rubric(const char* id, const char* label, const char* kind, const char* hint) {
  return Json{{"id", id}, {"label", label}, {"kind", kind}, {"hint", hint}};
}
}  // namespace

// Dynamically initialized, so another file's static initializer cannot count on these records
// being built yet.
const Json FREELANCE = rubric("freelance", "Diárias freelancer", "credit",
                              "Dias marcados no calendário, com valor preservado por dia.");
const Json RESCISAO = rubric("rescisao", "Verbas rescisórias", "credit", "Valores informados na aba Valores de rescisão.");
const Json FERIAS = rubric("ferias", "Férias", "credit", "Valor bruto das férias informado na aba Férias.");
const Json FERIAS_DESC = rubric("ferias_desc", "Descontos das férias", "debit",
                                "INSS/IRRF e outros descontos das férias, informados na aba Férias.");
const Json SALDO_NEG = rubric("saldo_neg", "Saldo negativo anterior", "debit",
                              "Saldo negativo da competência anterior, transportado no fechamento.");

bool is_internal_rubric(std::string_view id) {
  // The match is exact and case-sensitive; an empty id gives false.
  return std::find(RUBRICAS_INTERNAS.begin(), RUBRICAS_INTERNAS.end(), id) != RUBRICAS_INTERNAS.end();
}

}  // namespace payroll
