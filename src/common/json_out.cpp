#include "common/json_out.h"

namespace json_out {

Json& Document::put(Json v) {
  if (stack_.empty()) {
    root_ = std::move(v);
    return root_;
  }
  // Only the innermost open container grows; the ones on the stack above it stay in place.
  Json& top = *stack_.back();
  if (top.is_array()) {
    auto& items = top.get_ref<Json::array_t&>();
    items.push_back(std::move(v));
    return items.back();
  }
  auto& members = top.get_ref<Json::object_t&>();
  members.emplace_back(std::move(key_), std::move(v));
  return members.back().second;
}

}  // namespace json_out
