#pragma once
// The program's one source of "now", replaceable by tests so that nothing waits for real time.
#include <chrono>
#include <ctime>
#include <functional>
#include <string>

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

}  // namespace wallclock
