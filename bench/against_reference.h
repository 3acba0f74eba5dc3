#pragma once
// For benchmarks that set the program's time beside an outside reference program's: running
// the benchmarks while keeping the last time measured, a scratch folder of the process's own,
// and running a command for its output. Header-only, so every benchmark program can include it.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace benchref {

/// Milliseconds per iteration: wall-clock and processor time (on a busy machine the second
/// says more).
struct Times {
  double real = 0, cpu = 0;
};

/// Runs the registered benchmarks with the usual table; returns the times of the one named
/// `name` (zeros when it did not run).
inline Times run_benchmarks(int argc, char** argv, const std::string& name) {
  class Keep : public benchmark::ConsoleReporter {
   public:
    explicit Keep(std::string name) : name_(std::move(name)) {}
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const Run& run : runs)
        if (run.run_type == Run::RT_Iteration && run.run_name.function_name == name_)
          times = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
      ConsoleReporter::ReportRuns(runs);
    }
    Times times;

   private:
    std::string name_;
  } reporter(name);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.times;
}

/// A folder under the temporary folder, removed with its content.
class Scratch {
 public:
  explicit Scratch(const std::string& name)
      : path_(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

/// The median times of `runs` runs of `command` (a shell command line), the processor time
/// being that of the children; zeros when it fails.
inline Times median_of_command(const std::string& command, int runs) {
  std::vector<double> real, cpu;
  auto children_cpu = [] {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
  };
  for (int i = 0; i < runs; ++i) {
    double cpu_before = children_cpu();
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return {};
    real.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    cpu.push_back(children_cpu() - cpu_before);
  }
  std::sort(real.begin(), real.end());
  std::sort(cpu.begin(), cpu.end());
  return {real[real.size() / 2], cpu[cpu.size() / 2]};
}

/// What `command` writes on its standard output (empty when it cannot be started).
inline std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[65536];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  pclose(pipe);
  return out;
}

}  // namespace benchref
