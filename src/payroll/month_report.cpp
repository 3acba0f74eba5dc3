// The month report: one month state condensed into totals for the company and for each sector.
#include <algorithm>
#include <optional>
#include <unordered_set>

#include "common/text.h"
#include "payroll/month_support.h"
#include "payroll/payroll.h"

namespace {

using payroll::append;
using payroll::NO_SECTOR;
using payroll::row_int;
using payroll::row_list;
using payroll::row_text;

// Condenses one month state into a company block and one block per sector, then assembles them
// with vacations, terminations and negative balances into a single JSON report. Each total in the
// state's entries is added to the general block and to its person's sector block in the same step,
// so both levels come from the same figures. A sector's block is created the first time one of its
// people appears, and the sectors are sorted only when written. The state is read and never
// changed, and it must outlive the builder, which keeps references and pointers into it.
const Json& field(const Json& obj, std::string_view key) { return json_util::get(obj, key); }

// Running sums for the company or one sector. The columns vector keeps the rubric order for
// output, while column_of maps a rubric to its index there, so both must grow together.
struct Block {
  std::string label;
  std::int64_t credits = 0, debits = 0, clt = 0, freelancer = 0, days = 0;
  std::unordered_set<std::int64_t> people;
  std::vector<std::pair<std::string, std::int64_t>> columns;
  std::unordered_map<std::string, std::size_t> column_of;
  // Left unset until the sector meets a termination, which lets the output tell "no termination"
  // from a termination with a zero amount.
  std::optional<std::int64_t> fgts, rescisoes;

  Block(std::string label_, const std::vector<std::string>& rubric_ids) : label(std::move(label_)) {
    columns.reserve(rubric_ids.size());
    for (const std::string& id : rubric_ids) {
      column_of.emplace(id, columns.size());
      columns.emplace_back(id, 0);
    }
  }

  // A rubric the catalogue lacks gets a column of its own after the listed ones.
  void add_to_column(const std::string& rubric, std::int64_t cents) {
    // The candidate index is the size before the append. With three columns, an unlisted rubric is
    // given index 3 and then appended at exactly that place; a known rubric keeps its old index.
    auto [it, fresh] = column_of.emplace(rubric, columns.size());
    if (fresh) columns.emplace_back(rubric, 0);
    columns[it->second].second += cents;
  }

  Json to_json() const {
    // Nine members are written here and build appends eight more to the general block, hence 17. A
    // sector block gains at most two.
    Json out = payroll::object_with_room(17);  // the general block's figures follow
    append(out, "label", label);
    append(out, "credits", credits);
    append(out, "debits", debits);
    append(out, "net", credits - debits);
    append(out, "clt", clt);
    append(out, "freelancer", freelancer);
    // People are held as a set, so someone with several rubrics counts once.
    append(out, "people", static_cast<std::int64_t>(people.size()));
    append(out, "days", days);
    Json cols = payroll::object_with_room(columns.size());
    for (const auto& [id, cents] : columns) append(cols, id, cents);
    append(out, "rubrics", std::move(cols));
    return out;
  }
};

// Meant for one report: the sector blocks live in the builder and build adds to them, so a second
// build on the same object would count the sector figures twice.
class ReportBuilder {
 public:
  ReportBuilder(const Payroll& book, const Json& state) : book_(book), state_(state) {
    for (const Json& r : book.rubrics) {
      std::string id(row_text(r, "id"));
      // Only the first appearance of a rubric id counts, which keeps the column order equal to the
      // catalogue's and the column indexes unbroken.
      if (std::find(rubric_ids_.begin(), rubric_ids_.end(), id) == rubric_ids_.end()) rubric_ids_.push_back(id);
    }
    // Stores pointers into the state's own employee list rather than copies.
    for (const Json& e : row_list(state, "employees")) people_.emplace(row_int(e, "id"), &e);
  }

