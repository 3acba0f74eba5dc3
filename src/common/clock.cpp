#include "common/clock.h"

#include <mutex>

#include <fmt/format.h>

namespace wallclock {

namespace {
std::mutex source_mutex;
std::function<TimePoint()> source;
}  // namespace

TimePoint now() {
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
  auto secs = floor<seconds>(since);
  Local out;
  out.microseconds = static_cast<long>(duration_cast<microseconds>(since - secs).count());
  std::time_t tt = static_cast<std::time_t>(secs.count());
  localtime_r(&tt, &out.tm);
  out.utc_offset_seconds = out.tm.tm_gmtoff;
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
  tm.tm_isdst = -1;
  std::time_t tt = std::mktime(&tm);
  return std::chrono::system_clock::from_time_t(tt);
}

double epoch_seconds(TimePoint t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

}  // namespace wallclock
