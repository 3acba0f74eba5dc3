// Kinds whose operation writes the database and files beside it: the imports' commits (after
// their preview), a restore and a manual backup.
//
// Safety copies: each of these operations copies the database into the backups folder before
// it changes anything, and the folder keeps only the newest twelve, so copies are not counted.
// What is checked instead is that the newest copy of the operation's reason holds the state
// just before the last operation that applied, or the state after it: a copy taken by an
// operation that was then killed or refused stays (it is a whole copy of the data as they
// were, which the program keeps on any failure after the copy), and nothing more.
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "common/calendar.h"
#include "common/json_text.h"
#include "faults/kinds.h"
#include "support/temp_dir.h"
#include "support/tiny_pdf.h"

namespace faults {

namespace fs = std::filesystem;

namespace {

// Seconds since 1970 of a local YYYYMMDD_HHMMSS text, for telling apart two such times.
std::int64_t seconds_of(const std::string& stamp) {
  const auto number = [&](std::size_t at, std::size_t size) { return std::stoi(stamp.substr(at, size)); };
  const std::int64_t days = calendar::days_from_civil({number(0, 4), number(4, 2), number(6, 2)});
  return days * 86400 + number(9, 2) * 3600 + number(11, 2) * 60 + number(13, 2);
}

Request upload(const std::string& path, const std::string& bytes) {
  return {"POST", path, bytes, "application/octet-stream"};
}

/// The newest safety copy taken for `reason`, by modification time as the program trims them.
std::optional<fs::path> newest_copy(const World& w, const std::string& reason) {
  std::optional<fs::path> newest;
  fs::file_time_type when{};
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(w.data / "backups", ec)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || !name.starts_with("kavu_") || name.find("_" + reason) == std::string::npos ||
        !name.ends_with(".sqlite3"))
      continue;
    const auto t = fs::last_write_time(e.path());
    if (!newest || t > when || (t == when && name > newest->filename().string())) newest = e.path(), when = t;
  }
  return newest;
}

/// `count` (one number from a query) read from the newest copy for `reason`; nothing when there is none.
std::optional<std::int64_t> in_newest_copy(const World& w, const std::string& reason, const std::string& count) {
  const auto copy = newest_copy(w, reason);
  if (!copy) return std::nullopt;
  db::Connection c(*copy, std::chrono::seconds(10));
  return c.int_value(count).value_or(-1);
}

/// The safety copy's check as a count that is 0 when it holds: `applied` operations so far,
/// whose measure (by `count`) was `live` now and moves by `per_operation` each.
void check_copy(Tally& t, const World& w, const std::string& reason, const std::string& count, std::int64_t applied,
                std::int64_t live, std::int64_t per_operation) {
  if (applied == 0) return;
  const auto held = in_newest_copy(w, reason, count);
  if (!held) t["applied without its safety copy (" + reason + ")"] = 1;
  else if (*held != live && *held != live - per_operation)
    t[fmt::format("newest safety copy ({}) holds {} where {} or {} is due", reason, *held, live - per_operation, live)] = 1;
}

/// Files of a folder by name.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

/// The month of the n-th import: one of its own, after the prepared years, so that each commit adds.
std::string import_month(int n) { return fmt::format("{}-{:02d}", 2025 + n / 12, 1 + n % 12); }

// ---- the payroll PDF: salaries, the import row, its audit row, the stored file -----------

constexpr int PDF_PEOPLE = 3;

