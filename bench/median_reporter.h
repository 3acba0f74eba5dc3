#pragma once
// The console table of a benchmark program, keeping each run's time by size and benchmark for a
// summary printed after it: the median when runs are repeated, otherwise the single run.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace benchdata {

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      std::string name = run.run_name.str();
      auto slash = name.find('/');
      times_[name.substr(slash + 1)][name.substr(0, slash)] = run.GetAdjustedRealTime();
      counters_[name.substr(slash + 1)][name.substr(0, slash)] = run.counters;
    }
    ConsoleReporter::ReportRuns(runs);
  }

 protected:
  /// The size argument as written → the benchmark's name → its time in the benchmark's unit.
  std::map<std::string, std::map<std::string, double>> times_;
  /// The same runs' counters.
  std::map<std::string, std::map<std::string, benchmark::UserCounters>> counters_;
};

}  // namespace benchdata
