/*
 * Builds the operations the trials send and the counts they are judged by. In each builder, tally
 * reads a data folder into named counts, and next turns the running number n, with the current
 * counts where needed, into a request and the change it should cause. Values that get replaced,
 * such as the logo or the company name, are part of the key, so a replacement shows as one key
 * leaving and another arriving. The closing and advance kinds rest on the people and months that
 * prepare_company seeds, which ties their constants to its loops.
 */
#include "faults/kinds.h"

#include <fmt/format.h>

#include <stdexcept>

#include "common/json_text.h"
#include "server/logo.h"
#include "support/temp_dir.h"

namespace faults {

namespace fs = std::filesystem;

namespace {

/// Odd months only: a closing carries balances into the following month, which stays open, so
/// that no closing or reopening depends on another.
const std::vector<std::string> CLOSING_MONTHS = {"2023-01", "2023-03", "2023-05", "2023-07", "2023-09", "2023-11"};
// These are the staff with i = 2 and i = 3 in prepare_company; changing who gets the large
// purchases there means changing this number too.
constexpr std::int64_t OWING = 2;  // people with a negative net in each of those months

// ---- closing and reopening a month ------------------------------------------------------

Kind closing() {
  Kind k;
  k.name = "close-reopen";
  k.prepare = [](const Instance& kavu) { prepare_company(kavu); };
  k.tally = [](const World& w) {
    db::Connection c = w.connect();
    Tally t;
    for (const std::string& m : CLOSING_MONTHS) {
      t["closed " + m] = c.int_value("SELECT COUNT(*) FROM month_closures WHERE competence=?", {m}).value_or(0);
      // With no closure row for the month, SUM over nothing yields NULL, which COALESCE turns into
      // 0.
      t["snapshot balances " + m] =
          c.int_value("SELECT COALESCE(SUM(json_array_length(snapshot,'$.saldos_transportados')),0) FROM "
                      "month_closures WHERE competence=?",
                      {m})
              .value_or(0);
      t["carried balances " + m] =
          c.int_value("SELECT COUNT(*) FROM saldos_negativos WHERE origem=?", {m}).value_or(0);
      // The pattern ties each audit row to its month by the start of its detail, e.g. "2023-01
      // |...", so closings of other months are not counted here.
      for (const std::string action : {"Folha fechada", "Folha reaberta"})
        t["audit " + action + " " + m] =
            c.int_value("SELECT COUNT(*) FROM audits WHERE action=? AND detail LIKE ?", {action, m + " |%"})
                .value_or(0);
    }
    return plus(t, {});
  };
  k.next = [](const Instance&, const Tally& now, int n) {
    const std::string& m = CLOSING_MONTHS[static_cast<std::size_t>(n) % CLOSING_MONTHS.size()];
    // The data, not n, decides the direction, so a refused closing is simply tried again on the
    // month's next turn. The test is for the key's presence: a count of 0 must therefore be absent
    // from `now`, although the tally loop writes one for every month.
    const bool closed = now.contains("closed " + m);
    const std::int64_t sign = closed ? -1 : 1;
    // With all operations applied, n = 0 closes 2023-01 (closed +1, both balance counts +2, one
    // "Folha fechada" row) and n = 6 comes back to it and reopens it (-1, -2, -2, and one "Folha
    // reaberta" row). Audit rows only grow, so their change is +1 either way.
    Operation op{post(closed ? "/api/month/reopen" : "/api/month/close", {{"month", m}}),
                 {{"closed " + m, sign},
                  {"snapshot balances " + m, sign * OWING},
                  {"carried balances " + m, sign * OWING},
                  {std::string("audit ") + (closed ? "Folha reaberta " : "Folha fechada ") + m, 1}},
                 (closed ? "reopen " : "close ") + m};
    return op;
  };
  return k;
}

// ---- the logo: uploads of each image type, and removals ---------------------------------

constexpr std::string_view LOGO_MARK = "kavu-trial-logo-";

/// Image `n`: a leading signature of its type, the mark with `n`, then filler, some hundreds
/// of kilobytes so that a kill often lands while the file is written.
std::pair<std::string, std::string> logo_image(int n) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero bytes inside the RIFF signature; built from a plain C string, it
  // would stop after "RIFF".
  static const std::string_view heads[] = {"\x89PNG\r\n\x1A\n"sv, "\xFF\xD8\xFF\xE0"sv, "RIFF\0\0\0\0WEBP"sv};
  static const std::string types[] = {"image/png", "image/jpeg", "image/webp"};
  const auto type = static_cast<std::size_t>(n) % 3;
  std::string bytes(heads[type]);
  bytes += fmt::format("{}{}\n", LOGO_MARK, n);
  // Filler runs from 100000 bytes (n % 7 = 0) to 1900000 (n % 7 = 6). As the type turns every 3
  // images and the size every 7, each type meets each size within 21 values of n.
  bytes.resize(bytes.size() + 100000 + static_cast<std::size_t>(n % 7) * 300000, 'x');
  return {bytes, types[type]};
}

Kind logo() {
  Kind k;
  k.name = "logo";
  k.prepare = [](const Instance&) {};
  k.tally = [](const World& w) {
    Tally t;
    t["audit Logo atualizada"] = w.audits("Logo atualizada");
    t["audit Logo removida"] = w.audits("Logo removida");
    for (const auto& e : fs::directory_iterator(w.data)) {
      if (!e.is_regular_file() || !server::is_logo_file(e.path().filename().string())) continue;
      const std::string bytes = testsupport::read_file(e.path());
      // The image number lies between the mark and the newline after it. A file cut off before
      // that newline, or without the mark, is counted as "unreadable" and so matches no expected
      // delta.
      const auto at = bytes.find(LOGO_MARK);
      const auto end = at == std::string::npos ? at : bytes.find('\n', at);
      const std::string which =
          end == std::string::npos ? "unreadable" : bytes.substr(at + LOGO_MARK.size(), end - at - LOGO_MARK.size());
      t["logo file " + e.path().filename().string() + " image " + which] += 1;
    }
    return plus(t, {});
  };
  k.next = [](const Instance&, const Tally& now, int n) {
    Tally delta;
    // Every logo file now present is expected to go, whatever its extension: after image 0 as
    // logo.png, uploading image 1 means -1 for the old key and +1 for logo.jpeg image 1.
    for (const auto& [key, count] : now)
      if (key.starts_with("logo file ")) delta[key] -= count;
    // Every third operation removes the logo, but only if the counts show one; otherwise the same
    // n falls through to an upload, so a removal is never sent with nothing to remove.
    if (n % 3 == 2 && !delta.empty()) {
      delta["audit Logo removida"] = 1;
      return Operation{{"DELETE", "/api/logo", "", ""}, delta, "remove the logo"};
    }
    auto [bytes, type] = logo_image(n);
    // "image/" is six characters long, so "image/jpeg" leaves "jpeg" as the extension. The tally's
    // keys carry the name found on disk, and this must match it.
    const std::string file = "logo." + type.substr(6);
    delta["logo file " + file + " image " + std::to_string(n)] += 1;
    delta["audit Logo atualizada"] = 1;
    return Operation{{"POST", "/api/logo", bytes, type}, delta, "upload " + file + " image " + std::to_string(n)};
  };
  return k;
}

// ---- an advance in installments: a plan, its items and its audit row ---------------------

Kind advance() {
  Kind k;
  k.name = "advance";
  k.prepare = [](const Instance& kavu) { prepare_company(kavu); };
  k.tally = [](const World& w) {
    db::Connection c = w.connect();
    return plus(Tally{{"plans", c.int_value("SELECT COUNT(*) FROM plans").value_or(0)},
                      {"scheduled items", c.int_value("SELECT COUNT(*) FROM scheduled_items").value_or(0)},
                      {"audit Programação criada", w.audits("Programação criada")}},
                {});
  };
  k.next = [](const Instance&, const Tally&, int n) {
    // The cycles differ in length so that the inputs mix: n = 4 gives 6 installments for employee
    // 1 from 2024-05. The ids 1 to 4 are meant to be the salaried staff, whom prepare_company
    // creates before the freelancer.
    const int count = 2 + n % 5;
    const Json body = {{"employee_id", 1 + n % 4}, {"rubric", "vale"}, {"kind", "installment"},
                       {"start_month", fmt::format("2024-{:02d}", 1 + n % 6)}, {"amount_cents", 10000 + n},
                       {"count", count}};
    return Operation{post("/api/plans", body),
                     {{"plans", 1}, {"scheduled items", count}, {"audit Programação criada", 1}},
                     fmt::format("advance {} in {} installments", n, count)};
  };
  return k;
}

// ---- a new employee, and the company's identity: one row or two settings and an audit row -

Kind employee() {
  Kind k;
  k.name = "employee";
  k.prepare = [](const Instance&) {};
  k.tally = [](const World& w) {
    return plus(Tally{{"employees", w.connect().int_value("SELECT COUNT(*) FROM employees").value_or(0)},
                      {"audit Cadastro salvo", w.audits("Cadastro salvo")}},
                {});
  };
  k.next = [](const Instance&, const Tally&, int n) {
    // Each n has its own registration, so each operation adds a row: n = 3 gives 5000003, named
    // "Pessoa Faaaaad", and substr(7) cuts "Pessoa " off for the short name.
    const std::string reg = std::to_string(5000000 + n);
    return Operation{post("/api/employees", {{"reg", reg}, {"full_name", person_name(reg)}, {"short_name", person_name(reg).substr(7)}}),
                     {{"employees", 1}, {"audit Cadastro salvo", 1}},
                     "employee " + reg};
  };
  return k;
}

Kind identity() {
  Kind k;
  k.name = "identity";
  k.prepare = [](const Instance&) {};
  k.tally = [](const World& w) {
    db::Connection c = w.connect();
    Tally t{{"audit Identidade atualizada", w.audits("Identidade atualizada")}};
    // The value itself goes into the key with a count of 1, so a setting left at its old value
    // while the other changed shows up as a difference.
    for (const std::string key : {"company", "cnpj"})
      t[key + " " + c.text_value("SELECT value FROM settings WHERE key=?", {key}).value_or("(none)")] = 1;
    return plus(t, {});
  };
  k.next = [](const Instance&, const Tally& now, int n) {
    Tally delta{{"audit Identidade atualizada", 1}};
    // The values now stored leave and the new ones arrive. On a setting never written, it is the
    // "(none)" key that goes down by one.
    for (const auto& [key, count] : now)
      if (key.starts_with("company ") || key.starts_with("cnpj ")) delta[key] -= count;
    const std::string company = fmt::format("Empresa {}", n), cnpj = fmt::format("{:014d}", n);
    delta["company " + company] += 1;
    delta["cnpj " + cnpj] += 1;
    return Operation{post("/api/settings", {{"company", company}, {"cnpj", cnpj}}), delta, "identity " + company};
  };
  return k;
}

}  // namespace

