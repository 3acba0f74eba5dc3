/*
 * Keeps immutable JSON entries in one map guarded by guard_. add and lookup go through insert and
 * find, which take the lock themselves. guard_ is not recursive, so callers must not hold it.
 */
#include "server/preview_store.h"

#include "common/random.h"

namespace server {

std::string PreviewStore::add(Json entry) {
  std::string id = secure_random::token_urlsafe(18);
  // With 13 entries held, 13 > 12 empties the store; with 12, this becomes the 13th.
  insert(id, std::move(entry), PREVIEWS_MAXIMO - 1);
  return id;
}

std::shared_ptr<const Json> PreviewStore::lookup(const Json& id) const {
  return id.is_string() ? find(id.get_ref<const std::string&>()) : nullptr;
}

std::shared_ptr<const Json> PreviewStore::find(const std::string& id) const {
  std::lock_guard<std::mutex> lock(guard_);
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second;
}

void PreviewStore::insert(const std::string& id, Json entry, std::size_t empty_above) {
  // Allocated before locking, so other threads do not wait on it.
  auto shared = std::make_shared<const Json>(std::move(entry));
  std::lock_guard<std::mutex> lock(guard_);
  // The size is tested before id is looked up, so even a replacement can empty the store.
  if (entries_.size() > empty_above) entries_.clear();
  entries_[id] = std::move(shared);
}

void PreviewStore::erase(const std::string& id) {
  std::lock_guard<std::mutex> lock(guard_);
  entries_.erase(id);
}

void PreviewStore::clear() {
  std::lock_guard<std::mutex> lock(guard_);
  entries_.clear();
}

std::size_t PreviewStore::size() const {
  std::lock_guard<std::mutex> lock(guard_);
  return entries_.size();
}

}  // namespace server
