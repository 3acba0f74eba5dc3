/*
 * Applies one edit to the rubric catalogue: create, rename, hide or show. salvar_rubrica loads
 * three settings rows into a Catalogue, lets criar or alterar change it in memory and return the
 * audit text, then writes the three rows and the audit line on the same connection. A
 * ValidationError leaves before the first write. Built-in rubrics are constants, so their new
 * labels go to a separate map, while custom ones are edited in their own record.
 */
#include "server/rubric_editing.h"

#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <set>
#include <string>

#include "common/errors.h"
#include "common/json_text.h"
#include "common/names.h"
#include "common/text.h"
#include "server/state.h"
#include "store/data_access.h"
#include "store/rubricas_padrao.h"

namespace server {

namespace {

constexpr std::size_t LABEL_MAX = 40;
// Limits the slug alone; the "r_" in front and a suffix such as "_2" come on top.
constexpr std::size_t SLUG_MAX = 24;
constexpr std::size_t HINT_MAX = 120;

// The three settings rows as read, and where each rubric's record lives.
struct Catalogue {
  Json extra;    // the custom list as stored (items of another shape are kept and written back)
  Json rotulos;  // built-in id -> the user's label
  std::set<std::string> ocultas;
  std::map<std::string, std::optional<std::size_t>> index;  // id -> position in `extra`; none for a built-in
  // Counts the indexed custom rubrics, so stored items without a usable id, or repeating one, do
  // not use up the limit.
  std::size_t custom_count = 0;

  // `id` must be a key of `index`; at() throws otherwise. The reference points into `extra` or the
  // built-in list, so do not keep it across a change to `extra`.
  const Json& record(const std::string& id) const {
    auto position = index.at(id);
    if (position) return extra[*position];
    for (const Json& r : RUBRICAS_PADRAO)
      if (r["id"] == id) return r;
    throw std::logic_error("rubric not indexed");
  }
};

// A setting of the wrong JSON type is treated as empty, so the edit can go on.
Catalogue read_catalogue(db::Connection& c) {
  Catalogue cat;
  cat.extra = _setting_json(c, "rubricas_extra", Json::array());
  cat.rotulos = _setting_json(c, "rubricas_rotulos", Json::object());
  Json ocultas = _setting_json(c, "rubricas_ocultas", Json::array());
  if (!cat.extra.is_array()) cat.extra = Json::array();
  if (!cat.rotulos.is_object()) cat.rotulos = Json::object();
  if (ocultas.is_array())
    for (const Json& id : ocultas)
      if (id.is_string()) cat.ocultas.insert(id.get<std::string>());
  // Built-ins are indexed first: emplace keeps the existing key, so a stored custom item cannot
  // take over a built-in id, and of two custom items with one id the earlier wins.
  for (const Json& r : RUBRICAS_PADRAO) cat.index.emplace(r["id"].get<std::string>(), std::nullopt);
  for (std::size_t i = 0; i < cat.extra.size(); ++i) {
    const Json& r = cat.extra[i];
    if (!r.is_object() || !json_util::get(r, "id").is_string()) continue;
    if (cat.index.emplace(r["id"].get<std::string>(), i).second) ++cat.custom_count;
  }
  return cat;
}

// A missing label is passed on as empty text, leaving the verdict to valid_name.
std::string label_of(const Json& request) {
  return valid_name(json_util::has(request, "label") ? request["label"] : Json(""), "Nome da rubrica", LABEL_MAX);
}

// Compares without regard to case, against both the record's label and the user's. A renamed
// built-in therefore still reserves its first name, and hidden rubrics count as well.
bool label_taken(const Catalogue& cat, const std::string& label) {
  std::string key = unicode::casefold(label);
  auto same = [&](const Json& value) { return value.is_string() && unicode::casefold(value.get<std::string>()) == key; };
  for (const auto& entry : cat.index) {
    const std::string& id = entry.first;
    if (same(json_util::get(cat.record(id), "label")) || same(json_util::get(cat.rotulos, id))) return true;
  }
  return false;
}

// Each run of other characters becomes one underscore, written only once a further letter or digit
// follows: "Cesta - Natal 2" gives "cesta_natal_2", with none at the start.
std::string slug_of(const std::string& label) {
  std::string slug;
  bool pending = false;
  for (char c : ascii_only(label)) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (pending && !slug.empty()) slug.push_back('_');
      pending = false;
      slug.push_back(c);
    } else {
      pending = true;
    }
  }
  // The text is plain ASCII by now, so cutting by bytes cannot split a character. The cut may
  // leave an underscore at the end.
  slug.resize(std::min(slug.size(), SLUG_MAX));
  return slug.empty() ? "rubrica" : slug;
}

