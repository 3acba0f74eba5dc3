// The payroll PDF read by the program beside `pdftotext -layout` (poppler-utils) taking the text
// of the same file, side by side in one run:
//  - in this process, with Google Benchmark: parse_pdf of 35 pages and 2,500 rows (each row three
//    text objects on one baseline, as the payroll software prints it), of 2,000 rows over 28
//    pages, the same reading without the reading program, and the line patterns alone;
//  - over HTTP against the built `kavu` started as a person starts it: the preview of a summary
//    of 35 pages and 1,380 rows and of one of a single page, each beside `pdftotext -layout` on
//    the same file (process start included), on a quiet machine and with every core kept busy
//    (the aim: within 1.0x quiet, 1.5x loaded);
//  - 16 uploads at once of a file that the PDF library would expand to gigabytes: the largest
//    total resident memory of the reading programs meanwhile, how each upload ended, and the
//    time of an honest preview sent while they run.
// Run from a Release build:
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVU_BENCH=ON
//   cmake --build build/release && build/release/bench_pdf
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <tuple>

#include <fmt/format.h>

#include "against_reference.h"
#include "common/errors.h"
#include "importers/folha.h"
#include "importers/folha_pdf.h"
#include "kavu_program.h"
#include "server/paths.h"
#include "support/tiny_pdf.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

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

// ---- Over HTTP ----------------------------------------------------------------------------------

struct Reply {
  int status = 0;
  std::string body;
  double ms = 0;
};

