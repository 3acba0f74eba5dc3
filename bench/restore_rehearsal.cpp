// The rehearsal of a restore on a generated five-year backup (1,000 people, 60 months, the
// older 48 closed): the rows held to the write routes' rules and every read the program serves
// made on the file, as a restore makes them before the file goes live. Beside it, the cold month
// state of the latest month (read, computed and written as the served text), the unit the
// rehearsal repeats for each month. The aim is well under 30 s on two cores:
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVU_TESTS=OFF
//   cmake --build build/release --target bench_restore_rehearsal
//   taskset -c 0,1 build/release/bench_restore_rehearsal
#include <benchmark/benchmark.h>

#include <iostream>

#include "common/clock.h"
#include "generated_db.h"
#include "median_reporter.h"
#include "server/restore_rehearsal.h"
#include "server/served_state.h"
#include "server/state_cache.h"
#include "store/data_access.h"

namespace {

const benchdata::Options OPTIONS = [] {
  benchdata::Options o;
  o.months = 60;
  o.closed = 48;
  return o;
}();

const std::filesystem::path& store(int employees) {
  const auto& path = benchdata::database(employees, OPTIONS);
  server::DB = path;
  server::DATA = path.parent_path();
  return path;
}

void BM_rehearsal(benchmark::State& state) {
  const auto& path = store(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const auto refusal = server::rehearse(path, wallclock::now());
    if (refusal) state.SkipWithError(refusal->frase().c_str());
  }
}

void BM_cold_state(benchmark::State& state) {
  store(static_cast<int>(state.range(0)));
  std::string buffer;
  server::state_cache().limit(0, 0);
  for (auto _ : state) {
    db::Connection reads = server::read_connection();
    server::write_state(reads, OPTIONS.latest, buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
  server::state_cache().limit(server::STATE_CACHE_MONTHS, server::STATE_CACHE_BYTES);
}

BENCHMARK(BM_cold_state)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rehearsal)->Arg(1000)->Unit(benchmark::kSecond);

class Summary : public benchdata::MedianReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [size, times] : times_) {
      if (!times.contains("BM_rehearsal") || !times.contains("BM_cold_state")) continue;
      const double rehearsal = times.at("BM_rehearsal"), cold = times.at("BM_cold_state");
      std::cout << size << " pessoas, " << OPTIONS.months << " meses (" << OPTIONS.closed
                << " fechados): ensaio da restauração " << rehearsal << " s, estado frio de um mês " << cold
                << " ms, razão " << rehearsal * 1000 / cold << "\n";
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Summary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
