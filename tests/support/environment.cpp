// Every test runs in one fixed time zone (UTC-3, no daylight saving), whatever the machine's.
#include <cstdlib>
#include <ctime>

namespace {
struct FixedZone {
  FixedZone() {
    setenv("TZ", "<-03>3", 1);
    tzset();
  }
} fixed_zone;
}  // namespace
