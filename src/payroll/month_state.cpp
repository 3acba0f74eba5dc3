// The month state: the read model of one competence month, computed from the tables on every
// read, or the stored snapshot of a closed month. An open month is read once (open_month.h), then
// written member by member either as the served JSON text or as the document itself; both come
// from the same writer, so they cannot differ.
#include <algorithm>
#include <stdexcept>

#include "common/json_out.h"
#include "common/json_text.h"
#include "payroll/closed_part.h"
#include "payroll/open_month.h"
#include "payroll/payroll.h"
#include "payroll/validation.h"

namespace {

using db::Rows;
using db::Value;
using payroll::Component;
using payroll::OpenMonth;
using payroll::ShownItem;
using payroll::Termination;
using payroll::Total;

constexpr std::string_view ACCESS_PASSWORD_KEY = "acesso_senha";
constexpr std::size_t NONE = OpenMonth::NONE;

// `fn(snapshot text, closing time)` of a closed month's stored row; nullopt when the month is open.
template <class Fn>
auto with_closed_row(db::Connection& c, const std::string& m, Fn&& fn) -> std::optional<decltype(fn("", Json()))> {
  auto stmt = c.query("SELECT snapshot,closed_at FROM month_closures WHERE competence=?", {m});
  if (!stmt.executeStep()) return std::nullopt;
  const SQLite::Column snapshot = stmt.getColumn(0);
  const char* text = snapshot.getText();  // before its length, as SQLite asks
  return fn(std::string_view(text, static_cast<std::size_t>(snapshot.getBytes())),
            std::move(db::row_object(stmt)["closed_at"]));
}

// A closed month as it was stored, with its closing flags; nullopt when the month is open.
std::optional<Json> closed_snapshot(db::Connection& c, const std::string& m) {
  return with_closed_row(c, m, [&](std::string_view snapshot, Json closed_at) {
    return payroll::closed_state(m, snapshot, std::move(closed_at));
  });
}

template <class Out>
void put(Out& out, const Value& v) {
  switch (v.type) {
    case Value::Type::Null:
      return out.value(nullptr);
    case Value::Type::Integer:
      return out.value(v.integer);
    case Value::Type::Real:
      return out.value(v.real);
    case Value::Type::Text:
    case Value::Type::Blob:
      return out.value(v.bytes);
  }
}

template <class Out>
void member(Out& out, std::string_view key, const Value& v) {
  out.key(key);
  put(out, v);
}

// The members of a row, keyed by column name.
template <class Out>
void columns(Out& out, const Rows& rows, std::size_t r, const ShownItem* shown = nullptr) {
  for (const Rows::Key& k : rows.keys()) {
    out.key(k.name);
    if (shown && shown->changed && k.name == "state")
      out.value(shown->state);
    else if (shown && shown->changed && k.name == "reason")
      out.value(shown->reason);
    else
      put(out, rows.at(r, k.column));
  }
  if (shown && shown->changed) {
    // Rows without the columns get them at the end, as setting a missing key does.
    if (rows.column("state") == NONE) member(out, "state", Value::of_text(shown->state));
    if (rows.column("reason") == NONE) member(out, "reason", Value::of_text(shown->reason));
  }
}

template <class Out>
void rows_array(Out& out, const Rows& rows) {
  out.open_array();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    out.open_object(rows.keys().size());
    columns(out, rows, r);
    out.close_object();
  }
  out.close_array();
}

template <class Out>
void write_component(Out& out, const OpenMonth& s, const Component& comp) {
  switch (comp.form) {
    case Component::Form::Manual:
      out.open_object(s.entries.keys().size() + 2);
      columns(out, s.entries, comp.row);
      member(out, "type", comp.type);
      break;
    case Component::Form::Scheduled:
      out.open_object(s.items.keys().size() + 5);
      columns(out, s.items, comp.row, &s.shown[comp.row]);
      member(out, "source", comp.source);
      member(out, "type", comp.type);
      break;
    case Component::Form::Freelance:
      out.open_object(s.free_days.keys().size() + 4);
      columns(out, s.free_days, comp.row);
      member(out, "rubric", comp.rubric);
      member(out, "type", comp.type);
      member(out, "source", comp.source);
      break;
    case Component::Form::Common:
      out.open_object(6);
      member(out, "employee_id", comp.employee_id);
      member(out, "rubric", comp.rubric);
      member(out, "cents", comp.cents);
      member(out, "type", comp.type);
      member(out, "source", comp.source);
      break;
  }
  out.key("label");
  out.value(comp.label);
  out.close_object();
}

