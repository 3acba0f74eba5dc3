// Crashes in the middle of writes: the program is killed while it works, restarted, and its
// data folder checked against what it acknowledged.
#include <atomic>
#include <fmt/format.h>
#include <optional>
#include <thread>

#include "faults/trials.h"
#include "support/system.h"

namespace faults {

namespace fs = std::filesystem;

namespace {

/// What a restarted program and its data folder show that they should not; "" when nothing.
std::string check_restart(const Instance& kavu, const World& world) {
  // Each check adds its own line, so one restart can show several faults. An exception from the
  // request goes to the caller, which reports the restart as failed.
  std::string failures;
  const Reply state = kavu.get("/api/state");
  if (state.status != 200) failures += fmt::format("the restart does not serve: {} {}\n", state.status, state.body);
  for (const fs::path& p : world.temporaries()) failures += "temporary file left after the restart: " + p.string() + "\n";
  const std::string integrity = world.integrity();
  if (integrity != "ok") failures += "integrity_check: " + integrity + "\n";
  return failures;
}

}  // namespace

// Starts from nothing by removing what an earlier run left under the same name; a folder that does
// not exist is no error.
World fresh_world(const Setup& setup, const std::string& name) {
  const fs::path folder = setup.work / name;
  fs::remove_all(folder);
  return World{folder / "dados"};
}

// Runs all trials on one data folder, each going on from the state the last one left. `expected`
// grows with each acknowledged operation. After the kill and restart, the stored counts must equal
// it, or equal it with the interrupted operation applied in whole or up to one of its steps.
Outcome crash_trials(const Kind& kind, int trials, Setup& setup) {
  Outcome out;
  out.what = "crash: " + kind.name;
  const World world = fresh_world(setup, "crash-" + kind.name);
  auto kavu = std::make_unique<Instance>(setup.kavu, world.data);
  kind.prepare(*kavu);
  Tally expected = kind.tally(world);
  // Runs on across the trials, so each call of kind.next gets a number not used before.
  int n = 0;
  std::uniform_int_distribution<int> delay_ms(20, 1500);

  for (int trial = 1; trial <= trials; ++trial) {
    ++out.runs;
    std::vector<std::string> acknowledged;
    std::optional<Operation> in_flight;
    std::string refused;
    std::atomic<bool> killed{false};
    // Copied, so the killer thread never touches `kavu`.
    const pid_t pid = kavu->pid();
    const int delay = delay_ms(setup.random);
    std::jthread killer([&killed, pid, delay] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      testsupport::kill_process(pid);
      killed = true;
    });
    while (true) {
      Operation op;
      try {
        op = kind.next(*kavu, expected, n++);
      } catch (const std::exception&) {
        // The kill came while the next operation was being prepared, so none is in flight. Without
        // a kill, the exception is a real error and goes to the caller.
        if (killed) break;
        throw;
      }
      try {
        const Reply reply = kavu->send(op.request);
        if (reply.status == 200) {
          expected = plus(expected, op.delta);
          acknowledged.push_back(op.label);
        } else if (refused.empty()) {
          // Keeps the first refusal only and goes on working; it leaves `expected` alone but fails
          // the trial.
          refused = fmt::format("{}: {} {}", op.label, reply.status, reply.body);
        }
      } catch (const std::exception&) {
        // No reply came, so the operation may have been applied or not, and the checks below
        // accept both.
        in_flight = op;
        break;
      }
    }
    // The killer must be done before the restart, as it holds the process id taken at the start of
    // the trial.
    killer.join();
    kavu->kill();

    std::string failures;
    // The old instance is gone before a new one opens the same data folder.
    kavu.reset();
    try {
      kavu = std::make_unique<Instance>(setup.kavu, world.data);
      failures = check_restart(*kavu, world);
    } catch (const std::exception& e) {
      failures = std::string("the restart failed: ") + e.what() + "\n";
    }
    Tally found;
    if (kavu) {
      try {
        found = kind.tally(world);
      } catch (const std::exception& e) {
        failures += std::string("the data folder cannot be read: ") + e.what() + "\n";
      }
    }
    // With a count of 10 and an operation in flight of two steps adding one each, 10, 11 and 12
    // are accepted and 13 is not.
    const bool none = found == expected;
    bool all = in_flight && found == plus(expected, in_flight->delta);
    // An operation made of steps that commit one by one may stop between two of them.
    if (in_flight) {
      // Steps add up in order, so a later step found without the earlier one is not accepted on
      // that ground.
      Tally part = expected;
      for (const Tally& step : in_flight->steps) all = all || (part = plus(part, step)) == found;
    }
    if (!none && !all) {
      ++out.lost_or_half;
      failures += "counts after the restart agree neither with the acknowledged operations alone nor with the one "
                  "in flight applied whole:\n" +
                  difference(expected, found);
      if (in_flight) failures += "with the one in flight applied:\n" + difference(plus(expected, in_flight->delta), found);
    }
    if (!refused.empty()) failures += "a refusal no operation should meet: " + refused + "\n";
    if (failures.empty()) {
      ++out.survived;
    } else if (out.first_failure.empty()) {
      out.first_failure = fmt::format("trial {} of {} (kill after {} ms; {} acknowledged{}; in flight: {}):\n{}", trial,
                                      kind.name, delay, acknowledged.size(),
                                      acknowledged.empty() ? "" : ", last " + acknowledged.back(),
                                      in_flight ? in_flight->label : "none", failures);
    }
    // Without a running instance there is nothing to kill next; the remaining trials are not
    // counted in `runs`.
    if (!kavu) break;
    expected = found;  // the in-flight operation's fate is settled now
  }
  if (kavu) kavu->stop();
  return out;
}

}  // namespace faults
