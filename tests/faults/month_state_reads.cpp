// Month-state reads racing a writer: every state served must be the state of one version of the
// database. The writer is the only one, so the versions are known: after each acknowledged
// write the trial copies the file, and at the end computes the month's state afresh, in its own
// process, from each copy. A served document that matches none of them mixed two versions (or
// was computed wrongly). Most writes create an advance, one commit over two tables the state
// reads with statements of their own, and the staff is large enough that a read takes a while.
#include <fmt/format.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "faults/trials.h"
#include "store/data_access.h"

namespace faults {

namespace {

using Clock = std::chrono::steady_clock;

const std::string MONTH = "2024-03";

/// The document's text without what the route adds (the logo flag is no database's).
std::string without_logo(Json state) {
  state.erase("has_logo");
  return json_text::dumps(state);
}

/// The month's state as the program computes it, here, from the file `db`.
std::string fresh_state(const std::filesystem::path& db) {
  std::recursive_mutex lock;  // this process never writes the file
  db::Connection c(db, std::chrono::seconds(10));
  const Payroll book(db, server::rubricas(c), lock);
  return without_logo(book.get_state(MONTH));
}

/// The n-th write: each one a single transaction over tables the state reads with statements
/// of their own (plans and their items, entries, a freelancer's days, absences, people).
Request write_of(int n, const std::vector<std::int64_t>& staff, const std::vector<std::int64_t>& more,
                 std::int64_t freelancer) {
  const std::int64_t eid = staff[static_cast<std::size_t>(n) % staff.size()];
  // One recurring plan per person of the larger staff: two would overlap.
  const std::int64_t once = more[static_cast<std::size_t>(n / 8 * 2 + (n % 8 == 6)) % more.size()];
  switch (n % 8) {
    case 4:
    case 6:
      // A recurring plan: the plan and the month's item it prepares, read by statements apart.
      return post("/api/plans", {{"employee_id", once}, {"rubric", "grat"}, {"kind", "recurring"},
                                 {"start_month", MONTH}, {"amount_cents", 2000 + n}});
    case 0:
    case 5:
      return post("/api/plans", {{"employee_id", eid}, {"rubric", "vale"}, {"kind", "installment"},
                                 {"start_month", MONTH}, {"amount_cents", 10000 + n}, {"count", 2 + n % 3}});
    case 1: {
      Json items = Json::array();
      for (std::int64_t id : staff) items.push_back({{"employee_id", id}, {"cents", 500 + n + id}});
      return post("/api/entries/bulk", {{"month", MONTH}, {"rubric", "grat"}, {"items", items}});
    }
    case 2: {
      Json days = Json::array();
      for (int d = 1; d <= 28; ++d)
        if ((d + n) % 3 == 0) days.push_back(fmt::format("{}-{:02d}", MONTH, d));
      return post("/api/freelance/days", {{"month", MONTH}, {"employee_id", freelancer}, {"days", days}});
    }
    case 3: {
      // A short INSS leave in a year of its own per write, so that none overlaps another.
      const int year = 2030 + n / 8;
      return post("/api/absences", {{"employee_id", eid}, {"kind", "inss"},
                                    {"start_date", fmt::format("{}-03-02", year)},
                                    {"end_date", fmt::format("{}-03-04", year)}});
    }
    default: {
      const std::string reg = std::to_string(900000 + n);
      return post("/api/employees",
                  {{"reg", reg}, {"full_name", person_name(reg)}, {"short_name", person_name(reg).substr(7)}});
    }
  }
}

}  // namespace

Outcome month_state_reads(int readers, int seconds, Setup& setup) {
  Outcome out;
  out.what = fmt::format("month states, {} readers, {} s", readers, seconds);
  const World world = fresh_world(setup, "reads");
  Instance kavu(setup.kavu, world.data);
  std::vector<std::int64_t> staff;
  std::int64_t freelancer = 0;
  for (int group = 0; group < 6; ++group) {
    const auto ids = prepare_company(kavu, group);
    staff.insert(staff.end(), ids.begin(), ids.end() - 1);
    freelancer = ids.back();
  }

  // More people, each with a salary, so that a state read takes long enough to be raced.
  Json salaries = Json::array();
  std::vector<std::int64_t> more;
  for (int k = 0; k < 150; ++k) {
    const std::string reg = std::to_string(800000 + k);
    const Reply made = expect_ok(
        kavu.post("/api/employees", {{"reg", reg}, {"full_name", person_name(reg)}, {"short_name", person_name(reg).substr(7)}}),
        "employee");
    more.push_back(made.json()["employee_id"].get<std::int64_t>());
    salaries.push_back({{"employee_id", more.back()}, {"cents", 150000 + k}});
  }
  expect_ok(kavu.post("/api/entries/bulk", {{"month", MONTH}, {"rubric", "salary"}, {"items", salaries}}), "salaries");

  const std::filesystem::path copies = world.data.parent_path() / "reads_versions";
  std::filesystem::remove_all(copies);
  std::filesystem::create_directories(copies);
  db::Connection source = world.connect();
  int version_count = 0;
  auto keep_version = [&] { db::backup_copy(source, copies / fmt::format("{}.sqlite3", version_count++)); };
  keep_version();

  std::mutex served_lock;
  std::set<std::string> served;
  std::vector<std::string> failures;
  std::atomic<bool> writing{true};
  std::atomic<int> reads{0};
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  {
    std::vector<std::jthread> threads;
    for (int r = 0; r < readers; ++r)
      threads.emplace_back([&] {
        while (writing) {
          try {
            const Reply reply = kavu.get("/api/state?month=" + MONTH);
            std::lock_guard guard(served_lock);
            if (reply.status != 200) {
              failures.push_back(fmt::format("state served {}: {}", reply.status, reply.body.substr(0, 200)));
              continue;
            }
            served.insert(without_logo(reply.json()));
            ++reads;
          } catch (const std::exception& e) {
            std::lock_guard guard(served_lock);
            failures.push_back(std::string("no reply: ") + e.what());
          }
        }
      });
    for (int n = 0; Clock::now() < until; ++n) {
      const Reply reply = kavu.send(write_of(n, staff, more, freelancer));
      if (reply.status != 200) {
        std::lock_guard guard(served_lock);
        failures.push_back(fmt::format("write {} answered {}: {}", n, reply.status, reply.body.substr(0, 200)));
        continue;
      }
      keep_version();
    }
    writing = false;
  }
  std::set<std::string> versions;
  for (int v = 0; v < version_count; ++v) {
    const std::filesystem::path copy = copies / fmt::format("{}.sqlite3", v);
    versions.insert(fresh_state(copy));
    std::filesystem::remove(copy);
  }

  out.runs = reads;
  for (const std::string& text : served)
    if (!versions.contains(text)) ++out.lost_or_half;
  out.survived = out.runs - out.lost_or_half;
  if (out.lost_or_half > 0)
    out.first_failure += fmt::format("{} of {} distinct states served match no version of the database ({} versions)\n",
                                     out.lost_or_half, served.size(), versions.size());
  if (served.size() < 2)
    out.first_failure += "the readers saw fewer than two versions: the trial raced nothing\n";
  for (std::size_t i = 0; i < failures.size() && i < 10; ++i) out.first_failure += failures[i] + "\n";
  kavu.stop();
  return out;
}

}  // namespace faults
