/*
 * Hands console texts to a single writer thread through a queue, so that callers do not wait for
 * the output itself. Callers append under the mutex and wake the thread, which takes one entry at
 * a time and calls the sink with the mutex released. Sequence numbers tell flush how far the
 * writer has come, and refused posts are counted at their place in the queue so the report appears
 * there.
 */
#include "common/console.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/console.h"

namespace console {

std::string dropped_report(std::uint64_t count) {
  return "[console] " + std::to_string(count) +
         (count == 1 ? " linha não exibida" : " linhas não exibidas") + ": a saída estava bloqueada.\n";
}

Writer::Writer(Sink sink, std::size_t capacity_bytes)
    : sink_(std::move(sink)), capacity_(capacity_bytes), progress_(std::chrono::steady_clock::now()) {
  // Started in the constructor body, when all the members that run() uses have been built.
  thread_ = std::thread([this] { run(); });
}

Writer::~Writer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool Writer::post(Stream stream, std::string text) {
  {
    std::lock_guard lock(mutex_);
    if (sealed_) return false;
    // The text being written still counts here, so a post can be refused while the queue itself is
    // empty; dropped_ takes that case and the newest entry takes the others.
    if (queued_bytes_ + text.size() + ENTRY_COST > capacity_) {
      if (queue_.empty()) {
        ++dropped_;
      } else {
        ++queue_.back().dropped_after;
      }
      return false;
    }
    enqueue(stream, std::move(text));
  }
  wake_.notify_one();
  return true;
}

void Writer::keep(Stream stream, std::string text) {
  {
    std::lock_guard lock(mutex_);
    if (sealed_) return;
    enqueue(stream, std::move(text));
  }
  wake_.notify_one();
}

void Writer::last(Stream stream, std::string text) {
  {
    std::lock_guard lock(mutex_);
    if (sealed_) return;
    enqueue(stream, std::move(text));
    // Set under the same lock as the enqueue, so no other thread can slip a text in behind the
    // last one.
    sealed_ = true;
  }
  wake_.notify_one();
}

void Writer::enqueue(Stream stream, std::string text) {
  queued_bytes_ += text.size() + ENTRY_COST;
  queue_.push_back(Entry{stream, std::move(text), next_seq_++});
}

bool Writer::flush(std::chrono::milliseconds stall) {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = next_seq_;
  const auto start = std::chrono::steady_clock::now();
  while (written_seq_ < target) {
    // Any progress moves the deadline on: with a 2000 ms stall and a write finished 1500 ms in,
    // the wait may last until 3500 ms. Taking the later of the two times keeps an old progress_ of
    // an idle writer from expiring the wait at once.
    const auto deadline = std::max(progress_, start) + stall;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    written_.wait_until(lock, deadline);
  }
  return true;
}

void Writer::run() {
  auto say = [this](Stream stream, std::string_view text) {
    try {
      sink_(stream, text);
    } catch (...) {
      // A text that cannot be written is lost; the console is no place to report it.
    }
  };
  std::unique_lock lock(mutex_);
  for (;;) {
    // A stop request alone does not end the loop; the queue is drained first, which is what the
    // destructor relies on.
    wake_.wait(lock, [this] { return stop_ || !queue_.empty() || dropped_ > 0; });
    if (queue_.empty() && dropped_ == 0) return;  // stopping, and everything is out
    // Refused while nothing was waiting: those came after everything already written.
    const std::uint64_t dropped_before = std::exchange(dropped_, 0);
    std::optional<Entry> entry;
    if (!queue_.empty()) {
      entry.emplace(std::move(queue_.front()));
      queue_.pop_front();
    }
    // The sink may block for long, so it runs unlocked. The entry has already left the queue, so
    // no post can change its dropped_after meanwhile.
    lock.unlock();
    if (dropped_before > 0) say(Stream::out, dropped_report(dropped_before));
    if (entry) {
      say(entry->stream, entry->text);
      if (entry->dropped_after > 0) say(Stream::out, dropped_report(entry->dropped_after));
    }
    lock.lock();
    if (entry) {
      // Room is given back only after the write, which is why the text must stay intact in the
      // entry until here.
      queued_bytes_ -= entry->text.size() + ENTRY_COST;
      written_seq_ = entry->seq + 1;
    }
    progress_ = std::chrono::steady_clock::now();
    written_.notify_all();
  }
}

Writer& process() {
  static Writer* const writer = new Writer(
      [](Stream stream, std::string_view text) { return platform::write_standard(stream == Stream::err, text); },
      QUEUE_BYTES);
  return *writer;
}

void line(Stream stream, std::string text) { process().post(stream, std::move(text)); }

}  // namespace console