Kind pdf() {
  Kind k;
  k.name = "pdf-commit";
  k.prepare = [](const Instance& kavu) { prepare_company(kavu); };
  k.tally = [](const World& w) {
    db::Connection c = w.connect();
    const std::int64_t imports = c.int_value("SELECT COUNT(*) FROM imports").value_or(0);
    Tally t{{"pdf salaries", c.int_value("SELECT COUNT(*) FROM entries WHERE source='pdf'").value_or(0)},
            {"imports", imports},
            {"audit PDF de salários importado", w.audits("PDF de salários importado")}};
    std::vector<std::string> named;
    for (const Json& row : c.rows("SELECT stored_pdf FROM imports")) named.push_back(row["stored_pdf"].get<std::string>());
    const std::vector<std::string> stored = names_in(w.data / "folhas");
    t["stored pdfs"] = static_cast<std::int64_t>(stored.size());
    for (const std::string& name : named)
      if (std::find(stored.begin(), stored.end(), name) == stored.end()) t["import without its file " + name] = 1;
    for (const std::string& name : stored)
      if (std::find(named.begin(), named.end(), name) == named.end()) t["stored file without its import " + name] = 1;
    check_copy(t, w, "antes_importacao", "SELECT COUNT(*) FROM imports", imports, imports, 1);
    return plus(t, {});
  };
  k.next = [](const Instance& kavu, const Tally&, int n) {
    const std::string month = import_month(n);
    const std::string mm_yyyy = month.substr(5) + "/" + month.substr(0, 4);
    testsupport::PdfPage page = {{"EMPRESA EXEMPLO LTDA"}, {"Resumo de Líquidos"},
                                 {"Período:", "01/" + mm_yyyy, "a", "28/" + mm_yyyy}};
    for (int i = 0; i < PDF_PEOPLE; ++i) {
      const std::string reg = std::to_string(1000 + i);
      const int reais = 1000 + n % 1000 + 7 * i;
      std::string upper = person_name(reg);
      std::transform(upper.begin(), upper.end(), upper.begin(), [](char ch) { return static_cast<char>(std::toupper(ch)); });
      page.push_back({reg, upper, fmt::format("{}.{:03d},{:02d}", reais / 1000, reais % 1000, n % 100)});
    }
    const Reply shown =
        expect_ok(kavu.send(upload("/api/pdf/preview?month=" + month, testsupport::tiny_pdf({page}))), "pdf preview");
    const Json preview = shown.json();
    Json mapping = Json::array();
    for (int i = 0; i < PDF_PEOPLE; ++i) mapping.push_back({{"index", i}, {"employee_id", 1 + i}, {"approved", true}});
    return Operation{post("/api/pdf/commit", {{"preview_id", preview["preview_id"]}, {"mapping", mapping}}),
                     {{"pdf salaries", PDF_PEOPLE}, {"imports", 1}, {"audit PDF de salários importado", 1}, {"stored pdfs", 1}},
                     "pdf of " + month};
  };
  return k;
}

// ---- the purchases sheet: items, one value per person, the audit row --------------------

Kind purchases() {
  Kind k;
  k.name = "purchases-commit";
  k.prepare = [](const Instance& kavu) { prepare_company(kavu); };
  k.tally = [](const World& w) {
    db::Connection c = w.connect();
    const std::int64_t applied = w.audits("Planilha de compras importada");
    Tally t{{"purchase items", c.int_value("SELECT COUNT(*) FROM compras_itens").value_or(0)},
            {"purchase values", c.int_value("SELECT COUNT(*) FROM entries WHERE source='compras'").value_or(0)},
            {"audit Planilha de compras importada", applied}};
    check_copy(t, w, "antes_compras", "SELECT COUNT(*) FROM audits WHERE action='Planilha de compras importada'",
               applied, applied, 1);
    return plus(t, {});
  };
  k.next = [](const Instance& kavu, const Tally&, int n) {
    const std::string month = import_month(n);
    const std::string date = "/" + month.substr(5) + "/" + month.substr(0, 4);
    std::string sheet = "Funcion\xE1rio;Emiss\xE3o;Baixa;Origem;Hist\xF3rico;Valor\r\n";
    for (int i = 0; i < 2; ++i)
      for (int item = 0; item < 2; ++item)
        sheet += fmt::format("{};{:02d}{};;PDV;;R$ {},{:02d}\r\n", person_name(std::to_string(1000 + i)), 1 + item,
                             date, 10 + item, n % 100);
    const Json shown = expect_ok(kavu.send(upload("/api/compras/preview?month=" + month, sheet)), "purchases preview").json();
    Json mapping = Json::array();
    const Json& linhas = shown["linhas"];
    for (std::size_t i = 0; i < linhas.size(); ++i) {
      const std::string nome = linhas[i]["nome"].get<std::string>();
      const int person = nome.find("aaa") != std::string::npos || nome.find("AAA") != std::string::npos ? 1 : 2;
      mapping.push_back({{"index", i}, {"employee_id", person}, {"approved", true}});
    }
    return Operation{post("/api/compras/commit", {{"preview_id", shown["preview_id"]}, {"mapping", mapping}}),
                     {{"purchase items", 4}, {"purchase values", 2}, {"audit Planilha de compras importada", 1}},
                     "purchases of " + month};
  };
  return k;
}

