#pragma once
// The program's one source of "now", replaceable by tests so that nothing waits for real time.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/calendar.h"

namespace wallclock {

using TimePoint = std::chrono::system_clock::time_point;

/// The current time: the system clock, or the source a test installed.
TimePoint now();

/// Replaces the time source (an empty function restores the system clock).
void set_source(std::function<TimePoint()> source);

/// Installs a source for the lifetime of the object (tests).
class Override {
 public:
  explicit Override(std::function<TimePoint()> source) { set_source(std::move(source)); }
  ~Override() { set_source({}); }
  Override(const Override&) = delete;
  Override& operator=(const Override&) = delete;
};

/// A settable time for tests: `at` is read at every call, so advancing it moves the clock.
class Fixed {
 public:
  explicit Fixed(TimePoint start) : at(start), override_([this] { return at; }) {}
  TimePoint at;
  void advance(std::chrono::microseconds d) { at += d; }

 private:
  Override override_;
};

/// Local broken-down time of `t`, with its microseconds and UTC offset in seconds.
struct Local {
  std::tm tm{};
  long microseconds = 0;
  long utc_offset_seconds = 0;
};
Local local(TimePoint t);

/// strftime of the local time of `t`.
std::string format_local(TimePoint t, const char* format);

/// Local time with its UTC offset, to the second: 2024-05-31T14:02:03-03:00.
std::string iso_with_offset(TimePoint t);

/// Local time to the second without an offset: 2024-05-31T14:02:03.
std::string iso_local(TimePoint t);

/// The time point of a local wall-clock time (tests and parsing of stored local times).
TimePoint from_local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

/// Seconds since the epoch of `t`, with the fraction.
double epoch_seconds(TimePoint t);

// ---- wall-clock readings ----------------------------------------------------------------
// A reading is a civil date and time of day without a zone, counted as microseconds from
// 1970-01-01 00:00 of the proleptic calendar: two readings compare as the clock faces would.

inline constexpr std::int64_t MICROS_PER_DAY = 86400LL * 1000000;

/// The reading of `date` at the given time of day.
std::int64_t wall_micros(const calendar::Date& date, int hour = 0, int minute = 0, int second = 0, long micros = 0);

/// The local clock's reading at `t`.
std::int64_t local_wall(TimePoint t);

/// The reading at `t` of a clock set to the fixed UTC offset `offset_seconds`.
std::int64_t wall_at_offset(TimePoint t, long offset_seconds);

/// The calendar date of a reading.
calendar::Date date_of_wall(std::int64_t wall);

/// A stored ISO 8601 time as read: its reading and, when the text carries one, its UTC offset.
struct StoredTime {
  calendar::Date date;
  std::int64_t wall = 0;
  std::optional<long> utc_offset_seconds;
};

/// Reads YYYY-MM-DD, optionally followed by T (or a blank) and HH:MM, HH:MM:SS or HH:MM:SS.f
/// (up to six fraction digits), then optionally an offset Z, ±HH:MM, ±HHMM or ±HH:MM:SS
/// (only after a time). Nullopt for any other text or a day or time that does not exist.
std::optional<StoredTime> read_iso(std::string_view text);

}  // namespace wallclock
