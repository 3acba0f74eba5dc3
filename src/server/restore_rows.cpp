/*
 * Holds a staged database to the rules of the write routes and returns the first breach found as
 * an Achado, or nullopt. Live rows are checked through a table of rules: rows_refusal gathers the
 * known rubric ids, fechamentos checks the closing times, and colunas then runs one query per
 * entry of VERIFICACOES, handing each value to problema. A closed month's snapshot goes through
 * snapshot_refusal instead, which compares the JSON with the catalogue inside that same JSON. Both
 * paths quote values through citado, and frase turns the result into the sentence shown to the
 * person.
 */
#include "server/restore_rows.h"

#include <sqlite3.h>

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "common/calendar.h"
#include "common/text.h"
#include "payroll/constants.h"
#include "payroll/validation.h"

namespace server {

namespace {

// The API's lengths (code points), as its validators cut them.
constexpr std::size_t NOME = 200, SETOR = 80, MATRICULA = 30, OBSERVACAO = 250, DESCRICAO = 160;
// Installments of one plan (the plan creation's limit).
constexpr std::int64_t PARCELAS = 120;
// How far a value is quoted in a refusal: enough to recognise it, never a whole long text.
constexpr std::size_t CITADO = 40;

// Length is counted in code points, so an accented letter counts once and the cut does not split
// it. A value of 40 is quoted whole; one of 41 keeps its first 40 and gains an ellipsis.
std::string citado(std::string_view value) {
  return unicode::length(value) > CITADO ? fmt::format("\"{}…\"", unicode::cut(value, CITADO))
                                         : fmt::format("\"{}\"", value);
}

// "2026-02" becomes "02/2026". Text that is not a month comes back unchanged, because the month of
// a refused row may itself be the bad value and substr would misread it.
std::string mes_na_tela(std::string_view m) {
  return payroll::is_month(m) ? fmt::format("{}/{}", m.substr(5, 2), m.substr(0, 4)) : std::string(m);
}

/// The rule a column's stored values must meet.
enum class Regra : std::uint8_t {
  Data,            // YYYY-MM-DD that exists
  DataOuVazio,     // the same, or empty
  Mes,             // a competence month
  MesOuVazio,      // the same, or empty
  Rubrica,         // an id of the catalogue
  Texto,           // at most `limite` code points
  Contrato,        // CLT or FREELANCER
  // One of payroll::TIPOS_DESLIG, so a kind added to that list is accepted here without a change.
  TipoDesligamento,
  // One of payroll::TIPOS_OPERACAO; the wording of its refusal in problema spells the kinds out
  // and has to follow that list.
  TipoOperacao,
  EstadoParcela,   // posted, held, released or cancelled
  Parcelas,        // a whole number of 0 to PARCELAS
};

/// One stored column checked row by row. `pessoa` and `mes` are SQL expressions over the row
/// naming the person and the month it belongs to (NULL or '' when none).
struct Coluna {
  const char* tabela;
  const char* coluna;
  // The field as the refusal names it to the person, in Portuguese.
  const char* campo;
  Regra regra;
  // Read for Regra::Texto alone; entries with another rule leave it at 0.
  std::size_t limite = 0;
};

// A table with the two SQL expressions that colunas selects beside the checked column, so that a
// single query yields the person, the month and the value of each row.
struct Tabela {
  const char* nome;
  const char* pessoa;
  const char* mes;
};

// An employee belongs to no month: the NULL leaves competencia empty and the sentence then omits
// it.
constexpr Tabela EMPLOYEES{"employees", "id", "NULL"};
constexpr Tabela ENTRIES{"entries", "employee_id", "competence"};
constexpr Tabela ABSENCES{"absences", "employee_id", "substr(start_date,1,7)"};
constexpr Tabela FREE_DAYS{"free_days", "employee_id", "substr(work_date,1,7)"};
constexpr Tabela PLANS{"plans", "employee_id", "start_month"};
// An installment stores its plan and not its employee, so the person comes from a subquery. If the
// plan does not exist the subquery gives NULL and the refusal names no person.
constexpr Tabela ITEMS{"scheduled_items", "(SELECT employee_id FROM plans p WHERE p.id=plan_id)", "competence"};
constexpr Tabela DESLIGAMENTOS{"desligamentos", "employee_id", "substr(data,1,7)"};
constexpr Tabela RESCISOES{"rescisoes", "employee_id", "competence"};
constexpr Tabela FERIAS{"ferias", "employee_id", "competencia"};
// The refusal is placed in the month the balance came from, also when the value refused is its
// destination month.
constexpr Tabela SALDOS{"saldos_negativos", "employee_id", "origem"};
constexpr Tabela OPERACOES{"vale_operacoes", "(SELECT employee_id FROM plans p WHERE p.id=plan_id)", "competencia"};
constexpr Tabela COMPRAS{"compras_itens", "employee_id", "competence"};
constexpr Tabela IMPORTS{"imports", "NULL", "competence"};

// One rule bound to its table. The order of the entries below decides which refusal is reported
// when a file breaks several.
struct Verificacao {
  const Tabela* tabela;
  Coluna coluna;
};

// Every stored column that a write route validates, with the rule it validates it by.
const Verificacao VERIFICACOES[] = {
    {&EMPLOYEES, {"employees", "reg", "matrícula", Regra::Texto, MATRICULA}},
    {&EMPLOYEES, {"employees", "full_name", "nome completo", Regra::Texto, NOME}},
    {&EMPLOYEES, {"employees", "short_name", "nome abreviado", Regra::Texto, NOME}},
    {&EMPLOYEES, {"employees", "sector", "setor", Regra::Texto, SETOR}},
    {&EMPLOYEES, {"employees", "job_title", "função", Regra::Texto, SETOR}},
    {&EMPLOYEES, {"employees", "contract", "contrato", Regra::Contrato}},
    {&EMPLOYEES, {"employees", "hired_on", "data de admissão", Regra::DataOuVazio}},
    {&EMPLOYEES, {"employees", "terminated_on", "data de desligamento", Regra::DataOuVazio}},
    {&EMPLOYEES, {"employees", "ferias_quitado_ate", "férias quitadas até", Regra::DataOuVazio}},
    {&ENTRIES, {"entries", "competence", "competência do lançamento", Regra::Mes}},
    {&ENTRIES, {"entries", "rubric", "rubrica do lançamento", Regra::Rubrica}},
    {&ABSENCES, {"absences", "start_date", "início do afastamento", Regra::Data}},
    {&ABSENCES, {"absences", "end_date", "fim do afastamento", Regra::DataOuVazio}},
    {&ABSENCES, {"absences", "note", "observação do afastamento", Regra::Texto, OBSERVACAO}},
    {&FREE_DAYS, {"free_days", "work_date", "dia de freelancer", Regra::Data}},
    {&PLANS, {"plans", "rubric", "rubrica da programação", Regra::Rubrica}},
    {&PLANS, {"plans", "start_month", "início da programação", Regra::Mes}},
    {&PLANS, {"plans", "end_month", "fim da programação", Regra::MesOuVazio}},
    {&PLANS, {"plans", "cancelled_from", "cancelamento da programação", Regra::MesOuVazio}},
    {&PLANS, {"plans", "installments", "parcelas da programação", Regra::Parcelas}},
    {&PLANS, {"plans", "note", "descrição da programação", Regra::Texto, DESCRICAO}},
    {&ITEMS, {"scheduled_items", "competence", "competência da parcela", Regra::Mes}},
    {&ITEMS, {"scheduled_items", "comp_original", "competência original da parcela", Regra::MesOuVazio}},
    {&ITEMS, {"scheduled_items", "installment_no", "número da parcela", Regra::Parcelas}},
    {&ITEMS, {"scheduled_items", "installment_total", "total de parcelas", Regra::Parcelas}},
    {&ITEMS, {"scheduled_items", "state", "situação da parcela", Regra::EstadoParcela}},
    {&DESLIGAMENTOS, {"desligamentos", "tipo", "tipo de desligamento", Regra::TipoDesligamento}},
    {&DESLIGAMENTOS, {"desligamentos", "aviso_inicio", "início do aviso", Regra::DataOuVazio}},
    {&DESLIGAMENTOS, {"desligamentos", "aviso_fim", "fim do aviso", Regra::DataOuVazio}},
    {&DESLIGAMENTOS, {"desligamentos", "data", "data do desligamento", Regra::Data}},
    {&DESLIGAMENTOS, {"desligamentos", "motivo", "motivo do desligamento", Regra::Texto, OBSERVACAO}},
    {&RESCISOES, {"rescisoes", "competence", "competência da rescisão", Regra::Mes}},
    {&RESCISOES, {"rescisoes", "nota", "observação da rescisão", Regra::Texto, OBSERVACAO}},
    {&FERIAS, {"ferias", "inicio", "início das férias", Regra::Data}},
    {&FERIAS, {"ferias", "fim", "fim das férias", Regra::Data}},
    {&FERIAS, {"ferias", "competencia", "competência de pagamento das férias", Regra::Mes}},
    {&FERIAS, {"ferias", "obs", "observação das férias", Regra::Texto, OBSERVACAO}},
    {&SALDOS, {"saldos_negativos", "origem", "origem do saldo negativo", Regra::Mes}},
    {&SALDOS, {"saldos_negativos", "destino", "destino do saldo negativo", Regra::Mes}},
    {&OPERACOES, {"vale_operacoes", "tipo", "operação do vale", Regra::TipoOperacao}},
    {&OPERACOES, {"vale_operacoes", "competencia", "competência da operação do vale", Regra::Mes}},
    {&OPERACOES, {"vale_operacoes", "parcelas", "parcelas da operação do vale", Regra::Parcelas}},
    {&COMPRAS, {"compras_itens", "competence", "competência da compra", Regra::Mes}},
    {&COMPRAS, {"compras_itens", "rubric", "rubrica da compra", Regra::Rubrica}},
    {&IMPORTS, {"imports", "competence", "competência da importação", Regra::Mes}},
};

// The length is tested apart from the parse, so that just the full ten-character form passes,
// whatever other forms the parser may take.
bool data_existente(std::string_view v) { return v.size() == 10 && calendar::parse(v).has_value(); }

/// Why `value` breaks `regra`, or nullopt when it does not.
std::optional<std::string> problema(const SQLite::Column& value, const Coluna& col,
                                    const std::unordered_set<std::string>& rubricas) {
  // SQLite stores a type with each value, not merely with the column, and getString would turn a
  // number into text that looks right. Testing the stored type first refuses such a value.
  const bool texto = value.getType() == SQLITE_TEXT;
  const bool inteiro = value.getType() == SQLITE_INTEGER;
  // NULL is turned into empty text for quoting, yet it still fails the rules that allow an empty
  // value: its type is not TEXT, so '' passes DataOuVazio and NULL does not.
  const std::string v = value.isNull() ? std::string() : value.getString();
  switch (col.regra) {
    case Regra::Data:
    case Regra::DataOuVazio:
      if (texto && ((col.regra == Regra::DataOuVazio && v.empty()) || data_existente(v))) return std::nullopt;
      return "a data " + citado(v) + " não existe no calendário";
    case Regra::Mes:
    case Regra::MesOuVazio:
      if (texto && ((col.regra == Regra::MesOuVazio && v.empty()) || payroll::is_month(v))) return std::nullopt;
      return citado(v) + " não é uma competência de 1900 a 2199";
    case Regra::Rubrica:
      if (texto && rubricas.contains(v)) return std::nullopt;
      return "a rubrica " + citado(v) + " não existe no catálogo";
    case Regra::Texto:
      if (!texto) return std::string("não é um texto");
      // The limit itself is accepted: a sector of 80 code points passes and one of 81 is refused.
      if (unicode::length(v) <= col.limite) return std::nullopt;
      return fmt::format("o texto tem {} caracteres, acima dos {} aceitos", unicode::length(v), col.limite);
    case Regra::Contrato:
      if (texto && (v == "CLT" || v == "FREELANCER")) return std::nullopt;
      return "o contrato " + citado(v) + " não é CLT nem FREELANCER";
    case Regra::TipoDesligamento:
      if (texto && payroll::contains(payroll::TIPOS_DESLIG, v)) return std::nullopt;
      return "o tipo " + citado(v) + " não é um dos tipos de desligamento";
    case Regra::TipoOperacao:
      if (texto && payroll::contains(payroll::TIPOS_OPERACAO, v)) return std::nullopt;
      return "a operação " + citado(v) + " não é antecipar, prorrogar nem dividir";
    case Regra::EstadoParcela:
      if (texto && (v == "posted" || v == "held" || v == "released" || v == "cancelled")) return std::nullopt;
      return "a situação " + citado(v) + " não é uma das situações de parcela";
    case Regra::Parcelas:
      // Both ends are included, so 0 and 120 pass and 121 does not. The text "12" is refused too,
      // since the value must be stored as an integer.
      if (inteiro && value.getInt64() >= 0 && value.getInt64() <= PARCELAS) return std::nullopt;
      return fmt::format("{} não é um número de parcelas de 0 a {}", citado(v), PARCELAS);
  }
  // Each case above returns, so this is reached just for a value outside the enum. A rule added to
  // Regra needs its own case, or its column would pass unchecked.
  return std::nullopt;
}

// Reads each listed column in full and stops at the first bad value, in the order of
// VERIFICACIONES and then in the order SQLite returns the rows. A valid file therefore costs one
// full scan per entry.
std::optional<Achado> colunas(db::Connection& c, const std::unordered_set<std::string>& rubricas) {
  for (const Verificacao& v : VERIFICACOES) {
    // The names are constants of this file.
    SQLite::Statement rows(c.raw(), fmt::format("SELECT {}, {}, {} FROM {}", v.tabela->pessoa, v.tabela->mes,
                                                v.coluna.coluna, v.tabela->nome));
    while (rows.executeStep()) {
      if (auto p = problema(rows.getColumn(2), v.coluna, rubricas)) {
        Achado a;
        // Month and person are copied only when they have the expected type. Otherwise the field
        // stays empty and frase leaves it out, so a damaged row can still be reported.
        if (rows.getColumn(1).getType() == SQLITE_TEXT) a.competencia = rows.getColumn(1).getString();
        if (rows.getColumn(0).getType() == SQLITE_INTEGER) a.pessoa = pessoa(c, rows.getColumn(0).getInt64());
        a.campo = v.coluna.campo;
        a.problema = std::move(*p);
        return a;
      }
    }
  }
  return std::nullopt;
}

// The reopening reads the closing time with or without its offset and counts its deadline from
// it: a time it cannot read fails every reopening, and one far ahead keeps the month open to
// reopening for years.
std::optional<Achado> fechamentos(db::Connection& c, wallclock::TimePoint now) {
  auto rows = c.query("SELECT competence, closed_at FROM month_closures");
  while (rows.executeStep()) {
    const std::string m = rows.getColumn(0).getString(), closed_at = rows.getColumn(1).getString();
    // The result is empty when the text cannot be read as a time; when it can, the offset within
    // it is optional.
    const auto lido = wallclock::read_iso(closed_at);
    std::optional<std::string> p;
    if (!lido) {
      p = citado(closed_at) + " não é uma data e hora que a reabertura leia";
    } else {
      // Both sides of the comparison must be wall time in the same offset. A closing time with an
      // offset is compared with `now` seen at that offset: for -03:00, a `now` of 12:00 UTC counts
      // as 09:00. One without an offset is taken as local time.
      const std::int64_t agora = lido->utc_offset_seconds ? wallclock::wall_at_offset(now, *lido->utc_offset_seconds)
                                                          : wallclock::local_wall(now);
      // Wall times are in microseconds. A closing exactly one day ahead still passes; one
      // microsecond more is refused.
      if (lido->wall > agora + wallclock::MICROS_PER_DAY) p = citado(closed_at) + " é posterior a amanhã";
    }
    // A closing concerns the whole month, so the person is left empty.
    if (p) return Achado{m, "", "data do fechamento", std::move(*p)};
  }
  return std::nullopt;
}

}  // namespace

// Joins the parts that are filled with commas. "2026-02", "matrícula 12" and "início das férias"
// give "Backup recusado: competência 02/2026, matrícula 12, início das férias: …". The full stop
// is added here, so `problema` must come without one.
std::string Achado::frase() const {
  std::string onde;
  const auto juntar = [&](const std::string& parte) {
    if (!parte.empty()) onde += (onde.empty() ? "" : ", ") + parte;
  };
  if (!competencia.empty()) juntar("competência " + mes_na_tela(competencia));
  juntar(pessoa);
  juntar(campo);
  return "Backup recusado: " + onde + ": " + problema + ".";
}

// The CASE turns a number that is not stored as text into NULL. That, an empty number or one over
// 30 code points gives "funcionário id 7" instead: a long number is replaced by the id, not cut,
// so the sentence never shows a partial number as if it were whole.
std::string pessoa(db::Connection& c, std::int64_t id) {
  const auto reg = c.text_value("SELECT CASE WHEN typeof(reg)='text' THEN reg END FROM employees WHERE id=?", {id});
  if (!reg || reg->empty() || unicode::length(*reg) > MATRICULA) return fmt::format("funcionário id {}", id);
  return "matrícula " + *reg;
}

// Closing times come first, so a bad one is reported ahead of any bad column.
std::optional<Achado> rows_refusal(db::Connection& c, const std::vector<Json>& catalogue, wallclock::TimePoint now) {
  std::unordered_set<std::string> rubricas;
  for (const Json& r : catalogue) rubricas.insert(r["id"].get<std::string>());
  // Rows may also be stored under the program's internal rubrics, which the catalogue need not
  // list; without these ids such rows would be refused.
  for (std::string_view id : payroll::RUBRICAS_INTERNAS) rubricas.emplace(id);
  if (auto a = fechamentos(c, now)) return a;
  return colunas(c, rubricas);
}

// Needs a `state` whose shape has already been checked: fields are taken by get_ref and as_int64
// results are dereferenced with no test. The three passes depend on their order, since the last
// one looks up the rubric ids and person labels that the first two collect.
std::optional<Achado> snapshot_refusal(const Json& state, const std::string& m) {
  std::set<std::string, std::less<>> ids;
  for (const Json& r : state["rubrics"]) {
    const std::string& kind = r["kind"].get_ref<const std::string&>();
    const std::string& id = r["id"].get_ref<const std::string&>();
    if (kind != "credit" && kind != "debit")
      return Achado{m, "", "rubrica " + citado(id) + " do fechamento",
                    "o tipo " + citado(kind) + " não é crédito nem débito"};
    // The ids come from the snapshot's own catalogue, so a later change to the configured rubrics
    // does not affect this check.
    ids.insert(id);
  }
  std::unordered_map<std::int64_t, std::string> regs;
  for (const Json& e : state["employees"]) {
    const std::int64_t id = *json_util::as_int64(e["id"]);
    const std::string& reg = e["reg"].get_ref<const std::string&>();
    // The same rule as pessoa, applied to the number kept in the snapshot, which may differ from
    // the one in the employees table now.
    regs[id] = !reg.empty() && unicode::length(reg) <= MATRICULA ? "matrícula " + reg : fmt::format("funcionário id {}", id);
    // Each tuple holds the JSON key, its limit and its name in the refusal. When the registration
    // number is itself too long, the label built above already uses the id.
    for (const auto& [campo, limite, nome] :
         {std::tuple{"reg", MATRICULA, "matrícula"}, std::tuple{"full_name", NOME, "nome completo"},
          std::tuple{"short_name", NOME, "nome abreviado"}, std::tuple{"sector", SETOR, "setor"},
          std::tuple{"job_title", SETOR, "função"}}) {
      const std::size_t n = unicode::length(e[campo].get_ref<const std::string&>());
      if (n > limite)
        return Achado{m, regs[id], std::string(nome) + " no fechamento",
                      fmt::format("o texto tem {} caracteres, acima dos {} aceitos", n, limite)};
    }
  }
  // The lists of the state whose items carry a rubric and an employee.
  for (const char* lista : {"entries", "components", "manual_entries", "scheduled_items"}) {
    for (const Json& item : state[lista]) {
      const std::string& rubric = item["rubric"].get_ref<const std::string&>();
      // An item whose employee is not in the snapshot gets an empty label from the map, and the
      // refusal then names the month without a person.
      if (!ids.contains(rubric))
        return Achado{m, regs[*json_util::as_int64(item["employee_id"])], "valor do fechamento",
                      "a rubrica " + citado(rubric) + " não existe no catálogo do fechamento"};
    }
  }
  return std::nullopt;
}

}  // namespace server
