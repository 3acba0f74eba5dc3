// Load on the running program: N keep-alive connections share a fixed number of requests (bounded
// in time) against `kavu` on loopback. Measures GET /api/state on a generated database (1000
// employees unless told otherwise), warm (one month asked again and again: answered from the
// cache) and cold (the requests walk more months than the cache holds, so each is computed),
// beside a static file of the same size served by the same program (its folder holds an
// assets/app.js of that size), at 1, 8 and 32 connections. First, the program's resident memory
// idle and 5 s after a burst of 8 connections x 25 state requests.
//
//   bench_http_load [--kavu PATH] [--data FOLDER | --employees E] [--month YYYY-MM]
//                   [--connections N[,N...]] [--requests M] [--seconds S]
//
// The connection counts (1,8,32 unless --connections says otherwise) are measured one after the
// other against the same running program.
//
// Without --data a database of E employees (1000 unless --employees says otherwise) with 48 months
// of history is generated in a temporary folder (its newest month is measured; the cold runs walk
// all 48).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/sqlite.h"
#include "generated_db.h"
#include "payroll/validation.h"
#include "kavu_program.h"
#include "server/http/timed_stream.h"

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  fs::path kavu;
  fs::path data;
  std::string month;
  std::vector<int> connections = {1, 8, 32};
  int requests = 2000;
  int seconds = 30;
  int employees = 1000;
};

/// Months of history generated: more than the cache keeps plus the most connections, so that no
/// cold request finds the text of another in flight.
constexpr int MONTHS = 48;

struct Result {
  long done = 0;
  long failed = 0;
  double seconds = 0;
  double p50_ms = 0;
  double p99_ms = 0;
  double rps() const { return seconds > 0 ? static_cast<double>(done) / seconds : 0; }
};

/// The program copied into a folder of its own, so that the asset route has a folder to serve
/// from without touching the build folder (the asset itself is written once the state's size is known).
fs::path stage_program(const fs::path& kavu, const fs::path& folder) {
  fs::create_directories(folder / "assets");
  fs::copy_file(kavu, folder / "kavu", fs::copy_options::overwrite_existing);
  std::ofstream(folder / "index.html") << "<!DOCTYPE html><title>KAVU</title>\n";
  return folder / "kavu";
}

/// Connections that share `total` requests of `target`, each on its own thread, until the
/// requests are spent or `limit` passes.
Result load(unsigned short port, const std::function<std::string(long)>& target, int connections, long total,
            std::chrono::seconds limit, std::size_t* body_size = nullptr) {
  std::atomic<long> next{0};
  std::atomic<long> failed{0};
  std::mutex mutex;
  std::vector<double> latencies;
  latencies.reserve(static_cast<std::size_t>(total));
  const auto deadline = Clock::now() + limit;
  const auto begin = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < connections; ++i) {
    threads.emplace_back([&] {
      std::vector<double> mine;
      std::size_t last_size = 0;
      try {
        asio::io_context ioc;
        tcp::socket socket(ioc);
        socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
        socket.set_option(tcp::no_delay(true));
        web::TimedStream stream(socket, std::chrono::seconds(30));
        // Room for large replies: the buffer's free capacity is what each read asks the socket
        // for, and an empty buffer reads 512 bytes at a time.
        beast::flat_buffer buffer;
        buffer.reserve(64 * 1024);
        http::request<http::empty_body> req{http::verb::get, "/", 11};
        req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
        for (long n; (n = next.fetch_add(1)) < total && Clock::now() < deadline;) {
          req.target(target(n));
          auto t0 = Clock::now();
          http::write(stream, req);
          http::response<http::string_body> res;
          http::read(stream, buffer, res);
          auto t1 = Clock::now();
          if (res.result_int() != 200) ++failed;
          last_size = res.body().size();
          mine.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
          if (!res.keep_alive()) break;
        }
      } catch (const std::exception& e) {
        ++failed;
        std::cerr << "conexão falhou: " << e.what() << "\n";
      }
      std::lock_guard lock(mutex);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
      if (body_size && last_size) *body_size = last_size;
    });
  }
  for (auto& t : threads) t.join();
  Result r;
  r.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  r.done = static_cast<long>(latencies.size());
  r.failed = failed.load();
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double q) {
    if (latencies.empty()) return 0.0;
    return latencies[std::min(latencies.size() - 1,
                              static_cast<std::size_t>(q * static_cast<double>(latencies.size())))];
  };
  r.p50_ms = at(0.50);
  r.p99_ms = at(0.99);
  return r;
}