// Tries "r_cesta", then "r_cesta_2", "r_cesta_3" and so on until the id is free among built-in and
// custom rubrics.
std::string new_id(const Catalogue& cat, const std::string& label) {
  std::string base = "r_" + slug_of(label);
  std::string id = base;
  for (int n = 2; cat.index.count(id); ++n) id = base + "_" + std::to_string(n);
  return id;
}

// A hint that is too long is cut, not refused. A null or empty one gets a default text chosen by
// `kind`.
std::string hint_of(const Json& request, const std::string& kind) {
  const Json& hint = json_util::get(request, "hint");
  std::string text;
  if (hint.is_string())
    text = unicode::cut(hint.get<std::string>(), HINT_MAX);
  else if (!hint.is_null())
    throw ValidationError("Explicação da rubrica inválida.");
  if (text.empty()) text = kind == "credit" ? "Crédito personalizado." : "Desconto personalizado.";
  return text;
}

// All checks run before the append, so a refusal leaves the catalogue as it was. `index` and
// `custom_count` are not updated afterwards: a Catalogue serves one edit.
std::string criar(Catalogue& cat, const Json& p) {
  std::string label = label_of(p);
  const Json& kind_value = json_util::get(p, "kind");
  if (kind_value != "credit" && kind_value != "debit")
    throw ValidationError("Escolha se a rubrica é crédito ou desconto.");
  std::string kind = kind_value.get<std::string>();
  if (label_taken(cat, label)) throw ValidationError("Já existe uma rubrica com esse nome.");
  if (cat.custom_count >= RUBRICAS_EXTRA_MAX) throw ValidationError("Limite de 40 rubricas personalizadas.");
  std::string hint = hint_of(p, kind);
  cat.extra.push_back(Json{{"id", new_id(cat, label)}, {"label", label}, {"kind", kind}, {"hint", hint}});
  return "Criada: " + label + " (" + (kind == "credit" ? "crédito" : "desconto") + ")";
}

// The id is looked up before the action is examined, so an unknown rubric is reported first even
// when the action is invalid too.
std::string alterar(Catalogue& cat, const std::string& acao, const Json& p) {
  const Json& id_value = json_util::get(p, "id");
  auto found = id_value.is_string() ? cat.index.find(id_value.get<std::string>()) : cat.index.end();
  if (found == cat.index.end()) throw ValidationError("Rubrica não encontrada.");
  const std::string& id = found->first;
  if (acao == "renomear") {
    std::string label = label_of(p);
    // A position means a custom rubric, whose record is changed in place; a built-in has none and
    // gets an entry in `rotulos`.
    if (found->second)
      cat.extra[*found->second]["label"] = label;
    else
      cat.rotulos[id] = label;
    return "Renomeada: " + id + " → " + label;
  }
  if (acao == "ocultar") {
    if (id == "salary") throw ValidationError("O Salário líquido não pode ser ocultado.");
    cat.ocultas.insert(id);
    return "Ocultada: " + id;
  }
  if (acao == "mostrar") {
    // Showing a rubric that is not hidden changes nothing and still succeeds, as does hiding one
    // twice.
    cat.ocultas.erase(id);
    return "Reexibida: " + id;
  }
  throw ValidationError("Ação de rubrica inválida.");
}

}  // namespace

Json salvar_rubrica(const Json& p) {
  const Json& acao = json_util::get(p, "acao");
  writing([&](db::Connection& c) {
    Catalogue cat = read_catalogue(c);
    // An action that is not text becomes "", which matches no branch of alterar and ends in its
    // refusal.
    std::string detail = acao == "criar" ? criar(cat, p)
                                         : alterar(cat, acao.is_string() ? acao.get<std::string>() : "", p);
    Json ocultas = Json::array();
    for (const std::string& id : cat.ocultas) ocultas.push_back(id);
    // Replaced rather than updated in place: the rows move to the end of the table, which is
    // the order in which the month state (and every snapshot of it) lists the settings.
    auto replace = [&](std::string_view key, const Json& value) {
      c.run("INSERT OR REPLACE INTO settings(key,value) VALUES(?,?)", {key, json_text::dumps(value)});
    };
    // All three rows are rewritten on each edit, even if one changed, so they end up last in the
    // table in this same order.
    replace("rubricas_extra", cat.extra);
    replace("rubricas_rotulos", cat.rotulos);
    replace("rubricas_ocultas", ocultas);
    audit(c, "Rubricas", detail);
  });
  // Read after the write has finished, so the answer carries the catalogue as saved.
  return Json{{"ok", true}, {"rubricas", rubricas()}};
}

}  // namespace server
