// Matching the summary's rows to the registered employees.
#include <unordered_map>
#include <unordered_set>

#include "common/names.h"
#include "common/sqlite.h"
#include "importers/folha.h"
#include "payroll/month_support.h"
#include "payroll/rows.h"

namespace folha {

// Reconciles rows read from a payroll summary with the registered employees, comparing normalized
// registrations and names. One pass goes from rows to employees and gives each row a status;
// another goes the opposite way and lists the active employees that no row mentions. A separate
// query totals the PDF salaries already stored for employees outside a given set. The functions
// share no state, and rows must carry "reg" and "name", since at() throws on a missing key.
Json annotate_pdf_rows(const Json& rows, const std::vector<Json>& funcionarios) {
  std::unordered_map<std::string, const Json*> por_registro;  // registrations are unique by value
  // Keeps all namesakes, so that a name shared by several employees can be told from one that
  // identifies a single person.
  std::unordered_map<std::string, std::vector<const Json*>> por_nome;
  std::unordered_map<const Json*, std::string> nome_de;
  for (const Json& f : funcionarios) {
    por_registro.emplace(server::normalize_reg(f["reg"].get_ref<const std::string&>()), &f);
    std::string chave = server::normalize_name(f["full_name"].get_ref<const std::string&>());
    por_nome[chave].push_back(&f);
    nome_de.emplace(&f, std::move(chave));
  }

  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Json& row = rows[i];
    Json r = payroll::copy_with_room(row, 5);  // the keys below: the row never grows twice
    r["index"] = i;
    std::string chave = server::normalize_name(row.at("name").get_ref<const std::string&>());
    const Json* achado = nullptr;
    bool por_nome_so = false;
    // The row's registration is looked up as it stands, so it must already have the form
    // normalize_reg gives. The name is tried only when this fails, and two namesakes leave the row
    // unmatched.
    if (auto it = por_registro.find(row.at("reg").get_ref<const std::string&>()); it != por_registro.end()) {
      achado = it->second;
    } else if (auto n = por_nome.find(chave); n != por_nome.end() && n->second.size() == 1) {
      achado = n->second.front();
      por_nome_so = true;
      r["sugestao_por_nome"] = true;
    }
    r["employee_id"] = achado ? (*achado)["id"] : Json(nullptr);
    r["employee_name"] = achado ? (*achado)["full_name"] : Json(nullptr);
    // Order matters: a duplicate keeps that status even when no employee was found. A registration
    // found under a different name gives "review", as does any match by name alone.
    if (json_util::is_true(row.at("duplicate")))
      r["status"] = "duplicate";
    else if (!achado)
      r["status"] = "unmatched";
    else if (nome_de[achado] != chave || por_nome_so)
      r["status"] = "review";
    else
      r["status"] = "matched";
    out.push_back(std::move(r));
  }
  return out;
}

Json sem_salario_no_pdf(const Json& rows, std::string_view month, const std::vector<Json>& funcionarios) {
  // For "2024-03" the limit is "2024-03-01": a dismissal on that day still counts as on the
  // payroll, one on "2024-02-29" does not.
  const std::string primeiro_dia = std::string(month) + "-01";
  // Dates are text and compare as text; one of another type is no date of dismissal.
  auto na_folha = [&](const Json& f) {
    const Json& fim = json_util::get(f, "terminated_on");
    return json_util::get(f, "active") == 1 && json_util::get(f, "contract") == "CLT" && fim.is_string() &&
           (fim.get_ref<const std::string&>().empty() || fim.get_ref<const std::string&>() >= primeiro_dia);
  };
  std::unordered_set<std::string> registros, nomes;
  for (const Json& row : rows) {
    registros.insert(row.at("reg").get<std::string>());
    nomes.insert(server::normalize_name(row.at("name").get_ref<const std::string&>()));
  }
  Json out = Json::array();
  for (const Json& f : funcionarios) {
    if (!na_folha(f)) continue;
    if (registros.count(server::normalize_reg(f["reg"].get_ref<const std::string&>()))) continue;
    // Either key is enough to leave an employee out, so one row named like two employees removes
    // both from the list.
    if (nomes.count(server::normalize_name(f["full_name"].get_ref<const std::string&>()))) continue;
    out.push_back({{"employee_id", f["id"]}, {"reg", f["reg"]}, {"name", f["full_name"]}, {"sector", f["sector"]}});
  }
  return out;
}

std::int64_t ja_importados(db::Connection& c, std::string_view month, const std::unordered_set<std::int64_t>& mapeados) {
  std::int64_t soma = 0;  // one salary per employee, each at most payroll::LIMIT
  // With 1000 cents stored for employee 1 and 2000 for employee 2, a set holding only 1 gives
  // 2000; an empty set gives 3000.
  for (const Json& e : c.rows("SELECT employee_id, cents FROM entries WHERE competence = ? AND rubric = 'salary' AND "
                              "source = 'pdf'",
                              {std::string(month)}))
    if (!mapeados.count(payroll::row_int(e, "employee_id"))) soma += payroll::row_int(e, "cents");
  return soma;
}

}  // namespace folha
