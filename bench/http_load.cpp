// Load on the running program: N keep-alive connections share a fixed number of requests (bounded
// in time) against `kavu` on loopback. Measures GET /api/state on a database of 1000 employees and
// a small asset file, the floor of the server layer, and prints both and their ratio.
//
//   bench_http_load [--kavu PATH] [--data FOLDER] [--month YYYY-MM] [--connections N[,N...]]
//                   [--requests M] [--seconds S]
//
// Several connection counts (--connections 1,8,32) are measured one after the other against
// the same running program.
//
// Without --data the 1000-employee database of the month-state benchmark is generated in a
// temporary folder (its newest month is measured).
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
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/sqlite.h"
#include "generated_db.h"
#include "server/http/timed_stream.h"

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

struct Options {
  fs::path kavu;
  fs::path data;
  std::string month;
  std::vector<int> connections = {8};
  int requests = 4000;
  int seconds = 60;
};

struct Result {
  long done = 0;
  long failed = 0;
  double seconds = 0;
  double p50_ms = 0;
  double p99_ms = 0;
  double rps() const { return seconds > 0 ? static_cast<double>(done) / seconds : 0; }
};

/// The program copied into a folder of its own with a small asset beside it, so that the asset
/// route has a file to serve without touching the build folder.
fs::path stage_program(const fs::path& kavu, const fs::path& folder) {
  fs::create_directories(folder / "assets");
  fs::copy_file(kavu, folder / "kavu", fs::copy_options::overwrite_existing);
  std::ofstream(folder / "assets" / "app.css") << std::string(2048, 'a') << "\n";
  std::ofstream(folder / "index.html") << "<!DOCTYPE html><title>KAVU</title>\n";
  return folder / "kavu";
}

/// Starts the program with its console written to `log`; its pid.
pid_t start(const fs::path& program, const fs::path& data, const fs::path& log) {
  std::vector<std::string> entries;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (entry.rfind("KAVU_", 0) != 0) entries.push_back(entry);
  }
  entries.push_back("KAVU_DADOS=" + data.string());
  entries.push_back("KAVU_NO_BROWSER=1");
  std::vector<char*> envp;
  for (auto& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("não foi possível iniciar " + path);
  return pid;
}

/// The port from the banner's address line, once the program has printed it.
unsigned short wait_for_port(const fs::path& log, pid_t pid) {
  const std::string site = " SITE: http://127.0.0.1:";
  const auto until = Clock::now() + std::chrono::seconds(120);
  while (Clock::now() < until) {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    auto at = s.find(site);
    if (at != std::string::npos && s.find("/\n", at) != std::string::npos) {
      return static_cast<unsigned short>(std::stoi(s.substr(at + site.size())));
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) throw std::runtime_error("o programa terminou:\n" + s);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("o programa não mostrou o endereço");
}

/// Connections that share `total` requests of `target`, each on its own thread, until the
/// requests are spent or `limit` passes.
Result load(unsigned short port, const std::string& target, int connections, long total, std::chrono::seconds limit) {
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
        http::request<http::empty_body> req{http::verb::get, target, 11};
        req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
        while (next.fetch_add(1) < total && Clock::now() < deadline) {
          auto t0 = Clock::now();
          http::write(stream, req);
          http::response<http::string_body> res;
          http::read(stream, buffer, res);
          auto t1 = Clock::now();
          if (res.result_int() != 200) ++failed;
          mine.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
          if (!res.keep_alive()) break;
        }
      } catch (const std::exception& e) {
        ++failed;
        std::cerr << "conexão falhou: " << e.what() << "\n";
      }
      std::lock_guard lock(mutex);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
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
  std::printf("%-34s %8ld req  %9.1f req/s  p50 %8.3f ms  p99 %8.3f ms  falhas %ld\n", name.c_str(), r.done, r.rps(),
              r.p50_ms, r.p99_ms, r.failed);
}

/// The started program, ended with Ctrl+C (and waited for) however the measurement ends.
struct Running {
  pid_t pid;
  ~Running() {
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
  }
};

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
    }
    else if (k == "--requests")
      o.requests = std::stoi(v);
    else if (k == "--seconds")
      o.seconds = std::stoi(v);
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
      benchdata::generate(o.data / "kavu.sqlite3", generated);
      o.month = generated.latest;
    }
    if (o.month.empty()) {
      db::Connection c(o.data / "kavu.sqlite3", std::chrono::seconds(5));
      o.month = c.text_value("SELECT value FROM settings WHERE key='current_month'").value_or("");
    }
    auto program = stage_program(o.kavu, work / "programa");
    Running kavu{start(program, o.data, work / "console.log")};
    unsigned short port = wait_for_port(work / "console.log", kavu.pid);
    const std::string state = "/api/state?month=" + o.month;
    const auto limit = std::chrono::seconds(o.seconds);
    bool failed = false;
    for (int connections : o.connections) {
      load(port, state, connections, connections * 5L, limit);  // warm-up
      load(port, "/assets/app.css", connections, connections * 5L, limit);
      std::printf("kavu na porta %u, %d conexões, até %d requisições ou %d s por medida, mês %s\n", port,
                  connections, o.requests, o.seconds, o.month.c_str());
      Result s = load(port, state, connections, o.requests, limit);
      print("GET " + state, s);
      Result a = load(port, "/assets/app.css", connections, o.requests * 10L, limit);
      print("GET /assets/app.css (2 KB)", a);
      std::printf("razão (asset / estado, req/s): %.1f\n", s.rps() > 0 ? a.rps() / s.rps() : 0.0);
      failed = failed || s.failed != 0 || a.failed != 0;
    }
    return failed ? 1 : 0;
  } catch (const std::exception& e) {
    std::cerr << "bench_http_load: " << e.what() << "\n";
    return 1;
  }
}
