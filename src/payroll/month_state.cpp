// The month state: the read model of one competence month, computed from the tables on every
// read (each table the month needs is read once, whatever the number of employees), or the
// stored snapshot of a closed month.
#include <map>
#include <stdexcept>

#include "common/calendar.h"
#include "payroll/month_support.h"
#include "payroll/payroll.h"
#include "payroll/vacation_adjustments.h"
#include "payroll/validation.h"

namespace {

using payroll::append;
using payroll::object_with_room;
using payroll::row_int;
using payroll::row_text;

const Json& field(const Json& obj, std::string_view key) { return json_util::get(obj, key); }

constexpr std::string_view ACCESS_PASSWORD_KEY = "acesso_senha";

// A closed month as it was stored, with its closing flags; nullopt when the month is open.
std::optional<Json> closed_snapshot(db::Connection& c, const std::string& m) {
  auto stmt = c.query("SELECT snapshot,closed_at FROM month_closures WHERE competence=?", {m});
  if (!stmt.executeStep()) return std::nullopt;
  Json doc = Json::parse(stmt.getColumn(0).getString());
  if (!doc.is_object()) throw std::runtime_error("the snapshot of " + m + " is not a month state");
  Json closed_at = db::row_object(stmt)["closed_at"];
  doc["closed"] = true;  // keeps the stored key's place, or appends it
  doc["closed_at"] = std::move(closed_at);
  if (doc.contains("settings") && doc["settings"].is_object()) doc["settings"].erase(std::string(ACCESS_PASSWORD_KEY));
  return doc;
}

Json to_array(std::vector<Json>&& rows) {
  Json out = Json::array();
  out.get_ref<Json::array_t&>() = std::move(rows);
  return out;
}

// Builds the document of one open month on one read connection, step by step.
class StateBuilder {
 public:
  StateBuilder(const Payroll& book, db::Connection& c, std::string m)
      : book_(book), c_(c), m_(std::move(m)), labels_(book.rubrics) {
    auto bounds = payroll::boundaries(m_);
    start_ = std::move(bounds.first);
    end_ = std::move(bounds.second);
  }

  Json build() {
    read_employees();
    read_absences_and_status();
    read_manual_entries();
    read_plan_items();
    read_freelance_days();
    read_terminations();
    read_carried_balances();
    read_vacations();
    list_notices();
    Json entries = totals();
    Json settings = read_settings();
    Json imports = to_array(c_.rows(
        "SELECT id,created_at,competence,filename,rows_found,rows_applied,sum_cents,pdf_total_cents FROM imports "
        "WHERE competence=? ORDER BY id DESC LIMIT 8",
        {m_}));

    Json doc = object_with_room(18);  // the closing appends saldos_transportados
    append(doc, "month", m_);
    append(doc, "ferias", std::move(ferias_));
    append(doc, "ferias_base", base_);
    append(doc, "rescisoes", std::move(rescisoes_));
    append(doc, "em_aviso", std::move(em_aviso_));
    Json tipos = object_with_room(payroll::TIPOS_DESLIG.size());
    for (const auto& [id, label] : payroll::TIPOS_DESLIG) append(tipos, std::string(id), std::string(label));
    append(doc, "tipos_desligamento", std::move(tipos));
    append(doc, "employees", std::move(employees_));
    append(doc, "entries", std::move(entries));
    append(doc, "manual_entries", std::move(manual_entries_));
    append(doc, "components", std::move(components_));
    append(doc, "scheduled_items", std::move(items_));
    append(doc, "absences", std::move(absences_));
    append(doc, "settings", std::move(settings));
    append(doc, "imports", std::move(imports));
    append(doc, "rubrics", book_.rubrics);
    append(doc, "closed", false);
    append(doc, "closed_at", nullptr);
    return doc;
  }

