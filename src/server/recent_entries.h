#pragma once
// A list of kept entries, most recently used first, held within a number of entries and a number
// of bytes: the bookkeeping the process's caches share. Not locked: its owner locks around it.
#include <cstddef>
#include <list>
#include <utility>

namespace server {

/// `Entry` tells its size with `std::size_t bytes() const`.
template <class Entry>
class RecentEntries {
 public:
  using List = std::list<Entry>;

  /// At most `count` entries and `bytes` bytes; either 0 keeps nothing.
  RecentEntries(std::size_t count, std::size_t bytes) { limit(count, bytes); }

  /// The entries, most recently used first.
  List& list() { return list_; }

  /// Makes the entry the most recently used.
  void use(typename List::iterator it) { list_.splice(list_.begin(), list_, it); }
  void erase(typename List::iterator it) {
    bytes_ -= it->bytes();
    list_.erase(it);
  }

  /// Whether an entry of `bytes` bytes may be kept at all.
  bool fits(std::size_t bytes) const { return max_count_ != 0 && bytes <= max_bytes_; }

  /// Keeps `entry` as the most recently used when it fits, dropping the least recently used
  /// entries beyond the bounds.
  void add(Entry entry) {
    if (!fits(entry.bytes())) return;
    bytes_ += entry.bytes();
    list_.push_front(std::move(entry));
    trim();
  }

  /// New bounds (entries beyond them are dropped).
  void limit(std::size_t count, std::size_t bytes) {
    max_count_ = count;
    max_bytes_ = bytes;
    if (max_count_ == 0 || max_bytes_ == 0) max_count_ = max_bytes_ = 0;
    trim();
  }

  void clear() {
    list_.clear();
    bytes_ = 0;
  }

  std::size_t size() const { return list_.size(); }

 private:
  void trim() {
    while (!list_.empty() && (list_.size() > max_count_ || bytes_ > max_bytes_)) {
      bytes_ -= list_.back().bytes();
      list_.pop_back();
    }
  }

  List list_;
  std::size_t bytes_ = 0;
  std::size_t max_count_ = 0;
  std::size_t max_bytes_ = 0;
};

}  // namespace server
