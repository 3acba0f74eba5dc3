// The parts of one GET /api/state, timed inside the process, for the Linux build and the Windows
// build under Wine alike (it needs no Google Benchmark, which the Windows build lacks): opening the
// request's read connection, the cache's version check, the month read and computed on a new
// connection (whose page cache is empty, as every request's is) and on a connection kept from the
// round before (its pages already in memory), the JSON text, and the answer from the cache. The
// pages read from the file by a new connection are printed beside, from SQLite's own count.
//
//   build/release/bench_generate_store /tmp/g1000 1000 24
//   build/release/bench_state_parts /tmp/g1000 [2025-06] [ROUNDS]
//   cmake --build build/windows --target bench_state_parts &&
//     scripts/wine-run build/windows/bench_state_parts.exe 'Z:\tmp\g1000' [2025-06] [ROUNDS]
//
// The parts are taken in turn within each round, so that a change in the machine's load falls on
// all of them; run the two builds one after the other, more than once, and compare medians.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "acesso/status.h"
#include "common/utf8_path.h"
#include "payroll/open_month.h"
#include "payroll/payroll.h"
#include "server/served_state.h"
#include "server/state.h"
#include "server/state_cache.h"
#include "store/data_access.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Part {
  std::string name;
  std::function<void()> run;
  std::vector<double> ms;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::size_t read_month(db::Connection& c, const Payroll& book, const std::string& m) {
  const db::ReadTransaction one_version(c);
  payroll::OpenMonth open(book.rubrics, m);
  payroll::read_open_month(open, book, c);
  return open.components.size();
}

// The pages a new connection reads from the file for the month: SQLite's cache misses.
int pages_read(const std::string& m) {
  db::Connection c = server::read_connection();
  const Payroll book(server::DB, server::rubricas(c), server::MUTEX);
  read_month(c, book, m);
  int pages = 0, highest = 0;
  sqlite3_db_status(c.raw().getHandle(), SQLITE_DBSTATUS_CACHE_MISS, &pages, &highest, 0);
  return pages;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "uso: bench_state_parts PASTA_DO_BANCO [AAAA-MM] [RODADAS]\n";
    return 2;
  }
  server::DATA = utf8_path::from(argv[1]);
  server::DB = server::DATA / "kavu.sqlite3";
  const std::string m = argc > 2 ? argv[2] : "2025-06";
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;

  db::Connection kept = server::read_connection();
  const Payroll kept_book(server::DB, server::rubricas(kept), server::MUTEX);
  std::string text;
  std::size_t sink = 0;
  server::write_state(kept, m, text);  // the cache holds the month from here on

  std::vector<Part> parts;
  const auto add = [&](std::string name, std::function<void()> run) {
    parts.push_back(Part{std::move(name), std::move(run), {}});
  };
  add("abrir e fechar a conexão de leitura, senha exigida?", [&] {
                     db::Connection c = server::read_connection();
                     sink += acesso::exige_senha(c);
                   });
  add("versão do banco para o cache", [&] { sink += server::state_cache().version(server::DB).has_value(); });
  add("ler e calcular, conexão nova", [&] {
                     db::Connection c = server::read_connection();
                     const Payroll book(server::DB, server::rubricas(c), server::MUTEX);
                     sink += read_month(c, book, m);
                   });
  add("ler e calcular, conexão mantida", [&] { sink += read_month(kept, kept_book, m); });
  add("ler, calcular e escrever o JSON, conexão mantida", [&] {
                     text.clear();
                     kept_book.write_state(kept, m, text, Json::object());
                     sink += text.size();
                   });
  add("resposta do cache, conexão nova", [&] {
                     db::Connection c = server::read_connection();
                     sink += acesso::exige_senha(c);
                     server::write_state(c, m, text);
                     sink += text.size();
                   });

  for (int round = 0; round < rounds; ++round) {
    for (Part& part : parts) {
      const auto started = Clock::now();
      part.run();
      part.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    }
  }

  std::cout << fmt::format("mês {}: {} bytes de JSON, {} páginas lidas do arquivo por uma conexão nova ({})\n", m,
                           text.size(), pages_read(m), sink ? "ok" : "-");
  for (const Part& part : parts) {
    const auto [low, high] = std::minmax_element(part.ms.begin(), part.ms.end());
    std::cout << fmt::format("  {:<50} mediana {:8.2f} ms  (mín {:.2f}, máx {:.2f})\n", part.name, median(part.ms), *low,
                             *high);
  }
  const double json = median(parts[4].ms) - median(parts[3].ms);
  std::cout << fmt::format("  {:<50} ~{:7.2f} ms  (diferença das medianas)\n", "só o texto JSON", json);
}