 private:
  // A component with the six common fields.
  Json component(const Json& employee_id, std::string rubric, const Json& cents, std::string type, std::string source,
                 std::string label) {
    Json comp = object_with_room(6);
    append(comp, "employee_id", employee_id);
    append(comp, "rubric", std::move(rubric));
    append(comp, "cents", cents);
    append(comp, "type", std::move(type));
    append(comp, "source", std::move(source));
    append(comp, "label", std::move(label));
    return comp;
  }

  void read_employees() {
    employees_ = to_array(
        c_.rows("SELECT e.*,d.tipo AS deslig_tipo,d.aviso_inicio,d.aviso_fim,d.data AS deslig_data,d.motivo AS "
                "deslig_motivo FROM employees e LEFT JOIN desligamentos d ON d.employee_id=e.id AND d.ativo=1 "
                "ORDER BY e.full_name COLLATE NOCASE",
                {}, 2));  // status, em_ferias
    for (std::size_t i = 0; i < employees_.size(); ++i) position_.emplace(row_int(employees_[i], "id"), i);
  }

  void read_absences_and_status() {
    absences_ = to_array(c_.rows("SELECT * FROM absences ORDER BY start_date DESC"));
    const payroll::AbsencesByEmployee by_employee(absences_);
    for (Json& e : employees_) {
      std::int64_t id = row_int(e, "id");
      std::string_view s = payroll::status_in(payroll::status_employee(e), by_employee.of(id), start_, end_);
      status_[id] = s;
      append(e, "status", std::string(s));
    }
  }

  void read_manual_entries() {
    manual_entries_ =
        to_array(c_.rows("SELECT employee_id,rubric,cents,source,updated_at FROM entries WHERE competence=?", {m_}));
    for (const Json& row : manual_entries_) {
      Json comp = payroll::copy_with_room(row, 2);
      append(comp, "type", "manual");
      append(comp, "label", labels_(row_text(row, "rubric")));
      components_.push_back(std::move(comp));
    }
  }

  void read_plan_items() {
    items_ = to_array(
        c_.rows("SELECT i.*,p.employee_id,p.rubric,p.kind,p.note FROM scheduled_items i JOIN plans p ON "
                "p.id=i.plan_id WHERE i.competence=? ORDER BY i.plan_id",
                {m_}));
    for (Json& item : items_) {
      std::string_view state = row_text(item, "state");
      if (state != "cancelled" && state != "released") {
        // Shown as a preparation would leave it now; the stored row catches up at the next one.
        auto status = status_.find(row_int(item, "employee_id"));
        if (status == status_.end()) throw std::runtime_error("scheduled item of an unknown employee");
        bool pays = status->second == "active" || status->second == "notice";
        item["state"] = pays ? "posted" : "held";
        item["reason"] = pays ? std::string() : std::string(payroll::label_of(payroll::STATUSES, status->second));
        state = row_text(item, "state");
      }
      if (state == "posted" || state == "released") {
        Json comp = payroll::copy_with_room(item, 3);
        append(comp, "source", "scheduled");
        append(comp, "type", item["kind"]);
        append(comp, "label", labels_(row_text(item, "rubric")));
        components_.push_back(std::move(comp));
      }
    }
  }

  void read_freelance_days() {
    auto stmt = c_.query(
        "SELECT employee_id,COUNT(*) AS days,SUM(cents) AS cents FROM free_days WHERE work_date BETWEEN ? AND ? GROUP "
        "BY employee_id",
        {start_, end_});
    while (stmt.executeStep()) {
      Json row = db::row_object(stmt, 4);
      std::int64_t days = row_int(row, "days");
      append(row, "rubric", "freelance");
      append(row, "type", "freelance");
      append(row, "source", "calendar");
      append(row, "label", "Diárias (" + std::to_string(days) + " dias)");
      components_.push_back(std::move(row));
    }
  }

