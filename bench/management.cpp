// The management routes and the employee sheet on generated stores of two years, the older half
// closed, each as a ratio to the cold month state of the same store (the latest month read,
// computed and written as the served text, with the cache off). A route's time is the block's
// reply and its JSON text, as a request pays them, once the program has seen its months: each
// route is asked once before it is timed, as a running program would have been asked, and that
// first request's time, with nothing kept from earlier requests, is shown apart ("first"). The
// cold month state is timed again before every timed request and out of its time ("cold"), and
// each ratio is to that: on a machine whose load drifts, the two are measured alike. Run from a
// Release build:
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVU_TESTS=OFF
//   cmake --build build/release && build/release/bench_management --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <map>
#include <vector>

#include "common/clock.h"
#include "common/json_text.h"
#include "generated_db.h"
#include "median_reporter.h"
#include "server/closed_months.h"
#include "server/http/get_views.h"
#include "server/served_state.h"
#include "server/state_cache.h"
#include "store/data_access.h"

namespace {

const benchdata::Options OPTIONS = [] {
  benchdata::Options o;
  o.closed = 12;
  return o;
}();

/// The newest closed month: its panel compares two closed months.
const std::string CLOSED_MONTH = payroll::next_month(OPTIONS.latest, OPTIONS.closed - OPTIONS.months);

/// An employee with plans, advances and vacations.
constexpr const char* SHEET_EMPLOYEE = "2";

struct Route {
  const char* name;
  std::string path;
  web::Query query;
};

const std::vector<Route> ROUTES = {
    {"sheet", "/api/funcionario/ficha", {{"month", {OPTIONS.latest}}, {"employee_id", {SHEET_EMPLOYEE}}}},
    {"evolution24", "/api/gestao/evolucao", {{"month", {OPTIONS.latest}}, {"n", {"24"}}}},
    {"panel_open", "/api/gestao/painel", {{"month", {OPTIONS.latest}}}},
    {"panel_closed", "/api/gestao/painel", {{"month", {CLOSED_MONTH}}}},
    {"periods", "/api/gestao/periodos", {{"month", {OPTIONS.latest}}}},
    {"calendar", "/api/gestao/calendario", {{"month", {OPTIONS.latest}}}},
    {"reminders", "/api/gestao/lembretes", {{"month", {OPTIONS.latest}}}},
};

// The program's globals aimed at the generated database of `employees`.
void use_database(int employees) {
  const auto& path = benchdata::database(employees, OPTIONS);
  server::DB = path;
  server::DATA = path.parent_path();
}

// The reference: the latest (open) month's served text, read and computed on every call.
void cold_state(std::string& buffer) {
  server::state_cache().limit(0, 0);
  db::Connection reads = server::read_connection();
  server::write_state(reads, OPTIONS.latest, buffer);
  server::state_cache().limit(server::STATE_CACHE_MONTHS, server::STATE_CACHE_BYTES);
}

void BM_cold_state(benchmark::State& state) {
  use_database(static_cast<int>(state.range(0)));
  std::string buffer;
  for (auto _ : state) {
    cold_state(buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
}

std::string reply(const Route& route) { return json_text::dumps(web::management_view(route.path, route.query)); }

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_route(benchmark::State& state, const Route& route) {
  use_database(static_cast<int>(state.range(0)));
  server::closed_months().forget();
  auto start = std::chrono::steady_clock::now();
  std::size_t bytes = reply(route).size();
  state.counters["first"] = ms_since(start);
  std::string buffer;
  double cold = 0;
  for (auto _ : state) {
    state.PauseTiming();
    start = std::chrono::steady_clock::now();
    cold_state(buffer);
    cold += ms_since(start);
    state.ResumeTiming();
    const std::string text = reply(route);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["cold"] = cold / static_cast<double>(state.iterations());
}

// Prints, after the usual table, each route's time per size beside the cold month state's.
class RatioReporter : public benchdata::MedianReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [n, t] : times_) {
      auto reference = t.find("BM_cold_state");
      if (reference == t.end()) continue;
      std::cout << fmt::format("\n{} employees: cold month state {:.2f} ms\n", n, reference->second);
      std::cout << "route            time(ms)   cold(ms)   /cold   first(ms)   /cold\n";
      for (const Route& route : ROUTES) {
        const std::string name = std::string("BM_") + route.name;
        auto it = t.find(name);
        if (it == t.end()) continue;
        auto counter = [&](const char* key) {
          const auto& counters = counters_[n][name];
          auto found = counters.find(key);
          return found == counters.end() ? 0.0 : found->second.value;
        };
        const double cold = counter("cold"), first = counter("first");
        std::cout << fmt::format("{:<15} {:>9.2f}  {:>9.2f}  {:>6.2f}  {:>10.2f}  {:>6.2f}\n", route.name, it->second,
                                 cold, it->second / cold, first, first / cold);
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Today fixed within the latest month, so that every run judges the same dates.
  wallclock::Fixed today(wallclock::from_local(2025, 6, 20, 12));
  for (int n : {100, 1000, 5000}) {
    benchmark::RegisterBenchmark("BM_cold_state", BM_cold_state)->Arg(n)->Unit(benchmark::kMillisecond);
    for (const Route& route : ROUTES)
      benchmark::RegisterBenchmark((std::string("BM_") + route.name).c_str(), BM_route, route)
          ->Arg(n)
          ->Unit(benchmark::kMillisecond);
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