template <class Out>
void write_termination(Out& out, const OpenMonth& s, const Termination& t) {
  const Value tipo = s.employees.at(t.employee, "deslig_tipo");
  out.open_object(10);
  member(out, "employee_id", s.employees.at(t.employee, "id"));
  member(out, "tipo", tipo);
  std::string_view tipo_id = tipo.as_text();
  member(out, "tipo_label",
         payroll::contains(payroll::TIPOS_DESLIG, tipo_id)
             ? Value::of_text(payroll::label_of(payroll::TIPOS_DESLIG, tipo_id))
             : tipo);
  member(out, "aviso_inicio", s.employees.at(t.employee, "aviso_inicio"));
  member(out, "aviso_fim", s.employees.at(t.employee, "aviso_fim"));
  member(out, "data", s.employees.at(t.employee, "deslig_data"));
  member(out, "verbas_cents", Value::of(t.verbas));
  member(out, "fgts_cents", Value::of(t.fgts));
  member(out, "nota", Value::of_text(t.amounts == NONE ? "" : s.amounts.at(t.amounts, "nota").as_text()));
  out.key("pendente");
  out.value(t.verbas == 0 && t.fgts == 0);
  out.close_object();
}

// The members that list records of people, each written as the month state writes it; the whole
// month and one person's part share them.
template <class Out>
void write_ferias(Out& out, const OpenMonth& s) {
  out.key("ferias");
  out.open_array();
  for (const Json& f : s.ferias) out.value(f);
  out.close_array();
}

template <class Out>
void write_rescisoes(Out& out, const OpenMonth& s) {
  out.key("rescisoes");
  out.open_array();
  for (const Termination& t : s.terminations) write_termination(out, s, t);
  out.close_array();
}

template <class Out>
void write_em_aviso(Out& out, const OpenMonth& s) {
  out.key("em_aviso");
  out.open_array();
  for (std::size_t r : s.notices) {
    out.open_object(3);
    member(out, "employee_id", s.employees.at(r, "id"));
    member(out, "aviso_inicio", s.employees.at(r, "aviso_inicio"));
    member(out, "aviso_fim", s.employees.at(r, "aviso_fim"));
    out.close_object();
  }
  out.close_array();
}

// Employees through absences: the people, their totals, their entries, the components, the items.
template <class Out>
void write_people_members(Out& out, const OpenMonth& s) {
  out.key("employees");
  out.open_array();
  for (std::size_t r = 0; r < s.employees.size(); ++r) {
    out.open_object(s.employees.keys().size() + 2);
    columns(out, s.employees, r);
    out.key("status");
    out.value(s.status[r]);
    if (s.em_ferias[r]) {
      out.key("em_ferias");
      out.value(true);
    }
    out.close_object();
  }
  out.close_array();

  out.key("entries");
  out.open_array();
  for (const Total& t : s.totals) {
    out.open_object(4);
    member(out, "employee_id", t.employee_id);
    member(out, "rubric", t.rubric);
    member(out, "cents", Value::of(t.cents));
    member(out, "source", t.source);
    out.close_object();
  }
  out.close_array();

  out.key("manual_entries");
  rows_array(out, s.entries);

  out.key("components");
  out.open_array();
  for (const Component& comp : s.components) write_component(out, s, comp);
  out.close_array();

  out.key("scheduled_items");
  out.open_array();
  for (std::size_t r = 0; r < s.items.size(); ++r) {
    out.open_object(s.items.keys().size() + 2);
    columns(out, s.items, r, &s.shown[r]);
    out.close_object();
  }
  out.close_array();

  out.key("absences");
  rows_array(out, s.absences);
}

template <class Out>
void write_open_flags(Out& out) {
  out.key("closed");
  out.value(false);
  out.key("closed_at");
  out.value(nullptr);
}

