#pragma once
// Console output written by one thread of its own, so that a console nobody reads (a pipe left
// unread, a paused terminal) never holds back the thread that has something to say. Request lines
// go through a bounded queue and are dropped, and counted, when it is full; the banner, the
// closing line and start-up errors are never dropped, and the closing line is the last text out.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace console {

enum class Stream { out, err };

/// Room of the process's queue, in bytes of queued text (each text also counts ENTRY_COST).
inline constexpr std::size_t QUEUE_BYTES = 256 * 1024;
/// What one queued text costs beyond its own bytes, so that many short texts are bounded too.
inline constexpr std::size_t ENTRY_COST = 64;
/// How long the end of the program waits on a console where nothing gets written any more.
inline constexpr std::chrono::milliseconds STALL_LIMIT{2000};

/// The line the writer puts, on standard output, where `count` lines were dropped.
std::string dropped_report(std::uint64_t count);

class Writer {
 public:
  /// Writes a whole text to its stream; false when it cannot (the text is then lost). Called
  /// on the writer thread only.
  using Sink = std::function<bool(Stream, std::string_view)>;

  /// Starts the writer thread.
  Writer(Sink sink, std::size_t capacity_bytes);
  /// Writes what is queued, then ends the thread (so it waits for a sink that is blocked).
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  /// Queues `text` unless the queue is full or the last text has been queued; never waits.
  /// Whether it was queued: a text dropped for a full queue is counted, and the count is
  /// written where the text would have been.
  bool post(Stream stream, std::string text);
  /// Queues `text` whatever the queue holds: for the few texts that must not be lost.
  void keep(Stream stream, std::string text);
  /// Queues `text` as the last one: every text offered afterwards is dropped without a report.
  void last(Stream stream, std::string text);
  /// Waits until everything queued before the call is written, or until the writer has written
  /// nothing for `stall`; whether everything was written.
  bool flush(std::chrono::milliseconds stall = STALL_LIMIT);

 private:
  struct Entry {
    Stream stream;
    std::string text;
    std::uint64_t seq;
    std::uint64_t dropped_after = 0;  // posts refused while this was the newest queued text
  };
  void enqueue(Stream stream, std::string text);
  void run();

  Sink sink_;
  std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable wake_;     // for the writer: something queued, or the end
  std::condition_variable written_;  // for flush: the writer made progress
  std::deque<Entry> queue_;
  std::size_t queued_bytes_ = 0;     // queued texts and the one being written
  std::uint64_t dropped_ = 0;        // posts refused while no text was waiting
  std::uint64_t next_seq_ = 0;
  std::uint64_t written_seq_ = 0;    // every text numbered below this one is out
  std::chrono::steady_clock::time_point progress_;
  bool sealed_ = false;
  bool stop_ = false;
  std::thread thread_;
};

/// The process's writer on standard output and standard error. Started at first use and never
/// destroyed: a writer stuck on a console nobody reads must not hold back the program's end.
Writer& process();

/// A line for the process's console that may be dropped (request lines, request errors).
void line(Stream stream, std::string text);

}  // namespace console
