// The payroll PDF import: a preview of the net-pay summary read and matched to the employees,
// kept with the file until a commit books each confirmed line as the employee's salary of the
// month and keeps a copy of the file.
#include <fmt/format.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/digest.h"
#include "common/errors.h"
#include "importers/folha.h"
#include "payroll/month_support.h"
#include "payroll/rows.h"
#include "server/backup_files.h"
#include "server/http/import_routes.h"
#include "server/http/write_routes.h"
#include "server/settings.h"
#include "server/snapshot.h"
#include "server/state.h"
#include "store/data_access.h"

namespace web {

namespace fs = std::filesystem;

namespace {

const std::string EXPIRED = "Prévia expirou. Carregue o PDF novamente.";
const std::string TOTAL_DIFFERS = "A soma reconhecida difere do total do PDF. Verifique o relatório.";

/// The commit's mapping in list order, each line and each employee at most once.
std::vector<MappingItem> pdf_mapping(const Json& body, std::size_t row_count) {
  std::vector<MappingItem> items;
  std::set<std::int64_t> lines, employees;
  for (const Json& raw : mapping_list(body)) {
    MappingItem item = mapping_item(raw, true);
    if (item.index < 0 || static_cast<std::uint64_t>(item.index) >= row_count || !lines.insert(item.index).second ||
        !employees.insert(item.employee_id).second)
      throw HttpError(400, "Linhas ou funcionários repetidos.");
    items.push_back(item);
  }
  return items;
}

/// The checks against the stored records, item by item in mapping order, the first failure
/// answering. `matched` is the reading's rows matched at commit time.
void check_items(db::Connection& c, const std::vector<MappingItem>& items, const Json& matched,
                 const std::string& month) {
  std::unordered_map<std::int64_t, std::string> contracts;
  for (const Json& e : c.rows("SELECT id,reg,full_name,contract FROM employees"))
    contracts.emplace(payroll::row_int(e, "id"), std::string(payroll::row_text(e, "contract")));
  for (const MappingItem& item : items) {
    auto employee = contracts.find(item.employee_id);
    if (employee == contracts.end()) throw HttpError(400, "Funcionário não existe mais.");
    if (employee->second != "CLT") throw HttpError(409, "Freelancer deve ser lancado no calendario de diarias.");
    // Any salary plan live in the month would pay the salary a second time.
    if (c.int_value("SELECT 1 FROM plans WHERE employee_id=? AND rubric='salary' AND start_month<=? AND "
                    "(end_month='' OR end_month>=?) AND (cancelled_from='' OR cancelled_from>?) LIMIT 1",
                    {item.employee_id, month, month, month}))
      throw HttpError(409,
                      "Ha salario recorrente para um funcionario selecionado. Encerre essa recorrencia na competencia "
                      "antes de importar o PDF, para evitar pagamento duplicado.");
    const Json& line = matched.at(static_cast<std::size_t>(item.index));
    if (json_util::is_true(json_util::get(line, "duplicate")))
      throw HttpError(409, "Há registro duplicado no PDF. Corrija o arquivo de origem.");
    const bool as_suggested = payroll::row_text(line, "status") == "matched" &&
                              json_util::as_int64(json_util::get(line, "employee_id")) == item.employee_id;
    if (!as_suggested && !item.approved) throw HttpError(409, "Há divergências que precisam de aprovação explícita.");
  }
}

/// Commits `c`'s transaction with the file stored under `target`, unless something is already
/// under that name (a file, or a link left by anyone: never followed, never replaced). The file
/// is written under a temporary name, the transaction committed, then the file renamed into
/// place: a stop between the two leaves a temporary that the next start puts in place because
/// the committed import names it, and a refused commit leaves no file at all.
void commit_with_pdf(db::Connection& c, const fs::path& target, std::string_view bytes) {
  std::error_code ec;
  const fs::file_status present = fs::symlink_status(target, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) throw fs::filesystem_error("cannot examine stored PDF", target, ec);
  if (fs::exists(present)) return;
  server::write_file_atomically(target, bytes, [&](const fs::path&) { c.commit(); });
}

/// The document read, the library's own words on a file it could not read kept in the error log
/// (the person gets the plain reason).
Json read_pdf(std::string_view bytes) {
  try {
    return folha::parse_pdf(bytes);
  } catch (const folha::PdfIlegivel& e) {
    if (!e.detalhe().empty()) {
      try {
        server::erros().registrar("servidor", "Leitura de PDF", e.detalhe(), "/api/pdf/preview");
      } catch (const std::exception&) {
        // A log that cannot be written does not change the answer.
      }
    }
    throw;
  }
}

/// The employees the matched rows name.
std::unordered_set<std::int64_t> employee_ids(const Json& matched) {
  std::unordered_set<std::int64_t> ids;
  for (const Json& row : matched)
    if (auto id = json_util::as_int64(json_util::get(row, "employee_id"))) ids.insert(*id);
  return ids;
}

/// What the parts of a split document imported before add to this part's printed total: the
/// month's PDF salaries of the people this part does not map, when the total needs them (a part
/// that prints the whole document's total); 0 otherwise.
std::int64_t earlier_parts(db::Connection& c, const Json& info, const std::string& month,
                           const std::unordered_set<std::int64_t>& mapped) {
  if (!info.at("pdf_total_cents").is_number_integer()) return 0;
  const Json alone = folha::conciliacao(info);
  if (alone.at("diferenca") == 0 && alone.at("valores_a_parte") == 0) return 0;
  const std::int64_t earlier = folha::ja_importados(c, month, mapped);
  return earlier > 0 && folha::total_confere(info, earlier) ? earlier : 0;
}

}  // namespace

void post_pdf_preview(Handler& h, const Query& query) {
  std::string bytes = h._read(static_cast<std::size_t>(server::MAX_PDF));
  const std::string month = import_month(query);
  Json info = read_pdf(bytes);
  std::string hash = digest::sha256_hex(bytes);

  // Objects are built with their room: one that grows copies what it holds, the rows too. The
  // reading is kept with the preview once the reply has been taken from it, so it is not copied.
  Json reply = payroll::object_with_room(info.size() + 6);
  reply["preview_id"] = nullptr;  // the first key; its value once the preview is kept
  const std::string negatives_key(folha::LIQUIDOS_NEGATIVOS), apart_key(folha::VALORES_A_PARTE);
  for (auto it = info.begin(); it != info.end(); ++it) {
    if (it.key() != "rows" && it.key() != negatives_key && it.key() != apart_key) reply[it.key()] = it.value();
  }
  const Json& rows = info["rows"];
  const Json negatives = info.value(negatives_key, Json::array());
  const std::vector<Json> employees = employees_to_match();
  Json matched = folha::annotate_pdf_rows(rows, employees);
  // A person printed with a negative net is in the document: not among those it leaves out.
  Json missing;
  if (negatives.empty()) {
    missing = folha::sem_salario_no_pdf(rows, month, employees);
  } else {
    Json printed = rows;
    for (const Json& line : negatives) printed.push_back(line);
    missing = folha::sem_salario_no_pdf(printed, month, employees);
  }
  std::int64_t zero = 0;
  for (const Json& row : matched) zero += payroll::row_int(row, "cents") == 0 ? 1 : 0;
  reply["rows"] = std::move(matched);
  reply["sem_salario"] = std::move(missing);
  reply["valor_zero"] = zero;
  // Lines not imported, after every key the reply has always had; then the amounts set apart
  // and how the sum accounts for the printed total, parts already imported included.
  if (!negatives.empty()) reply[negatives_key] = negatives;
  reply[apart_key] = info.value(apart_key, Json::array());
  const std::unordered_set<std::int64_t> mapped = employee_ids(reply["rows"]);
  const std::int64_t earlier =
      server::database([&](db::Connection& c) { return earlier_parts(c, info, month, mapped); });
  reply["conciliacao"] = folha::conciliacao(info, earlier);

  Json entry = payroll::object_with_room(4);
  entry["bytes"] = std::move(bytes);
  entry["month"] = month;
  entry["info"] = std::move(info);
  entry["hash"] = std::move(hash);
  reply["preview_id"] = server::PREVIEWS.add(std::move(entry));
  h._json(reply);
}

void post_pdf_commit(Handler& h, const Query&) {
  const Json body = h._payload();
  const std::shared_ptr<const Json> entry = pending_preview(server::PREVIEWS, body, EXPIRED);
  const std::string& month = entry->at("month").get_ref<const std::string&>();
  const std::string& hash = entry->at("hash").get_ref<const std::string&>();
  const std::string& bytes = entry->at("bytes").get_ref<const std::string&>();
  const Json& info = entry->at("info");
  const Json& rows = info.at("rows");

  const Json& detected = info.at("detected_month");
  if (detected.is_string() && !detected.get_ref<const std::string&>().empty() && detected != month)
    throw HttpError(409, "Competência do PDF difere da selecionada. Selecione " + detected.get<std::string>() + ".");
  const Json& declared = info.at("pdf_total_cents");
  // Approval is judged on the matching of now, not on the one the preview showed. A total that
  // the parts imported before cannot make up is refused before the mapping is looked at; it is
  // checked again, for the people mapped, under the lock.
  const Json matched = folha::annotate_pdf_rows(rows, employees_to_match());
  const std::unordered_set<std::int64_t> matched_ids = employee_ids(matched);
  if (!folha::total_confere(info, server::database([&](db::Connection& c) {
        return earlier_parts(c, info, month, matched_ids);
      })))
    throw HttpError(409, TOTAL_DIFFERS);

  const std::vector<MappingItem> items = pdf_mapping(body, rows.size());
  std::int64_t sum = 0;
  for (const MappingItem& item : items) sum += payroll::row_int(rows.at(static_cast<std::size_t>(item.index)), "cents");

  const std::string stored_name = month + "_" + hash.substr(0, 14) + ".pdf";
  const fs::path stored = server::PDF_DIR / stored_name;
  {
    server::writing([&](db::Connection& c) {
      server::payroll().assert_open(c, month);
      // The total is checked under the lock: the parts of the document imported before count
      // as they are stored now.
      std::unordered_set<std::int64_t> mapped;
      for (const MappingItem& item : items) mapped.insert(item.employee_id);
      if (!folha::total_confere(info, earlier_parts(c, info, month, mapped)))
        throw HttpError(409, TOTAL_DIFFERS);
      check_items(c, items, matched, month);
      // The name is checked before the safety copy, so a refused retry neither pushes older
      // copies out of the twelve kept nor leaves anything behind.
      const std::string filename = import_file_name(body, "folha_importada.pdf");
      server::snapshot("antes_importacao");
      for (const MappingItem& item : items)
        book_entry(c, item.employee_id, month, "salary",
                   payroll::row_int(rows.at(static_cast<std::size_t>(item.index)), "cents"), "pdf");
      c.run(
          "INSERT INTO imports(created_at,competence,filename,digest,rows_found,rows_applied,sum_cents,"
          "pdf_total_cents,stored_pdf) VALUES(?,?,?,?,?,?,?,?,?)",
          {server::now(), month, filename, hash, rows.size(), items.size(), sum, json_util::as_int64(declared),
           stored_name});
      server::audit(c, "PDF de salários importado",
                    fmt::format("{} · {} · {}/{} salários · {} centavos", filename, month, items.size(), rows.size(),
                                sum));
      commit_with_pdf(c, stored, bytes);
    });
  }
  server::PREVIEWS.erase(json_util::get(body, "preview_id").get<std::string>());
  Json reply = ok_reply();
  reply["applied"] = items.size();
  reply["sum_cents"] = sum;
  h._json(reply);
}

}  // namespace web