  void read_terminations() {
    std::unordered_map<std::int64_t, Json> amounts;
    for (Json& row : c_.rows("SELECT * FROM rescisoes WHERE competence=?", {m_}))
      amounts.emplace(row_int(row, "employee_id"), std::move(row));
    for (const Json& e : employees_) {
      std::string_view date = row_text(e, "deslig_data");
      if (date.empty() || date < start_ || date > end_) continue;
      auto found = amounts.find(row_int(e, "id"));
      const Json none;
      const Json& row = found == amounts.end() ? none : found->second;
      const Json& tipo = field(e, "deslig_tipo");
      std::string_view tipo_id = row_text(e, "deslig_tipo");
      std::int64_t verbas = row_int(row, "verbas_cents");
      std::int64_t fgts = row_int(row, "fgts_cents");
      Json view = object_with_room(10);
      append(view, "employee_id", field(e, "id"));
      append(view, "tipo", tipo);
      append(view, "tipo_label", payroll::contains(payroll::TIPOS_DESLIG, tipo_id)
                                     ? Json(std::string(payroll::label_of(payroll::TIPOS_DESLIG, tipo_id)))
                                     : tipo);
      append(view, "aviso_inicio", field(e, "aviso_inicio"));
      append(view, "aviso_fim", field(e, "aviso_fim"));
      append(view, "data", field(e, "deslig_data"));
      append(view, "verbas_cents", verbas);
      append(view, "fgts_cents", fgts);
      append(view, "nota", std::string(row_text(row, "nota")));
      append(view, "pendente", verbas == 0 && fgts == 0);
      rescisoes_.push_back(std::move(view));
      if (verbas != 0)
        components_.push_back(component(field(e, "id"), "rescisao", verbas, "rescisao", "rescisao", "Verbas rescisórias"));
    }
  }

  void read_carried_balances() {
    for (const Json& row : c_.rows("SELECT * FROM saldos_negativos WHERE destino=?", {m_}))
      components_.push_back(component(field(row, "employee_id"), "saldo_neg", field(row, "cents"), "saldo_neg", "saldo",
                                      "Saldo negativo de " + payroll::month_label(row_text(row, "origem"))));
  }

  void read_vacations() {
    base_ = book_._base_ferias(c_);
    std::vector<Json> rows =
        c_.rows("SELECT * FROM ferias WHERE ativo=1 AND (competencia<=? AND fim>=?) ORDER BY inicio", {m_, start_},
                14);  // the calculation's ten fields and the view's four
    if (rows.empty()) return;
    // The plans and items of every listed vacation's employee over all the months walked.
    std::string first, last;
    std::vector<std::int64_t> ids;
    for (const Json& f : rows) {
      auto months = payroll::vacation_months(f);
      if (months.empty()) continue;
      if (first.empty() || months.front() < first) first = months.front();
      if (months.back() > last) last = months.back();
      ids.push_back(row_int(f, "employee_id"));
    }
    const payroll::PlanIndex plans = payroll::PlanIndex::of_employees(c_, ids, first, last);
    for (Json& f : rows) add_vacation(f, payroll::vacation_calculation(f, base_, plans, labels_, book_.kinds));
  }

  void add_vacation(Json& f, Json calc) {
    const bool paid_here = row_text(f, "competencia") == m_;
    const Json& months = calc["competencias"];
    if (!paid_here && std::find(months.begin(), months.end(), Json(m_)) == months.end()) return;
    const Json& eid = f["employee_id"];
    for (const Json& a : calc["ajustes"])
      if (row_text(a, "competence") == m_)
        components_.push_back(component(eid, field(a, "rubric").get<std::string>(), field(a, "cents"), "ferias_ajuste", "ferias",
                                        field(a, "label").get<std::string>()));
    const std::string inicio(row_text(f, "inicio")), fim(row_text(f, "fim"));
    if (paid_here) {
      if (row_int(f, "bruto_cents") != 0) {
        std::string label = "Férias " + day_month(inicio) + " a " + day_month(fim);
        components_.push_back(component(eid, "ferias", f["bruto_cents"], "ferias", "ferias", std::move(label)));
      }
      if (row_int(f, "desc_cents") != 0)
        components_.push_back(
            component(eid, "ferias_desc", f["desc_cents"], "ferias", "ferias", "Descontos das férias"));
    }
    auto where = position_.find(row_int(f, "employee_id"));
    if (where != position_.end() && inicio <= end_ && fim >= start_) employees_[where->second]["em_ferias"] = true;

    Json view = std::move(f);
    for (auto& [key, value] : calc.get_ref<Json::object_t&>()) append(view, key, std::move(value));
    append(view, "dias", calendar::days_between(inicio, fim) + 1);
    append(view, "pendente", row_int(view, "bruto_cents") == 0);
    append(view, "paga_nesta", paid_here);
    append(view, "retorno", calendar::add_days(fim, 1));
    ferias_.push_back(std::move(view));
  }

