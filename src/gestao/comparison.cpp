// The comparison of a month with the previous one: totals, every rubric, and the people whose
// net moved by a significant amount.
#include <algorithm>
#include <charconv>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "gestao/gestao.h"
#include "gestao/support.h"
#include "payroll/validation.h"

namespace gestao {

namespace {

/// At most this many people are listed.
constexpr std::size_t MAX_PESSOAS = 30;
/// A person is listed from this absolute change on (100.00 reais) ...
constexpr std::int64_t MIN_DIFERENCA = 10000;
/// ... when it is also at least this share, in per cent, of the previous net.
constexpr std::int64_t MIN_PERCENTUAL = 20;

std::int64_t abs64(std::int64_t v) { return v < 0 ? -v : v; }

// diferenca × 100 / anterior as the correctly rounded double (exact operands below 2^53), then
// rounded to one decimal as printing with one decimal rounds: from the double's exact value,
// an exact half going to the even tenth.
double percent(std::int64_t diferenca, std::int64_t anterior) {
  std::int64_t scaled = 0;
  const double quotient = __builtin_mul_overflow(diferenca, std::int64_t{100}, &scaled)
                              ? static_cast<double>(diferenca) * 100.0 / static_cast<double>(anterior)
                              : static_cast<double>(scaled) / static_cast<double>(anterior);
  char buf[400];  // the fixed notation of the largest double with one decimal fits
  auto written = std::to_chars(buf, buf + sizeof buf, quotient, std::chars_format::fixed, 1);
  if (written.ec != std::errc()) throw std::runtime_error("percentage out of range");
  double rounded = 0;
  std::from_chars(buf, written.ptr, rounded);
  return rounded;
}

Json total(std::int64_t anterior, std::int64_t atual) {
  Json t = object_with_room(3);
  append(t, "anterior", anterior);
  append(t, "atual", atual);
  append(t, "diferenca", atual - anterior);
  return t;
}

struct PersonRow {
  std::int64_t id;
  std::optional<std::int64_t> anterior, atual;
  std::int64_t diferenca() const { return atual.value_or(0) - anterior.value_or(0); }
};

// The change counts when it is at least MIN_DIFERENCA and, for a person who had a net other
// than 0, at least MIN_PERCENTUAL of it: |d| × 100 ≥ 20 × |a|, taken in integers as
// |d| ≥ ⌈|a| / 5⌉ so that no product can overflow.
bool significant(const PersonRow& p) {
  static_assert(100 % MIN_PERCENTUAL == 0);
  constexpr std::int64_t parts = 100 / MIN_PERCENTUAL;
  const std::int64_t d = abs64(p.diferenca());
  const std::int64_t a = abs64(p.anterior.value_or(0));
  return d >= MIN_DIFERENCA && d >= a / parts + (a % parts != 0 ? 1 : 0);
}

}  // namespace

Json comparativo(const Payroll& pr, std::string_view m, Months& months) {
  const std::string anterior = payroll::next_month(m, -1);
  const MonthSummary a = resumo(pr, *months.facts(anterior));
  const MonthSummary b = resumo(pr, *months.facts(std::string(m)));
  const payroll::RubricLabels labels(pr.rubrics);

  // Rubric rows in code-point order of the id, then by descending absolute difference; the
  // stable sort keeps that order among equal differences.
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> by_rubric;
  for (const auto& [id, cents] : a.rubricas) by_rubric[id].first += cents;
  for (const auto& [id, cents] : b.rubricas) by_rubric[id].second += cents;
  struct RubricRow {
    const std::string* id;
    std::int64_t anterior, atual;
  };
  std::vector<RubricRow> rubric_rows;
  for (const auto& [id, values] : by_rubric)
    if (values.first != 0 || values.second != 0) rubric_rows.push_back({&id, values.first, values.second});
  std::stable_sort(rubric_rows.begin(), rubric_rows.end(), [](const RubricRow& x, const RubricRow& y) {
    return abs64(x.atual - x.anterior) > abs64(y.atual - y.anterior);
  });
  Json rubricas = Json::array();
  for (const RubricRow& r : rubric_rows) {
    const std::int64_t diferenca = r.atual - r.anterior;
    auto kind = pr.kinds.find(*r.id);
    Json row = object_with_room(7);
    append(row, "id", *r.id);
    append(row, "label", labels(*r.id));
    append(row, "kind", kind == pr.kinds.end() ? Json(nullptr) : Json(kind->second));
    append(row, "anterior", r.anterior);
    append(row, "atual", r.atual);
    append(row, "diferenca", diferenca);
    append(row, "pct", r.anterior == 0 ? Json(nullptr) : Json(percent(diferenca, r.anterior)));
    rubricas.push_back(std::move(row));
  }

  // People by ascending id first, so that equal differences keep a fixed order after the
  // stable sort and the cut at the 30th place is the same on every call.
  std::map<std::int64_t, PersonRow> by_person;
  for (const auto& [id, net] : a.pessoas) by_person.try_emplace(id, PersonRow{id, {}, {}}).first->second.anterior = net;
  for (const auto& [id, net] : b.pessoas) by_person.try_emplace(id, PersonRow{id, {}, {}}).first->second.atual = net;
  std::vector<PersonRow> person_rows;
  for (const auto& [id, row] : by_person)
    if (significant(row)) person_rows.push_back(row);
  std::stable_sort(person_rows.begin(), person_rows.end(), [](const PersonRow& x, const PersonRow& y) {
    return abs64(x.diferenca()) > abs64(y.diferenca());
  });
  if (person_rows.size() > MAX_PESSOAS) person_rows.resize(MAX_PESSOAS);
  Json pessoas = Json::array();
  for (const PersonRow& p : person_rows) {
    Json row = object_with_room(6);
    append(row, "employee_id", p.id);
    append(row, "anterior", p.anterior.value_or(0));
    append(row, "atual", p.atual.value_or(0));
    append(row, "diferenca", p.diferenca());
    append(row, "novo", !p.anterior.has_value());
    append(row, "saiu", !p.atual.has_value());
    pessoas.push_back(std::move(row));
  }

  Json totais = object_with_room(4);
  append(totais, "credits", total(a.credits, b.credits));
  append(totais, "debits", total(a.debits, b.debits));
  append(totais, "net", total(a.net, b.net));
  append(totais, "efetivo", total(a.efetivo, b.efetivo));
  Json quantidades = object_with_room(2);
  append(quantidades, "anterior", static_cast<std::int64_t>(a.pessoas.size()));
  append(quantidades, "atual", static_cast<std::int64_t>(b.pessoas.size()));

  Json out = object_with_room(6);
  append(out, "anterior", anterior);
  append(out, "atual", std::string(m));
  append(out, "totais", std::move(totais));
  append(out, "pessoas_qtd", std::move(quantidades));
  append(out, "rubricas", std::move(rubricas));
  append(out, "pessoas", std::move(pessoas));
  return out;
}

Json comparativo(const Payroll& pr, std::string_view m) {
  BookMonths months(pr);
  return comparativo(pr, m, months);
}

}  // namespace gestao
