#include <benchmark/benchmark.h>

#include "payroll/validation.h"

// Validators run on every value of every request; they should cost next to nothing.
static void BM_text(benchmark::State& state) {
  Json value = "  Maria \t da   Silva  de  Souza ";
  for (auto _ : state) benchmark::DoNotOptimize(payroll::text(value, "Nome"));
}
BENCHMARK(BM_text);

static void BM_date(benchmark::State& state) {
  Json value = "31/12/2024";
  for (auto _ : state) benchmark::DoNotOptimize(payroll::date(value));
}
BENCHMARK(BM_date);

BENCHMARK_MAIN();