  Json build(const Json& m) {
    Block general("Consolidado geral", rubric_ids_);
    std::vector<std::int64_t> order;  // people by first total
    std::unordered_map<std::int64_t, std::int64_t> balance;

    for (const Json& total : row_list(state_, "entries")) {
      const std::int64_t id = row_int(total, "employee_id");
      const std::string rubric(row_text(total, "rubric"));
      const std::int64_t cents = row_int(total, "cents");
      // This reference points into the sectors_ vector and is good only until another block is
      // created, so block_of must not be called again while it is in use.
      Block& sector = block_of(id);
      const bool credit = is_credit(rubric);
      const bool freelancer = row_text(person(id), "contract") == "FREELANCER";
      // The clt and freelancer figures split the credits alone; debits are not divided by
      // contract.
      for (Block* b : {&general, &sector}) {
        b->people.insert(id);
        b->add_to_column(rubric, cents);
        if (credit) {
          b->credits += cents;
          (freelancer ? b->freelancer : b->clt) += cents;
        } else {
          b->debits += cents;
        }
      }
      auto [it, fresh] = balance.emplace(id, 0);
      if (fresh) order.push_back(id);
      it->second += credit ? cents : -cents;
    }

    // Days come from the components, because the totals above carry only money. A person with no
    // total can still bring a sector block into being here.
    for (const Json& comp : row_list(state_, "components")) {
      if (row_text(comp, "type") != "freelance") continue;
      const std::int64_t days = row_int(comp, "days");
      general.days += days;
      block_of(row_int(comp, "employee_id")).days += days;
    }

    Json negativos = Json::array();
    std::int64_t saldo_negativo = 0;
    for (std::int64_t id : order) {
      if (balance[id] >= 0) continue;
      // The balance is below zero, so subtracting it adds its size: -300 raises saldo_negativo by
      // 300.
      saldo_negativo -= balance[id];
      Json record = payroll::object_with_room(2);
      append(record, "employee_id", id);
      append(record, "cents", -balance[id]);
      negativos.push_back(std::move(record));
    }

    Json ferias = Json::array();
    std::int64_t ferias_pendentes = 0, bruto = 0, desc = 0;
    for (const Json& f : row_list(state_, "ferias")) {
      // Vacations not paid in this month are left out of the list, the sums and the pending count
      // alike.
      if (!json_util::is_true(field(f, "paga_nesta"))) continue;
      ferias_pendentes += json_util::is_true(field(f, "pendente")) ? 1 : 0;
      bruto += row_int(f, "bruto_cents");
      desc += row_int(f, "desc_cents");
      ferias.push_back(f);
    }

    Json rescisoes = Json::array();
    std::int64_t rescisoes_pendentes = 0, fgts = 0, verbas = 0;
    for (const Json& x : row_list(state_, "rescisoes")) {
      rescisoes_pendentes += json_util::is_true(field(x, "pendente")) ? 1 : 0;
      fgts += row_int(x, "fgts_cents");
      verbas += row_int(x, "verbas_cents");
      Block& sector = block_of(row_int(x, "employee_id"));
      // value_or sets the figure even when the amount is zero, so the sector still shows it.
      sector.fgts = sector.fgts.value_or(0) + row_int(x, "fgts_cents");
      sector.rescisoes = sector.rescisoes.value_or(0) + 1;
      rescisoes.push_back(x);
    }

    Json g = general.to_json();
    append(g, "saldo_negativo", saldo_negativo);
    // Adding the negative balances back leaves the sum of the nets above zero. With nets of 500
    // and -300, credits less debits give 200, and 200 + 300 = 500.
    append(g, "efetivo", general.credits - general.debits + saldo_negativo);
    append(g, "ferias", static_cast<std::int64_t>(ferias.size()));
    append(g, "ferias_bruto", bruto);
    append(g, "ferias_desc", desc);
    append(g, "fgts", fgts);
    append(g, "rescisoes", static_cast<std::int64_t>(rescisoes.size()));
    append(g, "verbas", verbas);

    std::int64_t unassigned = 0;
    // Counts only people who have at least one total in the month, not every employee without a
    // sector.
    for (std::int64_t id : general.people) unassigned += row_text(person(id), "sector").empty() ? 1 : 0;

    Json report = payroll::object_with_room(15);
    append(report, "month", m);
    append(report, "ferias", std::move(ferias));
    append(report, "ferias_pendentes", ferias_pendentes);
    append(report, "rescisoes", std::move(rescisoes));
    append(report, "rescisoes_pendentes", rescisoes_pendentes);
    append(report, "general", std::move(g));
    append(report, "sectors", sectors());
    append(report, "rubrics", field(state_, "rubrics"));
    append(report, "settings", field(state_, "settings"));
    append(report, "closed", field(state_, "closed"));
    append(report, "closed_at", field(state_, "closed_at"));
    append(report, "unassigned", unassigned);
    // The size has to be read before the next line moves the list away.
    append(report, "negative_count", static_cast<std::int64_t>(negativos.size()));
    append(report, "negativos", std::move(negativos));
    std::int64_t held = 0;
    for (const Json& item : row_list(state_, "scheduled_items")) held += row_text(item, "state") == "held" ? 1 : 0;
    append(report, "held_count", held);
    return report;
  }

 private:
  const Json& person(std::int64_t id) const {
    // One shared empty object stands in for an id the employee list lacks, so callers always get a
    // valid reference.
    static const Json nobody = Json::object();
    auto it = people_.find(id);
    return it == people_.end() ? nobody : *it->second;
  }

  bool is_credit(const std::string& rubric) const { return payroll::is_credit(book_.kinds, rubric); }

  // Finds or creates the block for a person's sector; an empty sector falls under NO_SECTOR. The
  // label is copied into the index before it is moved into the block.
  Block& block_of(std::int64_t id) {
    std::string_view sector = row_text(person(id), "sector");
    std::string label(sector.empty() ? NO_SECTOR : sector);
    auto it = sector_of_.find(label);
    if (it != sector_of_.end()) return sectors_[it->second];
    sector_of_.emplace(label, sectors_.size());
    return sectors_.emplace_back(std::move(label), rubric_ids_);
  }

  // By full case folding, then code point (UTF-8 bytes order as code points do); labels that
  // fold alike keep the order in which their blocks were created.
  Json sectors() const {
    // The pointers hold because no block is added while sorting.
    std::vector<std::pair<std::string, const Block*>> keyed;
    for (const Block& b : sectors_) keyed.emplace_back(unicode::casefold(b.label), &b);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json out = Json::array();
    for (const auto& [key, b] : keyed) {
      Json block = b->to_json();
      if (b->fgts) append(block, "fgts", *b->fgts);
      if (b->rescisoes) append(block, "rescisoes", *b->rescisoes);
      out.push_back(std::move(block));
    }
    return out;
  }

  const Payroll& book_;
  const Json& state_;
  std::vector<std::string> rubric_ids_;
  std::unordered_map<std::int64_t, const Json*> people_;
  std::vector<Block> sectors_;  // in creation order
  std::unordered_map<std::string, std::size_t> sector_of_;
};

}  // namespace

// The temporary state lives until the inner call returns, which is as long as the builder needs
// it.
Json Payroll::report(const Json& m) const { return report(m, get_state(m)); }

Json Payroll::report(const Json& m, const Json& state) const { return ReportBuilder(*this, state).build(m); }
