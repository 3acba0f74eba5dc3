#pragma once
// Helpers shared by the month payroll's read side: building documents, rubric labels, month
// texts and the absences of each employee.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/json.h"
#include "payroll/rows.h"
#include "payroll/status.h"

namespace payroll {

/// The sector shown for a person whose record has none (or who has no record).
inline constexpr std::string_view NO_SECTOR = "Não informado";

/// The array under `key` of a document, or an empty one when the key is missing or holds no array.
const Json::array_t& row_list(const Json& doc, std::string_view key);

/// Only "credit" makes a credit: any other kind, and a rubric the book does not know, is a debit.
bool is_credit(const std::unordered_map<std::string, std::string>& kinds, const std::string& rubric);

/// Appends `key` at the end of object `obj` without looking for an earlier one: for documents
/// whose keys the caller knows to be new (ordered_json's own insertion searches every key).
inline void append(Json& obj, std::string key, Json value) {
  if (!obj.is_object()) obj = Json::object();
  obj.get_ref<Json::object_t&>().emplace_back(std::move(key), std::move(value));
}

/// An empty object with room for `capacity` keys. Growing an object copies every value (its
/// pairs have const keys), so documents are built with their room reserved.
inline Json object_with_room(std::size_t capacity) {
  Json obj = Json::object();
  obj.get_ref<Json::object_t&>().reserve(capacity);
  return obj;
}

/// A copy of object `obj` with room for `spare` more keys.
Json copy_with_room(const Json& obj, std::size_t spare);

/// Python-like slice s[from:to] by bytes (the texts sliced here are ASCII dates and months).
std::string_view slice(std::string_view s, std::size_t from, std::size_t to);

/// A month YYYY-MM written MM/YYYY.
std::string month_label(std::string_view m);

/// Rubric labels of a book's catalogue: the label of the first record with the id, else the id.
class RubricLabels {
 public:
  explicit RubricLabels(const std::vector<Json>& rubrics);
  std::string operator()(std::string_view id) const;

 private:
  std::unordered_map<std::string, std::string> labels_;
};

/// Absence views grouped by employee, for status decisions over many employees at once.
class AbsencesByEmployee {
 public:
  /// `absences` (a JSON array of rows) must outlive this index and stay unchanged.
  explicit AbsencesByEmployee(const Json& absences);
  std::span<const StatusAbsence> of(std::int64_t employee_id) const;

 private:
  std::unordered_map<std::int64_t, std::vector<StatusAbsence>> by_employee_;
};

}  // namespace payroll