  static std::string day_month(std::string_view date) {
    return std::string(payroll::slice(date, 8, 10)) + "/" + std::string(payroll::slice(date, 5, 7));
  }

  void list_notices() {
    for (const Json& e : employees_) {
      std::string_view inicio = row_text(e, "aviso_inicio");
      if (inicio.empty() || inicio > end_ || !(row_text(e, "deslig_data") > end_)) continue;
      Json notice = object_with_room(3);
      append(notice, "employee_id", field(e, "id"));
      append(notice, "aviso_inicio", field(e, "aviso_inicio"));
      append(notice, "aviso_fim", field(e, "aviso_fim"));
      em_aviso_.push_back(std::move(notice));
    }
  }

  // One total per (employee, rubric) in the order the keys first appear; "mixed" when its
  // components do not share one source; totals of zero or less are dropped.
  Json totals() const {
    std::vector<Json> all;
    std::map<std::pair<std::int64_t, std::string>, std::size_t> index;
    std::vector<std::int64_t> sums;
    for (const Json& comp : components_) {
      std::pair<std::int64_t, std::string> key{row_int(comp, "employee_id"), std::string(row_text(comp, "rubric"))};
      auto [it, fresh] = index.emplace(key, all.size());
      if (fresh) {
        Json total = object_with_room(4);
        append(total, "employee_id", field(comp, "employee_id"));
        append(total, "rubric", field(comp, "rubric"));
        append(total, "cents", 0);
        append(total, "source", field(comp, "source"));
        all.push_back(std::move(total));
        sums.push_back(0);
      } else if (all[it->second]["source"] != field(comp, "source")) {
        all[it->second]["source"] = "mixed";
      }
      sums[it->second] += row_int(comp, "cents");
    }
    Json out = Json::array();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (sums[i] <= 0) continue;
      all[i]["cents"] = sums[i];
      out.push_back(std::move(all[i]));
    }
    return out;
  }

  Json read_settings() {
    Json settings = Json::object();
    auto stmt = c_.query("SELECT key,value FROM settings");
    while (stmt.executeStep()) {
      std::string key = stmt.getColumn(0).getString();
      if (key != ACCESS_PASSWORD_KEY) append(settings, std::move(key), stmt.getColumn(1).getString());
    }
    return settings;
  }

  const Payroll& book_;
  db::Connection& c_;
  const std::string m_;
  const payroll::RubricLabels labels_;
  std::string start_, end_, base_;
  Json employees_ = Json::array(), absences_ = Json::array(), manual_entries_ = Json::array();
  Json items_ = Json::array(), components_ = Json::array(), rescisoes_ = Json::array();
  Json ferias_ = Json::array(), em_aviso_ = Json::array();
  std::unordered_map<std::int64_t, std::size_t> position_;        // employee id → index in employees_
  std::unordered_map<std::int64_t, std::string_view> status_;     // employee id → status id
};

}  // namespace

Json Payroll::get_state(const Json& m, bool ignore_closed) const {
  std::string month = payroll::month(m);
  return db(false, [&](Connection& c) -> Json {
    if (!ignore_closed)
      if (auto snapshot = closed_snapshot(c, month)) return std::move(*snapshot);
    return StateBuilder(*this, c, month).build();
  });
}
