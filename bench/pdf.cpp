// Reading a payroll summary of 35 pages and 2,500 rows (each row three text objects on one
// baseline, as the payroll software prints it), beside `pdftotext -raw` (poppler-utils) taking
// the text of the same file, process start included. The reading, which opens the document in
// the reading program kavu_pdf, should stay within 1.5x of it. Also: the preview's reading of
// 2,000 rows, the same reading in this process (the reading program's own cost is the
// difference), and the refusal of hostile files that expand to gigabytes in the PDF library:
// its time and the peak resident memory of this process and of the reading program.
// Run from a Release build:
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/release
//   build/release/bench_pdf
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "against_reference.h"
#include "common/errors.h"
#include "importers/folha.h"
#include "importers/folha_pdf.h"
#include "server/paths.h"
#include "support/tiny_pdf.h"

namespace {

constexpr int PAGES = 35;
constexpr int ROWS = 2500;

// A summary of `rows` rows over `page_count` pages, as the payroll software prints it.
std::string make_summary(int rows, int page_count) {
  const char* first[] = {"JOSÉ", "MARIA", "ANTÔNIO", "LUÍZA", "SEBASTIÃO", "CONCEIÇÃO", "JOÃO", "ÂNGELA"};
  const char* last[] = {"DA SILVA", "DE SOUZA", "ARAÚJO", "GONÇALVES", "DOS SANTOS", "MAGALHÃES", "D'ÁVILA"};
  std::vector<testsupport::PdfPage> pages(static_cast<std::size_t>(page_count));
  for (auto& page : pages) {
    page.push_back({"EMPRESA EXEMPLO LTDA", "Resumo de Líquidos"});
    page.push_back({"Período:", "01/03/2024", "a", "31/03/2024"});
  }
  std::int64_t total = 0;
  for (int i = 0; i < rows; ++i) {
    std::int64_t cents = 100000 + (i * 7919) % 900000;
    total += cents;
    std::string name = std::string(first[i % 8]) + " " + last[i % 7];
    pages[static_cast<std::size_t>(i * page_count / rows)].push_back(
        {fmt::format("{:04}", i + 1), name,
         fmt::format("{}.{:03},{:02}", cents / 100000, cents / 100 % 1000, cents % 100)});
  }
  pages.back().push_back({"Total por Empresa =>", fmt::format("{},{:02}", total / 100, total % 100)});
  return testsupport::tiny_pdf(pages);
}

const std::string& summary() {
  static const std::string bytes = make_summary(ROWS, PAGES);
  return bytes;
}

// The size the preview is measured at: 2,000 rows over 28 pages.
const std::string& summary_2000() {
  static const std::string bytes = make_summary(2000, 28);
  return bytes;
}

void BM_parse_pdf(benchmark::State& state) {
  std::size_t rows = 0;
  for (auto _ : state) {
    Json info = folha::parse_pdf(summary());
    rows = info["rows"].size();
    benchmark::DoNotOptimize(info);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_parse_pdf)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_parse_pdf_2000(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(folha::parse_pdf(summary_2000()));
}
BENCHMARK(BM_parse_pdf_2000)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same reading without the reading program.
void BM_ler_pdf_no_processo_2000(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(folha::ler_pdf_no_processo(summary_2000()));
}
BENCHMARK(BM_ler_pdf_no_processo_2000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same text taken without the document: the share of the line patterns in the reading.
void BM_ler_texto(benchmark::State& state) {
  static const std::string text = folha::extrair(summary()).texto;
  for (auto _ : state) benchmark::DoNotOptimize(folha::ler_texto(text, PAGES));
}
BENCHMARK(BM_ler_texto)->Unit(benchmark::kMillisecond);

long own_peak_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The kernel's peak resident size (VmHWM) of `pid`'s memory since its last exec, 0 once gone. (A
// child's ru_maxrss would count this process's memory, which it shared until its exec.)
long hwm_kib(const std::string& pid) {
  std::ifstream status("/proc/" + pid + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// The largest peak of this process's children while `work` runs, sampled every few ms.
long children_peak_kib(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  long peak = 0;
  const std::string self = std::to_string(::getpid());
  std::thread sampler([&] {
    while (!done) {
      for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 2));
        std::string state, parent;
        fields >> state >> parent;
        if (parent == self) peak = std::max(peak, hwm_kib(pid));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  work();
  done = true;
  sampler.join();
  return peak;
}

// A hostile file refused: how long it took, what the refusal said, the peak resident memory of
// this process (before the reading: what making the file took) and of the reading program.
void refuse(const std::string& label, const std::string& bytes) {
  long before = own_peak_kib();
  auto start = std::chrono::steady_clock::now();
  std::string message = "(read, not refused)";
  long child = children_peak_kib([&] {
    try {
      folha::parse_pdf(bytes);
    } catch (const ValidationError& e) {
      message = e.what();
    }
  });
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << fmt::format("{}: {} bytes, refused in {:.2f} s\n  {}\n  peak resident: this process {} MiB (before "
                           "the reading {} MiB), reading program {} MiB\n",
                           label, bytes.size(), seconds, message, own_peak_kib() / 1024, before / 1024, child / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  folha::usar_leitor({folha::localizar_leitor(server::program_folder())});
  benchref::Times mine = benchref::run_benchmarks(argc, argv, "BM_parse_pdf");

  std::cout << "\n";
  refuse("text drawing expanding to 50 MB", testsupport::expanding_pdf(50u << 20));
  refuse("3 million graphics-state saves", testsupport::graphics_state_pdf(3000000));

  benchref::Scratch dir("kavu_bench_pdf");
  std::ofstream(dir / "resumo.pdf", std::ios::binary) << summary();
  benchref::Times reference = benchref::median_of_command(
      fmt::format("pdftotext -raw {} {}", (dir / "resumo.pdf").string(), (dir / "resumo.txt").string()), 9);
  std::cout << fmt::format("\n{} pages, {} rows, {} bytes\n", PAGES, ROWS, summary().size());
  if (reference.real == 0) {
    std::cout << "pdftotext not found (Debian package poppler-utils)\n";
    return 0;
  }
  std::cout << fmt::format("parse_pdf      wall {:6.1f} ms\n", mine.real);
  std::cout << fmt::format("pdftotext -raw wall {:6.1f} ms   (process start included)\n", reference.real);
  std::cout << fmt::format("ratio          wall {:6.2f}\n", mine.real / reference.real);
  return 0;
}
