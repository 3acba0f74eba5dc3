// The month state of the latest month against its floor: the rows the month needs read with the
// plainest SELECTs through SQLite's C interface (no join, no sort, nothing built), on a
// connection opened like the program's. Beside it the served text, cold (cache off: read,
// computed and written into a reused buffer) and warm (answered from the cache), and the time to
// copy that many bytes. Run from a Release build:
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVU_TESTS=OFF
//   cmake --build build/release && build/release/bench_month_state --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <iostream>
#include <map>
#include <set>

#include "generated_db.h"
#include "median_reporter.h"
#include "payroll/payroll.h"
#include "payroll/validation.h"
#include "server/served_state.h"
#include "server/state_cache.h"
#include "store/data_access.h"
#include "store/rubricas_padrao.h"

namespace {

// The oldest month closed, so that a closed month's reads are measured beside the open one's.
const benchdata::Options OPTIONS = [] {
  benchdata::Options o;
  o.closed = 1;
  return o;
}();
const std::string CLOSED = payroll::next_month(OPTIONS.latest, 1 - OPTIONS.months);

// One statement stepped to its end, every column of every row touched.
class Plain {
 public:
  Plain(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
  }
  ~Plain() { sqlite3_finalize(stmt_); }
  Plain(const Plain&) = delete;
  Plain& operator=(const Plain&) = delete;