// ---- the employee sheet: new employees one by one, each with its audit row ----------------

constexpr int BATCH = 4;

Kind batch() {
  Kind k;
  k.name = "employee-batch";
  k.prepare = [](const Instance&) {};
  k.tally = [](const World& w) {
    const std::int64_t employees = w.connect().int_value("SELECT COUNT(*) FROM employees").value_or(0);
    Tally t{{"employees", employees}, {"audit Cadastro salvo", w.audits("Cadastro salvo")}};
    // The copy precedes the batch's first line: it holds between BATCH fewer and as many.
    if (employees > 0) {
      const auto held = in_newest_copy(w, "antes_lote_funcionarios", "SELECT COUNT(*) FROM employees");
      if (!held) t["employees without the batch's safety copy"] = 1;
      else if (*held > employees || *held < employees - BATCH)
        t[fmt::format("newest safety copy holds {} employees of {}", *held, employees)] = 1;
    }
    return plus(t, {});
  };
  k.next = [](const Instance& kavu, const Tally&, int n) {
    std::string sheet = "Registro;Nome completo;Nome abreviado;Contrato;Setor;Função;Diária (R$);Início do contrato\n";
    for (int i = 0; i < BATCH; ++i) {
      const std::string reg = std::to_string(6000000 + BATCH * n + i);
      sheet += reg + ";" + person_name(reg) + ";;CLT;Caixa;Operador;;01/03/2024\n";
    }
    const Json shown = expect_ok(kavu.send(upload("/api/funcionarios/lote/preview", sheet)), "batch preview").json();
    if (shown["novos"] != BATCH) throw std::runtime_error("batch preview: " + shown.dump());
    Operation op{post("/api/funcionarios/lote/commit", {{"preview_id", shown["preview_id"]}}),
                 {{"employees", BATCH}, {"audit Cadastro salvo", BATCH}},
                 fmt::format("batch {}", n)};
    op.steps.assign(BATCH, Tally{{"employees", 1}, {"audit Cadastro salvo", 1}});
    return op;
  };
  return k;
}

// ---- a restore: two databases uploaded in turn --------------------------------------------

/// One database to upload, with what the live one holds once it is restored.
struct Upload {
  std::string company;
  std::string bytes;
  std::int64_t audits = 0;     // its audit rows, before the restore adds its own
  std::int64_t restores = 0;   // of which "Backup restaurado"
};

