#pragma once
// Vocabulary shared by the payroll book's operations.
#include <array>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <utility>

#include "common/json.h"

namespace payroll {

/// The largest stored amount in cents (999,999,999.99 reais); also written into the schema's CHECKs.
inline constexpr std::int64_t LIMIT = 99999999999;
/// LIMIT as a person reads it, in reais.
inline constexpr std::string_view LIMIT_REAIS = "R$ 999.999.999,99";

/// The largest id a row may have: the largest integer the page's numbers hold exactly (2^53 - 1).
inline constexpr std::int64_t MAX_ID = (std::int64_t{1} << 53) - 1;

/// Days after a month's closing during which it may be reopened.
inline constexpr int PRAZO_REABERTURA_DIAS = 5;

/// The lock of a book built without one (the running system always passes server::MUTEX).
extern std::recursive_mutex LOCK;

/// An ordered id → label table.
template <std::size_t N>
using Labels = std::array<std::pair<std::string_view, std::string_view>, N>;

/// The label of `id` in `table`, or nullopt-like empty view when absent.
template <std::size_t N>
constexpr std::string_view label_of(const Labels<N>& table, std::string_view id) {
  for (const auto& [key, label] : table)
    if (key == id) return label;
  return {};
}

template <std::size_t N>
constexpr bool contains(const Labels<N>& table, std::string_view id) {
  for (const auto& entry : table)
    if (entry.first == id) return true;
  return false;
}

/// The ids of the five internal rubrics, in catalogue order.
inline constexpr std::array<std::string_view, 5> RUBRICAS_INTERNAS{"freelance", "rescisao", "ferias", "ferias_desc",
                                                                  "saldo_neg"};
bool is_internal_rubric(std::string_view id);

/// The internal rubric records (id, label, kind, hint), appended to every book's catalogue.
extern const Json FREELANCE;
extern const Json RESCISAO;
extern const Json FERIAS;
extern const Json FERIAS_DESC;
extern const Json SALDO_NEG;

/// Kinds of termination, in their listing order.
inline constexpr Labels<4> TIPOS_DESLIG{{
    {"aviso_trabalhado", "Aviso prévio trabalhado"},
    {"pedido", "Pedido de demissão"},
    {"justa_causa", "Justa causa"},
    {"sem_justa_causa", "Dispensa sem justa causa (aviso indenizado)"},
}};

/// Kinds of advance operation, in their listing order.
inline constexpr Labels<3> TIPOS_OPERACAO{{
    {"antecipar", "Antecipação de parcela"},
    {"prorrogar", "Prorrogação de parcela"},
    {"dividir", "Divisão de parcela"},
}};

/// Employee statuses and their labels, in their stored order (the rule tests them in another).
inline constexpr Labels<7> STATUSES{{
    {"notice", "Em aviso prévio"},
    {"active", "Ativo"},
    {"inss", "Afastado INSS"},
    {"vacation", "Férias"},
    {"dismissed", "Demitido"},
    {"inactive", "Inativo"},
    {"not_started", "Ainda não iniciou"},
}};

/// Definition of the scheduled items table; {nome} stands for the table's name.
inline constexpr std::string_view SCHEDULED_V2 =
    "CREATE TABLE IF NOT EXISTS {nome}(id INTEGER PRIMARY KEY,plan_id INTEGER NOT NULL REFERENCES plans(id),"
    "competence TEXT NOT NULL,cents INTEGER NOT NULL CHECK(cents>0 AND cents<=99999999999),installment_no INTEGER "
    "NOT NULL DEFAULT 0,installment_total INTEGER NOT NULL DEFAULT 0,state TEXT NOT NULL DEFAULT 'posted',reason "
    "TEXT NOT NULL DEFAULT '',updated_at TEXT NOT NULL,comp_original TEXT NOT NULL DEFAULT '',UNIQUE(plan_id,"
    "competence,installment_no))";

}  // namespace payroll