void print(const std::string& name, const Result& r) {
  std::printf("%-42s %8ld req  %9.1f req/s  p50 %8.3f ms  p99 %8.3f ms  falhas %ld\n", name.c_str(), r.done, r.rps(),
              r.p50_ms, r.p99_ms, r.failed);
}

/// A working folder removed with everything in it.
struct Scratch {
  fs::path path;
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

Options parse(int argc, char** argv) {
  Options o;
  o.kavu = fs::canonical("/proc/self/exe").parent_path() / "kavu";
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--kavu")
      o.kavu = v;
    else if (k == "--data")
      o.data = v;
    else if (k == "--month")
      o.month = v;
    else if (k == "--connections") {
      o.connections.clear();
      std::stringstream list(v);
      for (std::string n; std::getline(list, n, ',');) o.connections.push_back(std::stoi(n));
    } else if (k == "--requests")
      o.requests = std::stoi(v);
    else if (k == "--seconds")
      o.seconds = std::stoi(v);
    else if (k == "--employees")
      o.employees = std::stoi(v);
    else
      throw std::runtime_error("opção desconhecida: " + k);
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options o = parse(argc, argv);
    Scratch scratch{fs::temp_directory_path() / ("kavu-http-load-" + std::to_string(getpid()))};
    const fs::path& work = scratch.path;
    fs::create_directories(work);
    if (o.data.empty()) {
      o.data = work / "dados";
      fs::create_directories(o.data);
      benchdata::Options generated;
      generated.months = MONTHS;
      generated.employees = o.employees;
      benchdata::generate(o.data / "kavu.sqlite3", generated);
      o.month = generated.latest;
    }
    if (o.month.empty()) {
      db::Connection c(o.data / "kavu.sqlite3", std::chrono::seconds(5));
      o.month = c.text_value("SELECT value FROM settings WHERE key='current_month'").value_or("");
    }
    auto program = stage_program(o.kavu, work / "programa");
    kavuprog::Running kavu{kavuprog::start(program, o.data, work / "console.log")};
    unsigned short port = kavuprog::wait_for_port(work / "console.log", kavu.pid);
    const auto limit = std::chrono::seconds(o.seconds);
    const std::string state = "/api/state?month=" + o.month;
    auto warm = [&](long) { return state; };
    auto cold = [&](long n) { return "/api/state?month=" + payroll::next_month(o.month, -(n % MONTHS)); };
    auto file = [](long) { return std::string("/assets/app.js"); };

    // Memory: idle, then 5 s after a burst.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long idle = kavuprog::resident_kb(kavu.pid);
    std::size_t state_bytes = 0;
    load(port, warm, 8, 8 * 25L, limit, &state_bytes);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const long after = kavuprog::resident_kb(kavu.pid);
    load(port, cold, 8, 8 * 25L, limit);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const long after_cold = kavuprog::resident_kb(kavu.pid);
    std::printf("memória residente: ociosa %ld kB; 5 s após 8 x 25 do mesmo mês %ld kB (%.2fx); "
                "5 s após 8 x 25 de meses diferentes %ld kB (%.2fx)\n",
                idle, after, static_cast<double>(after) / static_cast<double>(idle), after_cold,
                static_cast<double>(after_cold) / static_cast<double>(idle));

    std::ofstream(program.parent_path() / "assets" / "app.js") << std::string(state_bytes, 'a');
    std::printf("kavu na porta %u, até %d requisições ou %d s por medida, mês %s (%zu bytes)\n", port, o.requests,
                o.seconds, o.month.c_str(), state_bytes);
    bool failed = false;
    for (int connections : o.connections) {
      load(port, warm, connections, connections * 5L, limit);  // warm-up
      Result w = load(port, warm, connections, o.requests, limit);
      Result c = load(port, cold, connections, o.requests / 4, limit);
      Result f = load(port, file, connections, o.requests, limit);
      std::printf("\n%d conexões\n", connections);
      print("GET /api/state (quente)", w);
      print("GET /api/state (frio, meses em rodízio)", c);
      print("GET /assets/app.js (mesmo tamanho)", f);
      std::printf("estado quente / arquivo (req/s): %.2f\n", f.rps() > 0 ? w.rps() / f.rps() : 0.0);
      failed = failed || w.failed || c.failed || f.failed;
    }
    return failed ? 1 : 0;
  } catch (const std::exception& e) {
    std::cerr << "bench_http_load: " << e.what() << "\n";
    return 1;
  }
}