Kind restoring() {
  auto uploads = std::make_shared<std::vector<Upload>>();
  Kind k;
  k.name = "restore";
  k.prepare = [uploads](const Instance& kavu) {
    prepare_company(kavu);
    uploads->clear();
    for (const std::string company : {"Origem A", "Origem B"}) {
      expect_ok(kavu.post("/api/settings", {{"company", company}, {"cnpj", company.substr(7)}}), "identity");
      const Json made = expect_ok(kavu.post("/api/backup/agora", Json::object()), "backup").json();
      const fs::path file = kavu.data() / "backups" / "automaticos" / made["arquivo"].get<std::string>();
      db::Connection c(file, std::chrono::seconds(10));
      uploads->push_back({company, testsupport::read_file(file), c.int_value("SELECT COUNT(*) FROM audits").value_or(0),
                          c.int_value("SELECT COUNT(*) FROM audits WHERE action='Backup restaurado'").value_or(0)});
    }
  };
  k.tally = [](const World& w) {
    db::Connection c = w.connect();
    const std::int64_t restored = w.audits("Backup restaurado");
    Tally t{{"company " + c.text_value("SELECT value FROM settings WHERE key='company'").value_or("(none)"), 1},
            {"audits", c.int_value("SELECT COUNT(*) FROM audits").value_or(0)},
            {"audit Backup restaurado", restored},
            {"employees", c.int_value("SELECT COUNT(*) FROM employees").value_or(0)}};
    // The live database shows only the last restore: its copy must be there and whole.
    if (restored > 0) {
      const auto copy = newest_copy(w, "antes_restauracao");
      if (!copy) t["restored without its safety copy"] = 1;
      else if (db::Connection(*copy, std::chrono::seconds(10)).text_value("PRAGMA integrity_check") != "ok")
        t["safety copy of the restore damaged"] = 1;
    }
    return plus(t, {});
  };
  k.next = [uploads](const Instance&, const Tally& now, int n) {
    const Upload& u = uploads->at(static_cast<std::size_t>(n) % uploads->size());
    Tally after{{"company " + u.company, 1},
                {"audits", u.audits + 1},
                {"audit Backup restaurado", u.restores + 1},
                {"employees", now.contains("employees") ? now.at("employees") : 0}};
    Tally delta = after;
    for (const auto& [key, count] : now) delta[key] -= count;
    return Operation{upload("/api/restore", u.bytes), delta, "restore of " + u.company};
  };
  return k;
}

// ---- a manual backup: a whole copy, and the time it was made -----------------------------

Kind backup() {
  Kind k;
  k.name = "manual-backup";
  k.prepare = [](const Instance& kavu) {
    prepare_company(kavu);
    expect_ok(kavu.post("/api/backup/agora", Json::object()), "backup");
  };
  // Every copy is whole and the newest holds the live data; the recorded time never names a
  // copy that is not there. All of it holds before and after each backup: counts stay 0.
  k.tally = [](const World& w) {
    Tally t;
    db::Connection live = w.connect();
    const std::string counts = "SELECT (SELECT COUNT(*) FROM employees)*100000 + (SELECT COUNT(*) FROM entries)";
    const std::int64_t held = live.int_value(counts).value_or(0);
    const fs::path folder = w.data / "backups" / "automaticos";
    std::string newest;
    for (const std::string& name : names_in(folder)) {
      if (!name.starts_with("kavu_auto_") || !name.ends_with(".sqlite3")) continue;
      newest = std::max(newest, name);
      db::Connection c(folder / name, std::chrono::seconds(10));
      if (c.text_value("PRAGMA integrity_check") != "ok") t["damaged backup " + name] = 1;
    }
    if (!newest.empty() && db::Connection(folder / newest, std::chrono::seconds(10)).int_value(counts).value_or(-1) != held)
      t["newest backup with other data " + newest] = 1;
    // kavu_auto_YYYYMMDD_HHMMSS against YYYY-MM-DDTHH:MM:SS: the time is taken after the copy, so
    // a loaded machine can record it a few seconds (and a minute's turn) later than the name says.
    const std::string last = live.text_value("SELECT value FROM settings WHERE key='backup_ultimo'").value_or("");
    if (last.empty()) t["no backup recorded"] = 1;
    else if (newest.empty()) t["backup recorded without any copy"] = 1;
    else {
      const std::string stamp = newest.substr(10, 15);
      const std::string recorded = last.substr(0, 4) + last.substr(5, 2) + last.substr(8, 2) + "_" +
                                   last.substr(11, 2) + last.substr(14, 2) + last.substr(17, 2);
      if (seconds_of(recorded) - seconds_of(stamp) > 60)
        t["recorded backup " + last + " newer than the newest copy " + newest] = 1;
    }
    return t;
  };
  k.next = [](const Instance&, const Tally&, int n) {
    return Operation{{"POST", "/api/backup/agora", "", ""}, {}, fmt::format("backup {}", n)};
  };
  return k;
}

}  // namespace

Kind pdf_commit() { return pdf(); }
Kind purchases_commit() { return purchases(); }
Kind employee_batch() { return batch(); }
Kind restore() { return restoring(); }
Kind manual_backup() { return backup(); }

}  // namespace faults
