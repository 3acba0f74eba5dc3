// A full disk: the program's file size limit (RLIMIT_FSIZE, with SIGXFSZ ignored, which the
// program inherits) is lowered under what an operation writes, then lifted again.
#include <fmt/format.h>

#include "faults/trials.h"
#include "support/system.h"

namespace faults {

namespace fs = std::filesystem;

Outcome full_disk(const Kind& kind, int repeats, Setup& setup) {
  Outcome out;
  out.what = "full disk: " + kind.name;
  const World world = fresh_world(setup, "disk-" + kind.name);
  Instance kavu(setup.kavu, world.data);
  kind.prepare(kavu);
  const auto db_size = static_cast<std::uint64_t>(fs::file_size(world.db()));
  // From no room at all to nearly the database's size: the limit cuts each write somewhere else.
  const std::vector<std::uint64_t> limits = {0, 512, 4096, 65536, db_size / 4, db_size / 2, db_size - 4096, db_size};
  int n = 0;
  for (const std::uint64_t limit : limits) {
    for (int repeat = 0; repeat < repeats; ++repeat) {
      ++out.runs;
      std::string failures;
      const Tally before = kind.tally(world);
      const std::string dump = world.dump();
      const Operation op = kind.next(kavu, before, n++);
      testsupport::limit_file_size(kavu.pid(), limit);
      Reply reply;
      try {
        reply = kavu.send(op.request);
      } catch (const std::exception& e) {
        failures += std::string("no reply: ") + e.what() + "\n";
      }
      testsupport::limit_file_size(kavu.pid(), testsupport::NO_FILE_SIZE_LIMIT);
      if (!kavu.running()) failures += "the program ended\n";
      if (failures.empty()) {
        const Tally after = kind.tally(world);
        if (reply.status == 200) {
          // Everything it writes fitted under the limit: then it is wholly there.
          if (after != plus(before, op.delta)) failures += "acknowledged but not whole:\n" + difference(plus(before, op.delta), after);
        } else {
          if (reply.error().empty()) failures += fmt::format("a refusal without a message: {} {}\n", reply.status, reply.body);
          // An operation of steps committed one by one keeps those done before the one refused.
          Tally part = before;
          bool steps_done = false;
          for (const Tally& step : op.steps) steps_done = steps_done || (part = plus(part, step)) == after;
          if (after != before && !steps_done)
            failures += "a refused operation changed the counts:\n" + difference(before, after);
          if (after == before && world.dump() != dump) failures += "a refused operation changed the database\n";
        }
        for (const fs::path& p : world.temporaries()) failures += "temporary file left: " + p.string() + "\n";
        // Room again: the program goes on serving and the operation works.
        const Reply state = kavu.get("/api/state");
        if (state.status != 200) failures += fmt::format("no longer serves: {} {}\n", state.status, state.body);
        const Tally now = kind.tally(world);
        const Operation again = kind.next(kavu, now, n++);
        const Reply retry = kavu.send(again.request);
        if (retry.status != 200) failures += fmt::format("fails with room again: {} {}\n", retry.status, retry.body);
        else if (kind.tally(world) != plus(now, again.delta)) failures += "with room again not whole\n";
      }
      if (failures.empty()) {
        ++out.survived;
      } else {
        ++out.lost_or_half;
        if (out.first_failure.empty())
          out.first_failure = fmt::format("{} under a limit of {} bytes ({} {}):\n{}", op.label, limit, reply.status,
                                          reply.body, failures);
        if (!kavu.running()) return out;
      }
    }
  }
  kavu.stop();
  return out;
}

}  // namespace faults
