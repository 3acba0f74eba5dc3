/*
 * Supplies the current time and turns time points into local texts and zone-free wall readings.
 * The replaceable source is shared by all threads and guarded by a mutex. Most conversions start
 * from local(), which splits a time point into calendar fields, microseconds and UTC offset.
 * Reading stored text goes the other way and yields a reading plus an optional offset, without
 * consulting the local zone.
 */
#include "common/clock.h"

#include <mutex>

#include <fmt/format.h>

#include "common/regex.h"
#include "platform/local_time.h"

namespace wallclock {

namespace {
std::mutex source_mutex;
std::function<TimePoint()> source;
}  // namespace

TimePoint now() {
  // The source is copied under the lock and called after its release, so a source that is slow or
  // itself calls set_source cannot block on this mutex.
  std::function<TimePoint()> current;
  {
    std::lock_guard<std::mutex> guard(source_mutex);
    current = source;
  }
  return current ? current() : std::chrono::system_clock::now();
}

void set_source(std::function<TimePoint()> s) {
  std::lock_guard<std::mutex> guard(source_mutex);
  source = std::move(s);
}

Local local(TimePoint t) {
  using namespace std::chrono;
  auto since = t.time_since_epoch();
  // floor, not a truncating cast, keeps the fraction non-negative before 1970: -0.25 s becomes
  // second -1 and 750000 microseconds.
  auto secs = floor<seconds>(since);
  Local out;
  out.microseconds = static_cast<long>(duration_cast<microseconds>(since - secs).count());
  std::time_t tt = static_cast<std::time_t>(secs.count());
  out.tm = platform::local_time(tt, out.utc_offset_seconds);
  return out;
}

std::string format_local(TimePoint t, const char* format) {
  Local l = local(t);
  char buf[128];
  std::size_t n = std::strftime(buf, sizeof buf, format, &l.tm);
  return std::string(buf, n);
}

std::string iso_local(TimePoint t) { return format_local(t, "%Y-%m-%dT%H:%M:%S"); }

std::string iso_with_offset(TimePoint t) {
  Local l = local(t);
  long off = l.utc_offset_seconds;
  char sign = off < 0 ? '-' : '+';
  // The sign is taken off before dividing, so that hours and minutes both come out positive:
  // -12600 is written as -03:30.
  if (off < 0) off = -off;
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &l.tm);
  return fmt::format("{}{}{:02d}:{:02d}", buf, sign, off / 3600, (off % 3600) / 60);
}

TimePoint from_local(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value lets mktime work out whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  std::time_t tt = std::mktime(&tm);
  return std::chrono::system_clock::from_time_t(tt);
}

double epoch_seconds(TimePoint t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

std::int64_t wall_micros(const calendar::Date& date, int hour, int minute, int second, long micros) {
  return calendar::days_from_civil(date) * MICROS_PER_DAY + ((hour * 60LL + minute) * 60 + second) * 1000000LL + micros;
}

std::int64_t local_wall(TimePoint t) {
  Local l = local(t);
  return wall_micros({l.tm.tm_year + 1900, l.tm.tm_mon + 1, l.tm.tm_mday}, l.tm.tm_hour, l.tm.tm_min, l.tm.tm_sec,
                     l.microseconds);
}

std::int64_t wall_at_offset(TimePoint t, long offset_seconds) {
  // The epoch's reading in UTC is 0, so a reading at a fixed offset is the epoch count shifted.
  auto since = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
  return since + static_cast<std::int64_t>(offset_seconds) * 1000000;
}

calendar::Date date_of_wall(std::int64_t wall) {
  // Rounds down for negative readings too: -1, the last microsecond before the epoch, gives day -1
  // and so 1969-12-31, where plain division would give day 0.
  std::int64_t days = wall >= 0 ? wall / MICROS_PER_DAY : -((-wall + MICROS_PER_DAY - 1) / MICROS_PER_DAY);
  return calendar::civil_from_days(days);
}

std::optional<StoredTime> read_iso(std::string_view text) {
  static const regex::Pattern form(
      "([0-9]{4}-[0-9]{2}-[0-9]{2})(?:[T ]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:\\.([0-9]{1,6}))?)?"
      "(Z|([+-])([0-9]{2}):?([0-9]{2})(?::([0-9]{2}))?)?)?");
  auto m = form.full_match(text);
  if (!m) return std::nullopt;
  auto date = calendar::parse((*m)[1]);
  if (!date) return std::nullopt;
  // A group that took no part in the match counts as 0, so a bare date reads as midnight and a
  // missing seconds field as :00.
  auto number = [&](std::size_t group) { return m->has(group) ? std::stoi(std::string((*m)[group])) : 0; };
  int hour = number(2), minute = number(3), second = number(4);
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  long micros = 0;
  if (m->has(5)) {
    std::string fraction((*m)[5]);
    // Padding on the right turns the digits into microseconds: "5" becomes "500000", half a
    // second, and "000123" stays 123.
    fraction.resize(6, '0');
    micros = std::stol(fraction);
  }
  StoredTime out{*date, wall_micros(*date, hour, minute, second, micros), std::nullopt};
  // The offset is recorded but not applied to the reading. "-03:30" gives (3 * 60 + 30) * 60 =
  // 12600, negated. Z fills group 6 alone, so its offset is 0, distinct from the nullopt of a text
  // without one.
  if (m->has(6)) {
    int off_h = number(8), off_m = number(9), off_s = number(10);
    if (off_h > 23 || off_m > 59 || off_s > 59) return std::nullopt;
    long offset = (off_h * 60L + off_m) * 60 + off_s;
    out.utc_offset_seconds = (*m)[7] == "-" ? -offset : offset;
  }
  return out;
}

}  // namespace wallclock
