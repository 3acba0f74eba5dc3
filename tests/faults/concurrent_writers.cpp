// Concurrent writers: clients write and read at once for a bounded time; afterwards every
// acknowledged write is there with exactly one audit row, and every month closed meanwhile
// holds as its snapshot the state served just before the closing.
#include <fmt/format.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "faults/trials.h"

namespace faults {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Writes fall in these months of 2024 while closings take the months of 2023, so a client's write
// never names a month that is being closed.
const std::vector<std::string> WORK_MONTHS = {"2024-01", "2024-02", "2024-03", "2024-04", "2024-05", "2024-06"};

/// What one client wrote and was told was done; each client writes only its own people, so
/// the last acknowledged value of each is the stored one.
struct Written {
  // Each acknowledgement overwrites the value under its key, so only the latest one is compared
  // with the database.
  std::map<std::pair<std::int64_t, std::string>, std::int64_t> bonus;     // (employee, month) -> cents
  std::map<std::pair<std::int64_t, std::string>, Json> days;              // (freelancer, month) -> days
  std::vector<std::int64_t> plans;
  std::vector<std::pair<std::int64_t, std::string>> employees;            // id, reg
  std::map<std::string, std::int64_t> audits;                             // action -> acknowledged writes
  std::vector<std::pair<std::string, Json>> closings;                     // month, state served before
  std::vector<std::string> unexpected;                                    // replies no client should get
  int acknowledged = 0;
};

// One client, run by one thread. Only that thread touches `w` and `random` while the clients work,
// so they need no lock; `w` is read by the checks after the threads are joined. The instance,
// `closing` and the list of months left to close are shared between clients.
struct Client {
  const Instance& kavu;
  std::shared_mutex& closing;  // writers share it; a closing takes it alone
  std::vector<std::int64_t> staff;
  std::int64_t freelancer = 0;
  int index = 0;
  std::mt19937 random;
  Written w;

  std::string month() { return WORK_MONTHS[random() % WORK_MONTHS.size()]; }

  // Posts under the shared lock, so writes run beside each other but never during a closing.
  // Counts and `done` come only after status 200, which keeps `w` to acknowledged writes; another
  // status is recorded as unexpected. An empty action means that no audit row is counted for the
  // write. An exception from the request leaves `w` unchanged and passes to the thread's loop.
  void write(const std::string& path, const Json& body, const std::string& action,
             const std::function<void(const Json&)>& done) {
    Reply reply;
    {
      std::shared_lock lock(closing);
      reply = kavu.post(path, body);
    }
    if (reply.status != 200) {
      w.unexpected.push_back(fmt::format("POST {} {}: {} {}", path, body.dump(), reply.status, reply.body));
      return;
    }
    ++w.acknowledged;
    if (!action.empty()) ++w.audits[action];
    done(reply.json());
  }

  // Takes no lock, so reads also run while a month is being closed.
  void read(const std::string& target) {
    const Reply reply = kavu.get(target);
    if (reply.status != 200) w.unexpected.push_back(fmt::format("GET {}: {} {}", target, reply.status, reply.body));
  }

