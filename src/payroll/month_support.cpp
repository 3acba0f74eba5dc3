/*
 * Helpers that read JSON documents leniently and build new ones cheaply. Missing or mistyped input
 * gives an empty list, an empty text or the id itself, while the two lookup classes index their
 * rows once at construction and then answer by id.
 */
#include "payroll/month_support.h"

namespace payroll {

const Json::array_t& row_list(const Json& doc, std::string_view key) {
  // Static, so the reference returned for a missing key stays valid after the call.
  static const Json::array_t none;
  const Json& v = json_util::get(doc, key);
  return v.is_array() ? v.get_ref<const Json::array_t&>() : none;
}

bool is_credit(const std::unordered_map<std::string, std::string>& kinds, const std::string& rubric) {
  auto kind = kinds.find(rubric);
  return kind != kinds.end() && kind->second == "credit";
}

Json copy_with_room(const Json& obj, std::size_t spare) {
  const auto& from = obj.get_ref<const Json::object_t&>();
  Json out = object_with_room(from.size() + spare);
  auto& to = out.get_ref<Json::object_t&>();
  // Pushes straight into the reserved storage; the keys are already unique in `obj`, so no search
  // is needed.
  for (const auto& field : from) to.push_back(field);
  return out;
}

std::string_view slice(std::string_view s, std::size_t from, std::size_t to) {
  // `substr` throws when `from` is past the end, but cuts an overlong `to` by itself.
  if (from >= s.size() || to <= from) return {};
  return s.substr(from, to - from);
}

std::string month_label(std::string_view m) {
  // "2024-03" gives "03", then "/" and "2024": "03/2024".
  std::string out(slice(m, 5, 7));
  out += '/';
  out += slice(m, 0, 4);
  return out;
}

RubricLabels::RubricLabels(const std::vector<Json>& rubrics) {
  for (const Json& r : rubrics) {
    const Json& id = json_util::get(r, "id");
    const Json& label = json_util::get(r, "label");
    if (!id.is_string()) continue;
    // The first record of an id names it; a later one with the same id is never shown.
    labels_.emplace(id.get<std::string>(), label.is_string() ? label.get<std::string>() : id.get<std::string>());
  }
}

std::string RubricLabels::operator()(std::string_view id) const {
  auto it = labels_.find(std::string(id));
  return it == labels_.end() ? std::string(id) : it->second;
}

AbsencesByEmployee::AbsencesByEmployee(const Json& absences) {
  for (const StatusAbsence& a : status_absences(absences)) by_employee_[a.employee_id].push_back(a);
}

std::span<const StatusAbsence> AbsencesByEmployee::of(std::int64_t employee_id) const {
  auto it = by_employee_.find(employee_id);
  if (it == by_employee_.end()) return {};
  // The span views this index's own vector, so it must not outlive the index.
  return it->second;
}

}  // namespace payroll
