#pragma once
// A list of kept entries, most recently used first, held within a number of entries and a number
// of bytes, under a lock of its own: what the process's caches share. An entry is found by a
// predicate over it (its key), and whatever is done to it is done under the lock.
#include <algorithm>
#include <cstddef>
#include <list>
#include <mutex>
#include <utility>

namespace server {

/// `Entry` tells its size with `std::size_t bytes() const`.
template <class Entry>
class RecentEntries {
 public:
  /// At most `count` entries and `bytes` bytes; either 0 keeps nothing.
  RecentEntries(std::size_t count, std::size_t bytes) { set_limit(count, bytes); }
  RecentEntries(const RecentEntries&) = delete;
  RecentEntries& operator=(const RecentEntries&) = delete;

  /// `take(entry)` on the first entry that `match` picks, whose result is returned; the entry
  /// becomes the most recently used when that result is non-empty. An empty result when none
  /// matches. `take` may change the entry but not its size.
  template <class Match, class Take>
  auto take(Match match, Take take) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = std::find_if(list_.begin(), list_.end(), match);
    if (it == list_.end()) return decltype(take(*it)){};
    auto out = take(*it);
    if (out) list_.splice(list_.begin(), list_, it);
    return out;
  }

  /// Drops the first entry that `match` picks, if any.
  template <class Match>
  void erase(Match match) {
    std::lock_guard<std::mutex> guard(mutex_);
    erase_locked(match);
  }

  /// Keeps `entry` as the most recently used in place of the first entry that `match` picks,
  /// dropping the least recently used entries beyond the bounds. An entry larger than the whole
  /// budget is not kept (and still drops the one it replaces).
  template <class Match>
  void replace(Match match, Entry entry) {
    std::lock_guard<std::mutex> guard(mutex_);
    erase_locked(match);
    if (max_count_ == 0 || entry.bytes() > max_bytes_) return;
    bytes_ += entry.bytes();
    list_.push_front(std::move(entry));
    trim();
  }

  /// New bounds (entries beyond them are dropped).
  void limit(std::size_t count, std::size_t bytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    set_limit(count, bytes);
  }

  void clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    list_.clear();
    bytes_ = 0;
  }

  std::size_t size() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return list_.size();
  }

 private:
  // The members below are used with mutex_ held.
  template <class Match>
  void erase_locked(Match match) {
    auto it = std::find_if(list_.begin(), list_.end(), match);
    if (it == list_.end()) return;
    bytes_ -= it->bytes();
    list_.erase(it);
  }

  void set_limit(std::size_t count, std::size_t bytes) {
    max_count_ = count;
    max_bytes_ = bytes;
    if (max_count_ == 0 || max_bytes_ == 0) max_count_ = max_bytes_ = 0;
    trim();
  }

  void trim() {
    while (!list_.empty() && (list_.size() > max_count_ || bytes_ > max_bytes_)) {
      bytes_ -= list_.back().bytes();
      list_.pop_back();
    }
  }

  mutable std::mutex mutex_;
  std::list<Entry> list_;
  std::size_t bytes_ = 0;
  std::size_t max_count_ = 0;
  std::size_t max_bytes_ = 0;
};

}  // namespace server