std::string person_name(const std::string& reg) {
  std::string name = "Pessoa ";
  // The prefix is 7 characters long, so only the first digit becomes a capital: "1002" gives
  // "Pessoa Baac". Anything but digits in `reg` would fall outside the letters meant here.
  for (char digit : reg) name += static_cast<char>((name.size() == 7 ? 'A' : 'a') + (digit - '0'));
  return name;
}

// The result refers to the argument itself. Given a temporary reply, use or copy it within the
// same expression, as the callers here do with .json().
const Reply& expect_ok(const Reply& reply, const std::string& what) {
  if (reply.status != 200) throw std::runtime_error(what + ": " + std::to_string(reply.status) + " " + reply.body);
  return reply;
}

std::vector<std::int64_t> prepare_company(const Instance& kavu, int group) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 5; ++i) {
    const bool freelancer = i == 4;
    // Group 0 takes 1000 to 1004 and group 1 takes 2000 to 2004, so groups do not collide.
    const std::string reg = std::to_string(1000 * (group + 1) + i);
    Json body = {{"reg", reg}, {"full_name", person_name(reg)}, {"short_name", person_name(reg).substr(7)}};
    if (freelancer) {
      body["contract"] = "FREELANCER";
      body["daily_cents"] = 12000;
      body["hired_on"] = "2020-01-01";
    }
    ids.push_back(expect_ok(kavu.post("/api/employees", body), "employee").json()["employee_id"].get<std::int64_t>());
  }
  for (int year : {2023, 2024}) {
    for (int month = 1; month <= 12; ++month) {
      const std::string m = fmt::format("{}-{:02d}", year, month);
      Json salaries = Json::array(), purchases = Json::array();
      for (std::size_t i = 0; i < 4; ++i) salaries.push_back({{"employee_id", ids[i]}, {"cents", 100000 + 100 * i}});
      // For i = 2 an odd month sets 100200 cents of salary against 150000 of purchases, 49800
      // short. The following even month has only 5000 of purchases, leaving 95200, enough to
      // absorb that balance without owing in turn.
      for (std::size_t i = 2; i < 4; ++i)
        purchases.push_back({{"employee_id", ids[i]}, {"cents", month % 2 ? 150000 : 5000}});
      expect_ok(kavu.post("/api/entries/bulk", {{"month", m}, {"rubric", "salary"}, {"items", salaries}}), "salaries");
      expect_ok(kavu.post("/api/entries/bulk", {{"month", m}, {"rubric", "comp_mes"}, {"items", purchases}}),
                "purchases");
    }
  }
  return ids;
}

// The first five builders are local to this file and reach the trials only through this list.
std::vector<Kind> kinds() {
  return {closing(),    logo(),      advance(),          employee(),          identity(),
          pdf_commit(), purchases_commit(), employee_batch(), restore(), manual_backup()};
}

}  // namespace faults
