#pragma once
// An in-memory store of import previews shared by every request thread. Each single operation
// is atomic; nothing is held from one operation to the next, and no other lock is ever taken
// while a store's own is held.
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "common/json.h"

namespace server {

/// The most previews one store keeps: adding another to a full store empties it first.
inline constexpr std::size_t PREVIEWS_MAXIMO = 13;

class PreviewStore {
 public:
  /// Stores `entry` under a new preview id (18 random bytes as URL-safe Base64 without padding:
  /// 24 characters) and returns the id. A store that already holds PREVIEWS_MAXIMO entries is
  /// emptied in the same step, so the new entry is then its only one.
  std::string add(Json entry);

  /// The entry named by a request's `preview_id` value: only a text names one; null, a number,
  /// a list or an object finds nothing.
  std::shared_ptr<const Json> lookup(const Json& id) const;

  /// The entry under `id`, or null. The entry stays valid for the caller when the store lets go of it.
  std::shared_ptr<const Json> find(const std::string& id) const;

  /// Stores `entry` under `id` (replacing any entry there). When the store already holds more
  /// than `empty_above` entries it is emptied first, in the same step.
  void insert(const std::string& id, Json entry, std::size_t empty_above = std::numeric_limits<std::size_t>::max());

  /// Drops the entry under `id`; an id not in the store is no error.
  void erase(const std::string& id);

  /// Drops every entry.
  void clear();

  std::size_t size() const;

 private:
  mutable std::mutex guard_;
  std::map<std::string, std::shared_ptr<const Json>, std::less<>> entries_;
};

}  // namespace server