// The document, with the keys of `additions` appended at its end.
template <class Out>
void write_open_month(Out& out, const OpenMonth& s, const std::vector<Json>& rubrics, const Json& additions) {
  out.open_object(17 + additions.size() + 1);  // the closing appends saldos_transportados
  out.key("month");
  out.value(std::string_view(s.month));
  write_ferias(out, s);
  out.key("ferias_base");
  out.value(std::string_view(s.base));
  write_rescisoes(out, s);
  write_em_aviso(out, s);

  out.key("tipos_desligamento");
  out.open_object(payroll::TIPOS_DESLIG.size());
  for (const auto& [id, label] : payroll::TIPOS_DESLIG) {
    out.key(id);
    out.value(label);
  }
  out.close_object();

  write_people_members(out, s);

  // Every setting's stored text, unparsed, but the access password's record.
  out.key("settings");
  out.open_object(s.settings.size());
  for (std::size_t r = 0; r < s.settings.size(); ++r) {
    std::string_view key = s.settings.at(r, 0).as_text();
    if (key == ACCESS_PASSWORD_KEY) continue;
    out.key(key);
    out.value(s.settings.at(r, 1).as_text());
  }
  out.close_object();

  out.key("imports");
  rows_array(out, s.imports);

  out.key("rubrics");
  out.open_array();
  for (const Json& r : rubrics) out.value(r);
  out.close_array();

  write_open_flags(out);
  for (auto it = additions.begin(); it != additions.end(); ++it) {
    out.key(it.key());
    out.value(it.value());
  }
  out.close_object();
}

// One person's part of an open month read for that person alone: the members that list people's
// records, in the document's order, between the month and its flags.
template <class Out>
void write_open_person(Out& out, const OpenMonth& s) {
  out.open_object(12);
  out.key("month");
  out.value(std::string_view(s.month));
  write_ferias(out, s);
  write_rescisoes(out, s);
  write_em_aviso(out, s);
  write_people_members(out, s);
  write_open_flags(out);
  out.close_object();
}

}  // namespace

Json payroll::closed_state(const std::string& m, std::string_view snapshot, Json closed_at) {
  Json doc = Json::parse(snapshot);
  if (!doc.is_object()) throw std::runtime_error("the snapshot of " + m + " is not a month state");
  doc["closed"] = true;  // keeps the stored key's place, or appends it
  doc["closed_at"] = std::move(closed_at);
  if (doc.contains("settings") && doc["settings"].is_object()) doc["settings"].erase(std::string(ACCESS_PASSWORD_KEY));
  return doc;
}

Json Payroll::get_state(const Json& m, bool ignore_closed) const {
  std::string month = payroll::month(m);
  return db(false, [&](Connection& c) -> Json {
    if (!ignore_closed)
      if (auto snapshot = closed_snapshot(c, month)) return std::move(*snapshot);
    OpenMonth open(rubrics, month);
    payroll::read_open_month(open, *this, c);
    json_out::Document doc;
    write_open_month(doc, open, rubrics, Json::object());
    return doc.take();
  });
}

void Payroll::write_state(Connection& c, const Json& m, std::string& out, const Json& additions) const {
  std::string month = payroll::month(m);
  if (auto snapshot = closed_snapshot(c, month)) {
    for (auto it = additions.begin(); it != additions.end(); ++it) (*snapshot)[it.key()] = it.value();
    json_text::append(out, *snapshot);
    return;
  }
  OpenMonth open(rubrics, month);
  payroll::read_open_month(open, *this, c);  // everything is read before a byte is written
  json_out::Text text(out);
  write_open_month(text, open, rubrics, additions);
}

Json Payroll::person_state(const Json& m, std::int64_t eid) const {
  std::string month = payroll::month(m);
  return db(false, [&](Connection& c) -> Json {
    employee(c, Json(eid));
    auto part = with_closed_row(c, month, [&](std::string_view snapshot, const Json& closed_at) {
      return payroll::closed_person(month, snapshot, closed_at, eid);
    });
    if (part) return std::move(*part);
    OpenMonth open(rubrics, month);
    payroll::read_open_month(open, *this, c, payroll::OnePerson::read(c, eid));
    json_out::Document doc;
    write_open_person(doc, open);
    return doc.take();
  });
}