  // Does one operation drawn from eight. `n` is the caller's round number and makes amounts and
  // registrations differ from one round to the next.
  void step(int n, std::vector<std::string>& to_close, std::mutex& to_close_lock) {
    switch (random() % 8) {
      case 0: {
        const std::int64_t eid = staff[random() % staff.size()];
        const std::string m = month();
        // Client 1 in round 7 sends 100 + 100000 + 7 = 100107 cents. The amount grows with each
        // round of a client, so an older value left in the database is told apart from the latest.
        const std::int64_t cents = 100 + index * 100000 + n;  // never the value already there
        write("/api/entries/bulk", {{"month", m}, {"rubric", "grat"}, {"items", {{{"employee_id", eid}, {"cents", cents}}}}},
              "Lançamentos manuais", [&](const Json&) { w.bonus[{eid, m}] = cents; });
        break;
      }
      case 1: {
        const Json body = {{"employee_id", staff[random() % staff.size()]}, {"rubric", "vale"}, {"kind", "installment"},
                           {"start_month", month()}, {"amount_cents", 5000 + n}, {"count", 2}};
        write("/api/plans", body, "Programação criada",
              [&](const Json& r) { w.plans.push_back(r["plan_id"].get<std::int64_t>()); });
        break;
      }
      case 2: {
        // Drawn once and kept, because month() gives a new month at each call, and the request and
        // the record must name the same one.
        const std::string m = month();
        Json days = Json::array();
        // Day 28 exists in every month. The days are made in ascending order, as the check reads
        // them back; the list may be empty, and then no stored day may remain.
        for (int d = 1; d <= 28; ++d)
          if (random() % 3 == 0) days.push_back(fmt::format("{}-{:02d}", m, d));
        write("/api/freelance/days", {{"month", m}, {"employee_id", freelancer}, {"days", days}},
              "Calendário freelancer salvo", [&, m, days](const Json&) { w.days[{freelancer, m}] = days; });
        break;
      }
      case 3: {
        // Client 0 in round 5 uses 100005 and client 1 uses 200005, so registrations of different
        // clients stay apart for the first 100000 rounds.
        const std::string reg = std::to_string(100000 * (index + 1) + n);
        write("/api/employees", {{"reg", reg}, {"full_name", person_name(reg)}, {"short_name", person_name(reg).substr(7)}}, "Cadastro salvo",
              [&](const Json& r) { w.employees.emplace_back(r["employee_id"].get<std::int64_t>(), reg); });
        break;
      }
      case 4:
        write("/api/month", {{"month", month()}}, "", [](const Json&) {});
        break;
      case 5: {
        // Taken alone, in order: a closing carries balances into the next month, which must
        // still be open then.
        std::unique_lock lock(closing);
        std::string m;
        {
          std::lock_guard pop(to_close_lock);
          if (to_close.empty()) break;
          // The list is filled from December down to January, so its back is the earliest month
          // still open.
          m = to_close.back();
          to_close.pop_back();
        }
        // Read under the exclusive lock, so no client's write can come between this state and the
        // closing that must store it.
        const Reply before = kavu.get("/api/state?month=" + m);
        // Posted directly and not through write(), which would ask for the shared lock on a mutex
        // this thread already holds alone.
        const Reply reply = kavu.post("/api/month/close", {{"month", m}});
        if (before.status != 200 || reply.status != 200) {
          w.unexpected.push_back(fmt::format("closing {}: {} / {} {}", m, before.status, reply.status, reply.body));
          break;
        }
        ++w.acknowledged;
        ++w.audits["Folha fechada"];
        w.closings.emplace_back(m, before.json());
        break;
      }
      case 6:
        read("/api/state?month=" + month());
        break;
      default:
        read("/api/report?month=" + month());
        break;
    }
  }
};

}  // namespace

