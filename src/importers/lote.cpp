// Reading the employee sheet.
#include <optional>
#include <unordered_set>

#include "common/calendar.h"
#include "common/errors.h"
#include "common/names.h"
#include "common/regex.h"
#include "common/text.h"
#include "importers/importacao.h"
#include "importers/lote.h"
#include "payroll/constants.h"

namespace lote {

namespace {

constexpr std::string_view MSG_VAZIA = "Planilha vazia.";
constexpr std::string_view MSG_COLUNAS =
    "Use a planilha modelo do KAVU: faltam as colunas \"Registro\" e \"Nome completo\".";
constexpr std::string_view MSG_LIMITE = "No máximo 3.000 funcionários por planilha.";
constexpr std::string_view MSG_NENHUM = "Nenhum funcionário na planilha.";
constexpr std::string_view MSG_DIARIA = "diária inválida";
constexpr std::string_view MSG_DATA = "data inválida (use DD/MM/AAAA)";
constexpr std::string_view MSG_DATA_INEXISTENTE = "data inexistente no calendário";

// Column keys in the order their columns are looked for, with the header keys that name them.
enum Coluna { REG, FULL, SHORT, CONTRATO, SETOR, FUNCAO, DIARIA, INICIO, N_COLUNAS };
// Entries are compared with titles already reduced by _norm, so each must be bare capitals A-Z:
// "Diária (R$)" arrives as DIARIAR, its last R coming from the currency sign. No key stands in two
// lists, so one column cannot serve two fields.
const std::array<std::vector<std::string_view>, N_COLUNAS> CHAVES = {{
    {"REGISTRO", "MATRICULA", "CODIGO"},
    {"NOMECOMPLETO", "NOME"},
    {"NOMEABREVIADO", "APELIDO"},
    {"CONTRATO", "TIPO"},
    {"SETOR", "DEPARTAMENTO"},
    {"FUNCAO", "CARGO"},
    {"DIARIAR", "DIARIA"},
    {"INICIODOCONTRATO", "ADMISSAO", "INICIO"},
}};

using Posicoes = std::array<std::optional<std::size_t>, N_COLUNAS>;

// Gives each field the leftmost column whose title matches any of its keys; the order inside a key
// list sets no priority. With "Nome" in column 0 and "Nome completo" in column 3, FULL takes
// column 0. A field without a match stays unset, and ler decides which ones are required.
Posicoes colunas(const csv::Record& cab) {
  std::vector<std::string> chaves;
  for (const std::string& titulo : cab) chaves.push_back(_norm(titulo));
  Posicoes pos;
  for (std::size_t k = 0; k < N_COLUNAS; ++k) {
    for (std::size_t i = 0; i < chaves.size() && !pos[k]; ++i)
      for (std::string_view nome : CHAVES[k])
        if (chaves[i] == nome) pos[k] = i;
  }
  return pos;
}

// The stored registrations that are digits only, by numeric value (the digits without leading
// zeros, as server::normalize_reg writes them).
std::unordered_set<std::string> existentes(const std::vector<std::string>& registros) {
  // Registrations with other characters are skipped: a sheet row must have digits only to pass, so
  // they could never match one.
  std::unordered_set<std::string> out;
  for (const std::string& r : registros) {
    if (!unicode::decimal_digits(r).empty()) out.insert(server::normalize_reg(r));
  }
  return out;
}

// A record with no cells at all also counts as empty.
bool vazio(const csv::Record& l) {
  for (const std::string& c : l)
    if (!unicode::trim(c).empty()) return false;
  return true;
}

bool particula(std::string_view palavra) {
  std::string upper = unicode::upper(palavra);
  for (std::string_view p : PREPOSICOES)
    if (upper == p) return true;
  return false;
}

// The words are views into `s`, so the text behind it must outlive the result. A run of several
// spaces yields no empty word.
std::vector<std::string_view> palavras(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  for (std::size_t pos = 0; pos < s.size();) {
    // next_code_point advances `pos`, so the character's start is kept first: a word then ends
    // before its space and begins at its own first byte.
    std::size_t at = pos;
    bool space = unicode::is_space(unicode::next_code_point(s, pos));
    if (space && start != std::string_view::npos) out.push_back(s.substr(start, at - start)), start = std::string_view::npos;
    if (!space && start == std::string_view::npos) start = at;
  }
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

// Reads one filled record; `vistos` holds the registrations of the lines that passed so far.
Json linha(const csv::Record& l, const Posicoes& pos, std::int64_t numero, const std::unordered_set<std::string>& ja,
           std::unordered_set<std::string>& vistos) {
  // A column the sheet lacks and a record too short to reach it both read as an empty cell.
  auto cel = [&](Coluna k) { return pos[k] && *pos[k] < l.size() ? unicode::trim(l[*pos[k]]) : std::string(); };
  std::string contrato = unicode::upper(cel(CONTRATO));
  Json out = {{"linha", numero},
              {"reg", cel(REG)},
              {"full_name", unicode::collapse(cel(FULL))},
              {"short_name", unicode::collapse(cel(SHORT))},
              {"contract", contrato.empty() ? "CLT" : contrato},
              {"sector", cel(SETOR)},
              {"job_title", cel(FUNCAO)},
              {"daily_cents", 0},
              {"hired_on", ""},
              {"status", "novo"},
              {"motivo", ""}};
  // The row goes back with the values read so far and a single reason, since each failed check
  // returns at once.
  auto erro = [&](std::string_view motivo) {
    out["status"] = "erro";
    out["motivo"] = motivo;
    return out;
  };

  const std::string& cell = out["reg"].get_ref<const std::string&>();
  if (unicode::decimal_digits(cell).empty()) return erro("registro precisa ser só números");
  std::string reg = server::normalize_reg(cell);
  out["reg"] = reg;
  // The reference stays valid because the assignments below only replace values under other keys
  // that `out` already has.
  const std::string& nome = out["full_name"].get_ref<const std::string&>();
  if (unicode::length(nome) < 3) return erro("nome completo vazio");
  std::string c = out["contract"].get<std::string>();
  // The chained assignment keeps `c` and the output in step; the checks below read `c`.
  if (c == "FREELA" || c == "FREE" || c == "DIARISTA") out["contract"] = c = "FREELANCER";
  if (c != "CLT" && c != "FREELANCER") return erro("contrato deve ser CLT ou FREELANCER");
  try {
    out["daily_cents"] = _cents(cel(DIARIA));
  } catch (const ValidationError& e) {
    return erro(e.what());
  }
  // _cents gives 0 for an empty cell, which a CLT row may keep but a freelancer row may not.
  if (c == "FREELANCER" && out["daily_cents"].get<std::int64_t>() <= 0) return erro("freelancer precisa da diária");
  try {
    out["hired_on"] = _data(cel(INICIO));
  } catch (const ValidationError& e) {
    return erro(e.what());
  }
  if (out["short_name"].get_ref<const std::string&>().empty()) out["short_name"] = abreviar(nome);
  // The number is claimed only after the checks above, so a rejected row does not block a later
  // valid row with the same registration. Normalized forms are compared, so 007 repeats 7. A
  // second row for a stored number ends as "erro", not "existe", because this test runs first.
  if (!vistos.insert(reg).second) return erro("registro repetido na planilha");
  if (ja.count(reg)) {
    out["status"] = "existe";
    out["motivo"] = "registro já cadastrado (não será alterado)";
  }
  return out;
}

}  // namespace

std::string _norm(std::string_view v) {
  std::string out;
  for (char c : server::ascii_only(v)) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') out.push_back(c);
  }
  return out;
}

std::int64_t _cents(std::string_view txt) {
  // "R$ 1.234,56" is stripped to "1.234,56" before parsing and gives 123456.
  std::string t = unicode::trim(importacao::sem(importacao::sem(txt, "R$"), " "));
  if (t.empty()) return 0;
  auto cents = importacao::centavos_de_texto(t);
  if (!cents) throw ValidationError(std::string(MSG_DIARIA));
  // The store's ceiling, told at the preview rather than by a refusal at the commit.
  if (*cents > payroll::LIMIT) throw ValidationError("diária acima de " + std::string(payroll::LIMIT_REAIS));
  return *cents;
}

std::string _data(std::string_view txt) {
  static const regex::Pattern dmy(R"((\d{1,2})/(\d{1,2})/(\d{4}))");
  static const regex::Pattern ymd(R"((\d{4})-(\d{2})-(\d{2}))");
  std::string t = unicode::trim(txt);
  if (t.empty()) return {};
  int d = 0, m = 0, y = 0;
  auto number = [](std::string_view digits) { return std::stoi(unicode::decimal_digits(digits)); };
  if (auto a = dmy.full_match(t)) {
    d = number((*a)[1]), m = number((*a)[2]), y = number((*a)[3]);
  } else if (auto b = ymd.full_match(t)) {
    y = number((*b)[1]), m = number((*b)[2]), d = number((*b)[3]);
  } else {
    throw ValidationError(std::string(MSG_DATA));
  }
  // The month is tested before days_in_month is called, so that call only gets 1 to 12. 29/02/2023
  // fits the pattern but is refused here.
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > calendar::days_in_month(y, m))
    throw ValidationError(std::string(MSG_DATA_INEXISTENTE));
  return calendar::format({y, m, d});
}

