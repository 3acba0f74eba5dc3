// What a commit waits for while a month state is read. The reads of one month state run in one
// read transaction (rollback journal), so a commit that lands during them waits until they end:
// no document mixes two versions, and this is its price. Measured on the generated store: the
// served state read cold (cache off) on its own; a small write unit of work (one setting and
// one audit row, under the write lock) on its own; and the same write while two other threads
// read the latest month's state without pause. The write's time beside the reads, less its time
// alone, is the wait. Run from a Release build:
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVU_TESTS=OFF
//   cmake --build build/release --target bench_commit_wait && build/release/bench_commit_wait
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "generated_db.h"
#include "server/served_state.h"
#include "server/state_cache.h"
#include "store/data_access.h"

namespace {

const benchdata::Options OPTIONS;

void use_database(int employees) {
  const auto& path = benchdata::database(employees, OPTIONS);
  server::DB = path;
  server::DATA = path.parent_path();
  server::state_cache().limit(0, 0);  // every read computed, as after any commit
}

void read_state(std::string& buffer) {
  db::Connection reads = server::read_connection();
  server::write_state(reads, OPTIONS.latest, buffer);
}

void commit_once(std::int64_t n) {
  server::writing([&](db::Connection& c) {
    server::_set_setting(c, "bench_commit_wait", std::to_string(n));
    server::audit(c, "Medição", "commit beside state reads");
  });
}

using Clock = std::chrono::steady_clock;

/// Runs the commits, each timed by hand; the median and the largest go into the counters.
void time_commits(benchmark::State& state) {
  std::vector<double> ms;
  std::int64_t n = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    commit_once(++n);
    const std::chrono::duration<double> took = Clock::now() - start;
    state.SetIterationTime(took.count());
    ms.push_back(took.count() * 1000);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
  state.counters["max_ms"] = ms.back();
}

void BM_state_read(benchmark::State& state) {
  use_database(static_cast<int>(state.range(0)));
  std::string buffer;
  for (auto _ : state) {
    read_state(buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
}

void BM_commit_alone(benchmark::State& state) {
  use_database(static_cast<int>(state.range(0)));
  time_commits(state);
}

void BM_commit_beside_reads(benchmark::State& state) {
  use_database(static_cast<int>(state.range(0)));
  std::atomic<bool> reading{true};
  std::vector<std::jthread> readers;
  for (int r = 0; r < 2; ++r)
    readers.emplace_back([&] {
      std::string buffer;
      while (reading) read_state(buffer);
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the readers under way
  time_commits(state);
  reading = false;
}

BENCHMARK(BM_state_read)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_commit_alone)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_commit_beside_reads)->Arg(1000)->Arg(5000)->UseManualTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::ConsoleReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