// Prepares a company for each client, lets all clients work until one common deadline, then
// compares their records with the database, the audit rows and the integrity check. `runs` counts
// acknowledged writes, and each disagreement found adds one to `lost_or_half`.
Outcome concurrent_writers(int clients, int seconds, Setup& setup) {
  Outcome out;
  out.what = fmt::format("{} concurrent writers, {} s", clients, seconds);
  const World world = fresh_world(setup, "writers");
  Instance kavu(setup.kavu, world.data);
  std::shared_mutex closing;
  std::vector<std::unique_ptr<Client>> all;
  for (int k = 0; k < clients; ++k) {
    const auto ids = prepare_company(kavu, k);
    // The first four ids become the staff and the last one the freelancer.
    all.push_back(std::make_unique<Client>(
        Client{kavu, closing, {ids.begin(), ids.begin() + 4}, ids.back(), k, std::mt19937(setup.random()), {}}));
  }
  // Counted once the companies are prepared, so that audit rows written up to here stay out of the
  // later difference.
  std::map<std::string, std::int64_t> audits_before;
  for (const std::string action : {"Lançamentos manuais", "Programação criada", "Calendário freelancer salvo",
                                   "Cadastro salvo", "Folha fechada"})
    audits_before[action] = world.audits(action);
  std::vector<std::string> to_close;
  for (int month = 12; month >= 1; --month) to_close.push_back(fmt::format("2023-{:02d}", month));
  std::mutex to_close_lock;

  const auto until = Clock::now() + std::chrono::seconds(seconds);
  {
    // The jthreads join at the end of this block. The checks after it rely on that: they read each
    // client's record without a lock and expect no write still under way.
    std::vector<std::jthread> threads;
    for (auto& client : all)
      threads.emplace_back([&, c = client.get()] {
        // The deadline is tested between steps only, so a step already begun finishes and its
        // reply is still recorded.
        for (int n = 0; Clock::now() < until; ++n) {
          try {
            c->step(n, to_close, to_close_lock);
          } catch (const std::exception& e) {
            // An exception leaving the thread would end the whole process; recorded here, it
            // becomes a finding and the client goes on with its next round.
            c->w.unexpected.push_back(std::string("no reply: ") + e.what());
          }
        }
      });
  }

  std::vector<std::string> lost;
  // Summed over the clients, because the audit rows are counted by action and not by client.
  std::map<std::string, std::int64_t> acknowledged_audits;
  db::Connection c = world.connect();
  for (const auto& client : all) {
    const Written& w = client->w;
    out.runs += w.acknowledged;
    for (const auto& [action, count] : w.audits) acknowledged_audits[action] += count;
    for (const auto& [key, cents] : w.bonus) {
      const auto stored = c.int_value("SELECT cents FROM entries WHERE employee_id=? AND competence=? AND rubric='grat'",
                                      {key.first, key.second});
      // A missing row differs from every acknowledged amount and is reported as -1 stored.
      if (stored != cents) lost.push_back(fmt::format("bonus of {} in {}: {} acknowledged, {} stored", key.first,
                                                      key.second, cents, stored.value_or(-1)));
    }
    for (const auto& [key, days] : w.days) {
      Json stored = Json::array();
      for (const Json& row : c.rows("SELECT work_date FROM free_days WHERE employee_id=? AND work_date LIKE ? ORDER BY 1",
                                    {key.first, key.second + "-%"}))
        stored.push_back(row["work_date"]);
      if (stored != days) lost.push_back(fmt::format("days of {} in {}: {} acknowledged, {} stored", key.first,
                                                     key.second, days.dump(), stored.dump()));
    }
    for (std::int64_t id : w.plans)
      if (!c.int_value("SELECT 1 FROM plans WHERE id=?", {id})) lost.push_back(fmt::format("plan {} missing", id));
    for (const auto& [id, reg] : w.employees)
      if (c.text_value("SELECT reg FROM employees WHERE id=?", {id}) != reg)
        lost.push_back(fmt::format("employee {} ({}) missing", id, reg));
    for (const auto& [m, served] : w.closings) {
      // A month without a closure row is read as "", and a snapshot that yields no document is
      // reported just like one that differs.
      auto snapshot = json_util::parse(c.text_value("SELECT snapshot FROM month_closures WHERE competence=?", {m}).value_or(""));
      Json expected = served;
      expected.erase("has_logo");  // added by the route, never stored
      // Left out of the comparison, since the state served before the closing is compared without
      // these balances.
      if (snapshot) snapshot->erase("saldos_transportados");
      if (!snapshot || *snapshot != expected) lost.push_back("the snapshot of " + m + " is not the state served before");
    }
    for (const std::string& u : w.unexpected) lost.push_back("unexpected reply: " + u);
  }
  // The counts must be equal: an audit row too many is a finding just as a missing one is.
  for (const auto& [action, count] : acknowledged_audits) {
    const std::int64_t rows = world.audits(action) - audits_before[action];
    if (rows != count) lost.push_back(fmt::format("{} acknowledged \"{}\" writes, {} audit rows", count, action, rows));
  }
  const std::string integrity = world.integrity();
  if (integrity != "ok") lost.push_back("integrity_check: " + integrity);
  out.lost_or_half = static_cast<int>(lost.size());
  out.survived = out.runs - out.lost_or_half;
  // Reports at most twenty findings of up to 400 bytes each, while the count above covers them
  // all.
  for (std::size_t i = 0; i < lost.size() && i < 20; ++i) out.first_failure += lost[i].substr(0, 400) + "\n";
  kavu.stop();
  return out;
}

}  // namespace faults
