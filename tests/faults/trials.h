#pragma once
// The measurements: crashes in the middle of writes, a full disk, concurrent writers, month
// states read while a writer commits.
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "faults/kinds.h"

namespace faults {

struct Outcome {
  std::string what;         // the kind, or the measurement
  int runs = 0;             // trials (or, for writers, acknowledged writes)
  int survived = 0;         // trials whose every check held
  int lost_or_half = 0;     // acknowledged operations missing, or operations half applied
  std::string first_failure;
};

struct Setup {
  std::filesystem::path kavu;  // the program under trial
  std::filesystem::path work;  // a folder of the trials' own (data folders go under it)
  std::mt19937 random;
};

/// A data folder of its own under the work folder, emptied (the program creates it).
World fresh_world(const Setup& setup, const std::string& name);

/// `trials` times: drive operations of `kind` in a loop, SIGKILL the program at a random
/// moment, restart it and check the data folder.
Outcome crash_trials(const Kind& kind, int trials, Setup& setup);

/// Operations of `kind` with the program's file size limit lowered under what they write,
/// `repeats` times at each of eight limits: each fails with a clear refusal and changes
/// nothing (or, when all it writes fits, applies whole), and works once the limit is lifted.
Outcome full_disk(const Kind& kind, int repeats, Setup& setup);

/// 8 clients writing and reading at once for `seconds`.
Outcome concurrent_writers(int clients, int seconds, Setup& setup);

/// `readers` clients reading one month's state while one writer commits for `seconds`: every
/// state served equals the state computed afresh at one version of the database.
Outcome month_state_reads(int readers, int seconds, Setup& setup);

}  // namespace faults