  Plain& bind(int i, const std::string& text) {
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Plain& bind(int i, std::int64_t v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  // Calls `row(stmt)` on each row after touching it; resets for another run.
  template <class Fn>
  std::int64_t run(Fn&& row) {
    std::int64_t sink = 0;
    const int n = sqlite3_column_count(stmt_);
    while (sqlite3_step(stmt_) == SQLITE_ROW) {
      for (int i = 0; i < n; ++i) {
        if (sqlite3_column_type(stmt_, i) == SQLITE_TEXT) {
          const unsigned char* t = sqlite3_column_text(stmt_, i);
          sink += sqlite3_column_bytes(stmt_, i) + t[0];
        } else {
          sink += sqlite3_column_int64(stmt_, i);
        }
      }
      row(stmt_);
    }
    sqlite3_reset(stmt_);
    return sink;
  }
  std::int64_t run() {
    return run([](sqlite3_stmt*) {});
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

std::string text_of(sqlite3_stmt* s, int i) {
  const unsigned char* t = sqlite3_column_text(s, i);
  return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : "";
}

// The rows an open month needs, read as plainly as SQLite allows.
std::int64_t floor_read(const std::filesystem::path& path, const std::string& m) {
  db::Connection c(path, std::chrono::seconds(20));  // opened as the program opens its connections
  sqlite3* h = c.raw().getHandle();
  auto [start, end] = payroll::boundaries(m);
  std::int64_t sink = Plain(h, "SELECT snapshot,closed_at FROM month_closures WHERE competence=?").bind(1, m).run();
  sink += Plain(h, "SELECT key,value FROM settings").run();
  sink += Plain(h, "SELECT * FROM employees").run();
  sink += Plain(h, "SELECT * FROM desligamentos WHERE ativo=1").run();
  sink += Plain(h, "SELECT * FROM absences").run();
  sink +=
      Plain(h, "SELECT employee_id,rubric,cents,source,updated_at FROM entries WHERE competence=?").bind(1, m).run();
  sink += Plain(h, "SELECT * FROM scheduled_items WHERE competence=?").bind(1, m).run();
  // The month's days in the table's order, as the program reads them: through the date index
  // alone each day would go over every freelancer's pages again.
  sink += Plain(h,
                "SELECT employee_id,cents FROM free_days WHERE rowid IN (SELECT rowid FROM free_days WHERE work_date "
                "BETWEEN ? AND ?)")
              .bind(1, start)
              .bind(2, end)
              .run();
  sink += Plain(h, "SELECT * FROM rescisoes WHERE competence=?").bind(1, m).run();
  sink += Plain(h, "SELECT * FROM saldos_negativos WHERE destino=?").bind(1, m).run();
  // The vacations, the plans (those of the month's items and of the vacations' employees), and
  // the vacation plans' items over the months the vacations walk.
  std::set<std::int64_t> on_vacation;
  std::string first = m, last = m;
  sink += Plain(h, "SELECT * FROM ferias WHERE ativo=1 AND competencia<=? AND fim>=?")
              .bind(1, m)
              .bind(2, start)
              .run([&](sqlite3_stmt* s) {
                on_vacation.insert(sqlite3_column_int64(s, 1));
                first = std::min({first, text_of(s, 4), text_of(s, 2).substr(0, 7)});
                last = std::max(last, text_of(s, 3).substr(0, 7));
              });
  std::string vacation_plans = "[";
  sink +=
      Plain(h, "SELECT id,employee_id,rubric,kind,start_month,end_month,amount_cents,cancelled_from,note FROM plans")
          .run([&](sqlite3_stmt* s) {
            if (!on_vacation.count(sqlite3_column_int64(s, 1))) return;
            if (vacation_plans.size() > 1) vacation_plans += ",";
            vacation_plans += std::to_string(sqlite3_column_int64(s, 0));
          });
  vacation_plans += "]";
  // One statement for all the plans: a statement apiece would pay SQLite's file locking each time.
  sink += Plain(h,
                "SELECT plan_id,competence,cents,installment_no,installment_total,state FROM scheduled_items WHERE "
                "plan_id IN (SELECT value FROM json_each(?)) AND competence BETWEEN ? AND ?")
              .bind(1, vacation_plans)
              .bind(2, first)
              .bind(3, last)
              .run();
  sink += Plain(h,
                "SELECT id,created_at,competence,filename,rows_found,rows_applied,sum_cents,pdf_total_cents FROM "
                "imports WHERE competence=? ORDER BY id DESC LIMIT 8")
              .bind(1, m)
              .run();
  return sink;
}

// The program's globals aimed at the generated database of `employees`.
const std::filesystem::path& use_database(int employees) {
  const auto& path = benchdata::database(employees, OPTIONS);
  server::DB = path;
  server::DATA = path.parent_path();
  return path;
}

void BM_get_state(benchmark::State& state) {
  const auto& path = use_database(static_cast<int>(state.range(0)));
  Payroll book(path, server::RUBRICAS_PADRAO);
  std::size_t components = 0, vacations = 0, items = 0;
  for (auto _ : state) {
    Json doc = book.get_state(OPTIONS.latest);
    components = doc["components"].size();
    vacations = doc["ferias"].size();
    items = doc["scheduled_items"].size();
    benchmark::DoNotOptimize(doc);
  }
  state.counters["components"] = static_cast<double>(components);
  state.counters["vacations"] = static_cast<double>(vacations);
  state.counters["items"] = static_cast<double>(items);
}

void BM_floor(benchmark::State& state) {
  const auto& path = use_database(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(floor_read(path, OPTIONS.latest));
}

// A request's share: its read connection opened, the catalogue and the month read on it, the
// text written into the connection's reused buffer.
void BM_served_cold(benchmark::State& state) {
  use_database(static_cast<int>(state.range(0)));
  server::state_cache().limit(0, 0);
  std::string buffer;
  int misses = 0;
  for (auto _ : state) {
    db::Connection reads = server::read_connection();
    server::write_state(reads, OPTIONS.latest, buffer);
    benchmark::DoNotOptimize(buffer.data());
    int high = 0;
    sqlite3_db_status(reads.raw().getHandle(), SQLITE_DBSTATUS_CACHE_MISS, &misses, &high, 0);
  }
  state.counters["bytes"] = static_cast<double>(buffer.size());
  // Pages the request's connection had to read from the file: each page once is the least.
  state.counters["cache_misses"] = static_cast<double>(misses);
  server::state_cache().limit(server::STATE_CACHE_MONTHS, server::STATE_CACHE_BYTES);
}

// The same month asked again with nothing changed: the database's version looked up, the logo
// looked for, the kept text copied into the buffer. (The read connection is the session
// check's in the program, so it is not counted here.)
void BM_served_warm(benchmark::State& state) {
  use_database(static_cast<int>(state.range(0)));
  server::state_cache().forget();
  db::Connection reads = server::read_connection();
  std::string buffer;
  server::write_state(reads, OPTIONS.latest, buffer);
  for (auto _ : state) {
    server::write_state(reads, OPTIONS.latest, buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["bytes"] = static_cast<double>(buffer.size());
}

// Copying the served text's bytes into a reused buffer: the least a warm answer can cost.
void BM_copy(benchmark::State& state) {
  use_database(static_cast<int>(state.range(0)));
  std::string text;
  {
    db::Connection reads = server::read_connection();
    server::write_state(reads, OPTIONS.latest, text);
  }
  std::string buffer;
  for (auto _ : state) {
    buffer.assign(text);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}

// The closed month's state as served when the cache does not hold it: the stored text read,
// its flags set, written out.
void BM_closed_served_cold(benchmark::State& state) {
  use_database(static_cast<int>(state.range(0)));
  server::state_cache().limit(0, 0);
  std::string buffer;
  for (auto _ : state) {
    db::Connection reads = server::read_connection();
    server::write_state(reads, CLOSED, buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["bytes"] = static_cast<double>(buffer.size());
  server::state_cache().limit(server::STATE_CACHE_MONTHS, server::STATE_CACHE_BYTES);
}

// One person's part of the closed month as its route reads it, a different person each time.
void BM_closed_person(benchmark::State& state) {
  const int employees = static_cast<int>(state.range(0));
  use_database(employees);
  std::int64_t eid = 0;
  std::size_t records = 0;
  for (auto _ : state) {
    eid = eid % employees + 1;
    Json part = server::payroll().person_state(Json(CLOSED), eid);
    records = part["components"].size();
    benchmark::DoNotOptimize(part);
  }
  state.counters["components"] = static_cast<double>(records);
}

BENCHMARK(BM_get_state)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_floor)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_served_cold)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_served_warm)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_copy)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_closed_served_cold)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_closed_person)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// Prints, after the usual table, each size's times beside the floor and the copy.
class RatioReporter : public benchdata::MedianReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::cout << "\nemployees  floor(ms)  get_state(ms)  /floor  cold(ms)  /floor  warm(ms)  copy(ms)  /copy  "
                 "cold misses\n";
    for (const auto& [n, t] : times_) {
      auto at = [&](const char* name) {
        auto it = t.find(name);
        return it == t.end() ? 0.0 : it->second;
      };
      double misses = 0;
      if (auto c = counters_[n].find("BM_served_cold"); c != counters_[n].end())
        if (auto m = c->second.find("cache_misses"); m != c->second.end()) misses = m->second;
      double floor = at("BM_floor"), doc = at("BM_get_state"), cold = at("BM_served_cold"), warm = at("BM_served_warm"),
             copy = at("BM_copy");
      auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
      std::cout << fmt::format(
          "{:>9}  {:>9.2f}  {:>13.2f}  {:>6.2f}  {:>8.2f}  {:>6.2f}  {:>8.3f}  {:>8.3f}  {:>5.2f}  {:>11.0f}\n", n,
          floor, doc, ratio(doc, floor), cold, ratio(cold, floor), warm, copy, ratio(warm, copy), misses);
    }
    std::cout << "\nclosed month " << CLOSED << ": employees  state cold(ms)  one person(ms)  /state\n";
    for (const auto& [n, t] : times_) {
      auto closed = t.find("BM_closed_served_cold"), person = t.find("BM_closed_person");
      if (closed == t.end() || person == t.end()) continue;
      std::cout << fmt::format("{:>31}  {:>14.2f}  {:>14.3f}  {:>6.2f}\n", n, closed->second, person->second,
                               closed->second > 0 ? person->second / closed->second : 0.0);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
