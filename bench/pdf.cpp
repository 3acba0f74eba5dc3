// Reading a payroll summary of 35 pages and 2,500 rows (each row three text objects on one
// baseline, as the payroll software prints it), beside `pdftotext -raw` (poppler-utils) taking
// the text of the same file, process start included. The reading should stay within 1.5x of it.
// Run from a Release build:
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/release
//   build/release/bench_pdf
#include <benchmark/benchmark.h>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <fstream>
#include <iostream>
#include <memory>

#include <fmt/format.h>

#include "against_reference.h"
#include "importers/folha.h"
#include "support/tiny_pdf.h"

namespace {

constexpr int PAGES = 35;
constexpr int ROWS = 2500;

const std::string& summary() {
  static const std::string bytes = [] {
    const char* first[] = {"JOSÉ", "MARIA", "ANTÔNIO", "LUÍZA", "SEBASTIÃO", "CONCEIÇÃO", "JOÃO", "ÂNGELA"};
    const char* last[] = {"DA SILVA", "DE SOUZA", "ARAÚJO", "GONÇALVES", "DOS SANTOS", "MAGALHÃES", "D'ÁVILA"};
    std::vector<testsupport::PdfPage> pages(PAGES);
    for (auto& page : pages) {
      page.push_back({"EMPRESA EXEMPLO LTDA", "Resumo de Líquidos"});
      page.push_back({"Período:", "01/03/2024", "a", "31/03/2024"});
    }
    std::int64_t total = 0;
    for (int i = 0; i < ROWS; ++i) {
      std::int64_t cents = 100000 + (i * 7919) % 900000;
      total += cents;
      std::string name = std::string(first[i % 8]) + " " + last[i % 7];
      pages[i * PAGES / ROWS].push_back({fmt::format("{:04}", i + 1), name,
                                         fmt::format("{}.{:03},{:02}", cents / 100000, cents / 100 % 1000, cents % 100)});
    }
    pages.back().push_back({"Total por Empresa =>", fmt::format("{},{:02}", total / 100, total % 100)});
    return testsupport::tiny_pdf(pages);
  }();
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
BENCHMARK(BM_parse_pdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same text taken without the document: the share of the line patterns in the reading.
void BM_ler_texto(benchmark::State& state) {
  static const std::string text = [] {
    std::string joined;
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(summary().data(), static_cast<int>(summary().size())));
    for (int i = 0; i < doc->pages(); ++i) {
      std::unique_ptr<poppler::page> page(doc->create_page(i));
      poppler::byte_array utf8 = page->text(poppler::rectf(), poppler::page::text_layout_enum::raw_order_layout).to_utf8();
      if (i > 0) joined += '\n';
      joined.append(utf8.begin(), utf8.end());
    }
    return joined;
  }();
  for (auto _ : state) benchmark::DoNotOptimize(folha::ler_texto(text, PAGES));
}
BENCHMARK(BM_ler_texto)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchref::Times mine = benchref::run_benchmarks(argc, argv, "BM_parse_pdf");
  benchref::Scratch dir("kavu_bench_pdf");
  std::ofstream(dir / "resumo.pdf", std::ios::binary) << summary();
  benchref::Times reference = benchref::median_of_command(
      fmt::format("pdftotext -raw {} {}", (dir / "resumo.pdf").string(), (dir / "resumo.txt").string()), 9);
  std::cout << fmt::format("\n{} pages, {} rows, {} bytes\n", PAGES, ROWS, summary().size());
  if (reference.real == 0) {
    std::cout << "pdftotext not found (Debian package poppler-utils)\n";
    return 0;
  }
  std::cout << fmt::format("parse_pdf      wall {:6.1f} ms   cpu {:6.1f} ms\n", mine.real, mine.cpu);
  std::cout << fmt::format("pdftotext -raw wall {:6.1f} ms   cpu {:6.1f} ms   (process start included)\n", reference.real,
                           reference.cpu);
  std::cout << fmt::format("ratio          wall {:6.2f}      cpu {:6.2f}\n", mine.real / reference.real,
                           mine.cpu / reference.cpu);
  return 0;
}