// One request on a connection of its own, as the page sends an upload.
Reply send(unsigned short port, http::verb verb, const std::string& target, const std::string& body,
           const std::string& key = "") {
  asio::io_context ioc;
  tcp::socket socket(ioc);
  auto t0 = Clock::now();
  socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
  http::request<http::string_body> req{verb, target, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  if (!key.empty()) req.set("X-Local-Key", key);
  req.set(http::field::content_type, "application/pdf");
  req.body() = body;
  req.prepare_payload();
  http::write(socket, req);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(socket, buffer, res);
  Reply r{static_cast<int>(res.result_int()), res.body(), std::chrono::duration<double, std::milli>(Clock::now() - t0).count()};
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double command_ms(const std::string& command) {
  auto t0 = Clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Every core kept busy while it lives: the machine as a busy office computer is.
class Load {
 public:
  Load() {
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
      threads_.emplace_back([this] {
        volatile std::uint64_t x = 0;
        while (!stop_) x = x + 1;
      });
  }
  ~Load() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// The kB resident in every process whose parent is `parent` (the reading programs of kavu).
long children_resident_kb(pid_t parent) {
  long total = 0;
  const std::string self = std::to_string(parent);
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    std::string state, ppid;
    fields >> state >> ppid;
    if (ppid == self) total += kavuprog::resident_kb(static_cast<pid_t>(std::stol(pid)));
  }
  return total;
}

struct Side {
  double kavu = 0, pdftotext = 0;
};

// The preview of `file` beside pdftotext -layout of the same file, alternated, medians of `runs`.
Side side_by_side(unsigned short port, const std::string& key, const std::filesystem::path& file,
                  const std::string& bytes, int runs) {
  std::vector<double> mine, theirs;
  const std::string command = fmt::format("pdftotext -layout '{}' /dev/null", file.string());
  for (int i = -2; i < runs; ++i) {
    Reply r = send(port, http::verb::post, "/api/pdf/preview?month=2024-03", bytes, key);
    if (r.status != 200) throw std::runtime_error("prévia recusada: " + r.body);
    double reference = command_ms(command);
    if (i >= 0) {
      mine.push_back(r.ms);
      theirs.push_back(reference);
    }
  }
  return {median(mine), median(theirs)};
}

void over_http() {
  benchref::Scratch dir("kavu_bench_pdf_http");
  const std::filesystem::path data = dir / "dados";
  std::filesystem::create_directories(data);
  const std::string big = make_summary(1380, 35), small = make_summary(40, 1);
  std::ofstream(dir / "grande.pdf", std::ios::binary) << big;
  std::ofstream(dir / "pequeno.pdf", std::ios::binary) << small;
  if (command_ms("pdftotext -v >/dev/null 2>&1") < 0) {
    std::cout << "pdftotext not found (Debian package poppler-utils)\n";
    return;
  }

  kavuprog::Running kavu{kavuprog::start(server::program_folder() / "kavu", data, dir / "console.log")};
  const unsigned short port = kavuprog::wait_for_port(dir / "console.log", kavu.pid);
  const std::string boot = send(port, http::verb::get, "/api/bootstrap", "").body;
  const std::string key = Json::parse(boot)["token"].get<std::string>();
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the reading programs made ready

  std::cout << fmt::format("\nPreview over HTTP beside pdftotext -layout, medians of 11, {} cores\n",
                           std::thread::hardware_concurrency());
  std::cout << fmt::format("{:<34} {:>10} {:>14} {:>7}\n", "", "kavu ms", "pdftotext ms", "ratio");
  for (bool loaded : {false, true}) {
    std::optional<Load> load;
    if (loaded) load.emplace();
    for (const auto& [label, file, bytes] :
         {std::tuple{"35 pages, 1,380 rows", dir / "grande.pdf", &big}, std::tuple{"1 page, 40 rows", dir / "pequeno.pdf", &small}}) {
      Side s = side_by_side(port, key, file, *bytes, 11);
      std::cout << fmt::format("{:<34} {:>10.1f} {:>14.1f} {:>7.2f}\n",
                               fmt::format("{}, {}", label, loaded ? "loaded" : "quiet"), s.kavu, s.pdftotext,
                               s.kavu / s.pdftotext);
    }
  }

  // 16 hostile uploads at once, an honest preview among them.
  const std::string bomb = testsupport::expanding_pdf(50u << 20);
  std::atomic<bool> done{false};
  long peak = 0;
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak, children_resident_kb(kavu.pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  auto start = Clock::now();
  std::vector<std::future<Reply>> bombs;
  for (int i = 0; i < 16; ++i)
    bombs.push_back(std::async(std::launch::async, [&] {
      return send(port, http::verb::post, "/api/pdf/preview?month=2024-03", bomb, key);
    }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Reply honest = send(port, http::verb::post, "/api/pdf/preview?month=2024-03", big, key);
  std::map<std::string, int> endings;
  for (auto& b : bombs) {
    Reply r = b.get();
    std::string error = r.body;
    try {
      error = Json::parse(r.body).value("error", r.body);
    } catch (const std::exception&) {
    }
    ++endings[fmt::format("{} {}", r.status, error)];
  }
  double all = std::chrono::duration<double>(Clock::now() - start).count();
  done = true;
  sampler.join();
  std::cout << fmt::format("\n16 uploads at once of a {} KB file that expands to gigabytes: all ended in {:.1f} s\n",
                           bomb.size() / 1024, all);
  for (const auto& [ending, count] : endings) std::cout << fmt::format("  {} x {}\n", count, ending);
  std::cout << fmt::format("  largest total resident memory of the reading programs: {} MiB\n", peak / 1024);
  std::cout << fmt::format("  honest preview (35 pages, 1,380 rows) sent 0.1 s after them: status {} in {:.0f} ms\n",
                           honest.status, honest.ms);
}

long own_peak_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// A hostile file refused in this process's reading: its time, what the refusal said, the peak
// resident memory of the reading program.
void refuse(const std::string& label, const std::string& bytes) {
  std::atomic<bool> done{false};
  long child = 0;
  std::thread sampler([&] {
    while (!done) {
      child = std::max(child, children_resident_kb(::getpid()));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  auto start = Clock::now();
  std::string message = "(read, not refused)";
  try {
    folha::parse_pdf(bytes);
  } catch (const std::exception& e) {
    message = e.what();
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  done = true;
  sampler.join();
  std::cout << fmt::format("{}: {} bytes, refused in {:.2f} s\n  {}\n  peak resident: this process {} MiB, reading "
                           "programs {} MiB\n",
                           label, bytes.size(), seconds, message, own_peak_kib() / 1024, child / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  folha::usar_leitor({folha::localizar_leitor(server::program_folder())});
  benchref::run_benchmarks(argc, argv, "BM_parse_pdf");
  std::cout << "\n";
  refuse("text drawing expanding to 50 MB", testsupport::expanding_pdf(50u << 20));
  refuse("3 million graphics-state saves", testsupport::graphics_state_pdf(3000000));
  try {
    over_http();
  } catch (const std::exception& e) {
    std::cerr << "bench_pdf: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