std::string abreviar(std::string_view nome) {
  std::vector<std::string_view> p = palavras(nome);
  if (p.size() <= 2) return std::string(nome);
  std::string out(p.front());
  // The loop leaves out the first and last words, which are kept whole and never tested as
  // particles: "Ana Exemplo da Silva" becomes "Ana E. Silva".
  for (std::size_t i = 1; i + 1 < p.size(); ++i) {
    if (particula(p[i])) continue;
    // `end` becomes the byte length of the first character, so an accented initial is taken whole
    // rather than cut inside its UTF-8 sequence.
    std::size_t end = 0;
    unicode::next_code_point(p[i], end);
    out += ' ';
    out += unicode::upper(p[i].substr(0, end));
    out += '.';
  }
  out += " ";
  out += p.back();
  return out;
}

Json ler(std::string_view raw, const std::vector<std::string>& registros_existentes) {
  importacao::recusar_xlsx(raw);
  std::string texto = importacao::texto(raw);
  // One record more than allowed is requested, so that a sheet over the limit can be told from one
  // exactly at it.
  std::vector<csv::Record> registros = csv::read(texto, importacao::separador(texto), MAX_REGISTROS + 1);
  if (registros.empty()) throw ValidationError(std::string(MSG_VAZIA));
  Posicoes pos = colunas(registros.front());
  if (!pos[REG] || !pos[FULL]) throw ValidationError(std::string(MSG_COLUNAS));
  if (registros.size() > MAX_REGISTROS) throw ValidationError(std::string(MSG_LIMITE));

  std::unordered_set<std::string> ja = existentes(registros_existentes);
  std::unordered_set<std::string> vistos;
  Json linhas = Json::array();
  for (std::size_t i = 1; i < registros.size(); ++i) {
    if (vazio(registros[i])) continue;
    // The header is record 1, so the first row under it is 2. Blank records are skipped but still
    // counted, which keeps `linha` in step with the sheet's rows.
    linhas.push_back(linha(registros[i], pos, static_cast<std::int64_t>(i + 1), ja, vistos));
  }
  if (linhas.empty()) throw ValidationError(std::string(MSG_NENHUM));
  return linhas;
}

}  // namespace lote
