// The purchases import: the store's monthly sheet read into people with their purchases and
// matched by name, kept until a commit charges the confirmed lines to their employees as the
// month's purchases (each item stored, and one value per employee).
#include <fmt/format.h>

#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "common/errors.h"
#include "importers/compras.h"
#include "payroll/month_support.h"
#include "server/http/import_routes.h"
#include "server/http/write_routes.h"
#include "server/snapshot.h"
#include "server/state.h"
#include "store/data_access.h"

namespace web {

namespace {

const std::string EXPIRED = "Prévia expirou. Carregue a planilha novamente.";
constexpr std::size_t MAX_PLANILHA = 5242880;
constexpr std::string_view RUBRIC = "comp_merc";

/// One sheet purchase on its way to an employee, with the sheet name of its person.
struct Purchase {
  const Json* item;
  const std::string* nome;
};

/// What the mapping charges one employee: the sum of its lines and their purchases.
struct Charge {
  std::int64_t cents = 0;
  std::vector<Purchase> purchases;
};

/// The confirmed lines gathered per employee, in the order employees first appear.
struct Charges {
  std::vector<std::int64_t> order;
  std::unordered_map<std::int64_t, Charge> by_employee;
};

/// Walks the mapping in list order; the first bad item answers.
Charges gather(const Json& body, const Json& linhas) {
  Charges out;
  std::set<std::int64_t> used;
  for (const Json& raw : mapping_list(body)) {
    const MappingItem item = mapping_item(raw, false);
    if (item.index < 0 || static_cast<std::uint64_t>(item.index) >= linhas.size() || !used.insert(item.index).second)
      throw HttpError(400, "Linha repetida.");
    const Json& line = linhas.at(static_cast<std::size_t>(item.index));
    const bool needs_check = payroll::row_text(line, "status") != "matched" ||
                             json_util::as_int64(json_util::get(line, "employee_id")) != item.employee_id ||
                             json_util::is_true(json_util::get(line, "subtotal_diverge"));
    if (needs_check && !item.approved)
      throw HttpError(409, "Há nomes ou subtotais divergentes que precisam ser marcados como conferidos.");

    auto [at, added] = out.by_employee.try_emplace(item.employee_id);
    if (added) out.order.push_back(item.employee_id);
    at->second.cents += payroll::row_int(line, "cents");
    // Each person of the sheet is within the ceiling; two tied to one employee may not be.
    if (at->second.cents > payroll::LIMIT || at->second.cents < -payroll::LIMIT)
      throw ValidationError(fmt::format("Linha {}: somadas às de outro nome do mesmo funcionário, as compras passam de "
                                        "{}, o maior que o sistema guarda.",
                                        payroll::row_int(line, "primeira_linha"), payroll::LIMIT_REAIS));
    const std::string& nome = line.at("nome").get_ref<const std::string&>();
    for (const Json& purchase : line.at("compras")) at->second.purchases.push_back({&purchase, &nome});
  }
  return out;
}

void store_purchases(db::Connection& c, std::int64_t employee_id, const std::string& month, const Charge& charge,
                     const std::string& arquivo, const std::string& stamp) {
  c.run("DELETE FROM compras_itens WHERE employee_id=? AND competence=? AND rubric=?", {employee_id, month, RUBRIC});
  SQLite::Statement insert = c.query(
      "INSERT INTO compras_itens(employee_id,competence,rubric,data,baixa,origem,historico,cents,nome_planilha,"
      "arquivo,linha,importado_em) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)");
  for (const Purchase& p : charge.purchases) {
    const Json& item = *p.item;
    insert.reset();
    const db::Param values[] = {employee_id,
                                month,
                                RUBRIC,
                                payroll::row_text(item, "data"),
                                payroll::row_text(item, "baixa"),
                                payroll::row_text(item, "origem"),
                                payroll::row_text(item, "historico"),
                                payroll::row_int(item, "cents"),
                                *p.nome,
                                arquivo,
                                payroll::row_int(item, "linha"),
                                stamp};
    int index = 1;
    for (const db::Param& v : values) v.bind(insert, index++);
    insert.exec();
  }
}

/// The stored purchase items that may repeat the sheet's: those dated within the days its matched
/// purchases span, of any month. The comparison itself is the importer's.
Json posted_before(const Json& linhas) {
  std::string first, last;
  bool any = false;
  for (const Json& line : linhas) {
    if (!line.at("employee_id").is_number_integer()) continue;
    for (const Json& purchase : line.at("compras")) {
      const std::string data(payroll::row_text(purchase, "data"));
      if (!any || data < first) first = data;
      if (!any || data > last) last = data;
      any = true;
    }
  }
  std::vector<Json> stored;
  if (any) {
    stored = server::database([&](db::Connection& c) {
      return c.rows(
          "SELECT employee_id,competence,data,cents,importado_em,arquivo FROM compras_itens WHERE rubric=? AND "
          "data BETWEEN ? AND ?",
          {RUBRIC, first, last});
    });
  }
  return compras::ja_lancadas(linhas, stored);
}

}  // namespace

void post_compras_preview(Handler& h, const Query& query) {
  const std::string raw = h._read(MAX_PLANILHA);
  const std::string month = import_month(query);
  Json reading = compras::ler_csv(raw);
  const std::vector<Json> employees =
      server::database([](db::Connection& c) { return c.rows("SELECT id,reg,full_name,short_name FROM employees"); });
  Json linhas = compras::conciliar(reading.at("pessoas"), Json(employees));

  Json entry = Json::object();
  entry["month"] = month;
  entry["linhas"] = linhas;
  Json reply = Json::object();
  reply["preview_id"] = server::COMPRAS_PREVIEWS.add(std::move(entry));
  for (auto it = reading.begin(); it != reading.end(); ++it) {
    if (it.key() != "pessoas") reply[it.key()] = std::move(it.value());
  }
  // After every key the preview has always had: where these purchases were posted before.
  Json posted = posted_before(linhas);
  reply["linhas"] = std::move(linhas);
  reply["ja_lancadas"] = std::move(posted);
  h._json(reply);
}

void post_compras_commit(Handler& h, const Query&) {
  const Json body = h._payload();
  const std::shared_ptr<const Json> entry = pending_preview(server::COMPRAS_PREVIEWS, body, EXPIRED);
  const std::string& month = entry->at("month").get_ref<const std::string&>();
  const Json& linhas = entry->at("linhas");
  const std::string label = payroll::RubricLabels(server::rubricas())(RUBRIC);
  const Charges charges = gather(body, linhas);

  std::int64_t total = 0;
  {
    server::writing([&](db::Connection& c) {
      server::payroll().assert_open(c, month);
      std::set<std::int64_t> ids;
      for (const Json& e : c.rows("SELECT id FROM employees")) ids.insert(payroll::row_int(e, "id"));
      for (std::int64_t id : charges.order) {
        if (!ids.contains(id)) throw HttpError(400, "Funcionário não existe mais.");
      }
      // The name is checked before the safety copy, so a refused retry does not push older
      // copies out of the twelve kept.
      const std::string arquivo = import_file_name(body, "compras.csv");
      server::snapshot("antes_compras");
      const std::string stamp = server::now();
      for (std::int64_t id : charges.order) store_purchases(c, id, month, charges.by_employee.at(id), arquivo, stamp);
      for (std::int64_t id : charges.order) {
        const std::int64_t cents = charges.by_employee.at(id).cents;
        book_entry(c, id, month, RUBRIC, cents, "compras");
        total += cents;
      }
      server::audit(c, "Planilha de compras importada",
                    fmt::format("{} · {} · {} · {} funcionários · {} centavos", arquivo, month, label,
                                charges.order.size(), total));
    });
  }
  server::COMPRAS_PREVIEWS.erase(json_util::get(body, "preview_id").get<std::string>());
  Json reply = ok_reply();
  reply["aplicados"] = charges.order.size();
  reply["total_cents"] = total;
  h._json(reply);
}

}  // namespace web
