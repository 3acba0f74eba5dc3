// The summary's text into rows: the line patterns the payroll software's report follows.
#include <unordered_map>
#include <unordered_set>

#include "common/errors.h"
#include "common/names.h"
#include "common/regex.h"
#include "common/text.h"
#include "importers/folha.h"
#include "importers/folha_palavras.h"
#include "importers/folha_pdf.h"
#include "importers/importacao.h"
#include "payroll/constants.h"
#include "payroll/month_support.h"

namespace folha {

namespace {

constexpr std::string_view MSG_SEM_TEXTO =
    "PDF sem texto selecionável (digitalização/imagem). Exporte um PDF textual do sistema de folha.";
constexpr std::string_view MSG_SEM_LINHAS =
    "Nenhuma linha de salário foi reconhecida. Use o resumo de líquidos da Alterdata ou uma planilha com registro, "
    "nome e valor em cada linha.";
constexpr std::string_view MSG_EXCESSO = "Quantidade excessiva de lançamentos no PDF.";
constexpr std::string_view MSG_VALOR_GRANDE = "O PDF traz um valor grande demais para ser lido: ";
constexpr std::string_view MSG_NEGATIVO = "Líquido negativo no PDF: não importado.";
constexpr std::string_view MSG_ACIMA_DO_LIMITE = "O PDF traz um valor acima de 999.999.999,99, o maior que o programa guarda, na linha: ";
constexpr std::string_view MSG_INCOMPLETO =
    "Valor impresso incompleto: não importado. Lance o salário desta pessoa à mão.";
constexpr std::string_view MSG_AMBIGUO =
    "Parte do valor impressa entre duas linhas, sem dono certo: não importado. Lance o salário desta pessoa à mão.";
constexpr std::string_view MSG_INVALIDO =
    "Valor quebrado em partes que juntas não formam um valor: não importado. Lance o salário desta pessoa à mão.";

#define WS "[" KAVU_REGEX_SPACE "]"
// A name's letters: A-Z, À-Ý (× included) and whatever case-blind matching takes for them: the
// lower-case forms (÷ and ÿ not), the dotted and dotless i, the long s, the Kelvin and Ångström signs.
#define LETRA "A-Za-z\\x{c0}-\\x{dd}\\x{e0}-\\x{f6}\\x{f8}-\\x{fd}\\x{130}\\x{131}\\x{17f}\\x{212a}\\x{212b}"

// A minus sign as printed: the hyphen, the minus sign, the dash word processors put for one.
#define MENOS "[\\-\\x{2212}\\x{2013}]"

struct Padroes {
  // A registration, a name that may run over lines, and an amount, each line of the report.
  // The name may hold the apostrophe typed any of the ways typesetters and word processors print
  // it (’, ʼ, `). A minus sign counts only where it stands with the amount: before it (after white
  // space: a hyphen that ends a name is the name's), before or after "R$", after the amount, or
  // parentheses around it (groups 3, 4, 5, 7, 8); group 6 is the amount. It begins with \G: tried
  // at one line start at a time (see linhas_de_salario).
  regex::Pattern linha{"(*LF)(?m)\\G^" WS "*(\\d{1,9})" WS "*([" LETRA "][" LETRA KAVU_REGEX_SPACE
                       ".\\-'\\x{b4}\\x{2019}\\x{2bc}`]{2,120}?)" WS "*(?:(?<=" WS ")(" MENOS ")" WS "*|(\\())?"
                       "(?:R\\$" WS "*(?:(" MENOS ")" WS "*)?)?"
                       "((?:\\d{1,3}(?:\\.\\d{3})+|\\d+),\\d{1,2})(?:" WS "*(" MENOS ")|(\\)))?" WS "*$"};
  regex::Pattern data{"(?<!\\d)(\\d{2})/(\\d{2})/(20\\d{2})(?!\\d)"};
  // Case-blind, with the dotted capital and the dotless small i read as i too.
  regex::Pattern liquidos{"(?i)l[i\\x{ed}\\x{131}\\x{130}]qu[i\\x{131}\\x{130}]dos"};
  // The total may carry the currency, as a spreadsheet's currency format prints it.
  regex::Pattern total_depois{"(?i)Total" WS "+por" WS "+Empresa" WS "*=>" WS "*(?:R\\$" WS "*)?([\\d.]+,\\d{2})"};
  regex::Pattern rotulo_total{"(?i)Total" WS "+por" WS "+Empresa"};
  regex::Pattern fim_com_valor{"\\d,\\d{1,2}" WS "*$"};
};

#undef MENOS
#undef LETRA
#undef WS

const Padroes& padroes() {
  static const Padroes p;
  return p;
}

// The period "01/MM/AAAA a DD/MM/AAAA" with a last day of 28 or more: the first date on the 1st
// whose very next date is in the same month and year.
// The dates are found one at a time: the period is printed at the top, and the rest of the
// document need not be searched.
Json mes_do_periodo(const regex::Subject& sujeito) {
  std::optional<regex::Match> a = padroes().data.search(sujeito);
  while (a) {
    std::optional<regex::Match> b = padroes().data.search(sujeito, a->end);
    if (!b) break;
    if ((*a)[1] == "01" && (*a)[2] == (*b)[2] && (*a)[3] == (*b)[3] && std::stoi(unicode::decimal_digits((*b)[1])) >= 28)
      return std::string((*a)[3]) + "-" + std::string((*a)[2]);
    a = std::move(b);
  }
  return nullptr;
}

bool tem_letra(std::string_view linha) {
  for (std::size_t pos = 0; pos < linha.size();) {
    char32_t cp = unicode::next_code_point(linha, pos);
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= 0xC0 && cp <= 0xFF)) return true;
  }
  return false;
}

bool fala_de_total(std::string_view linha) {
  for (std::size_t i = 0; i + 5 <= linha.size(); ++i) {
    std::size_t k = 0;
    while (k < 5 && (linha[i + k] | 0x20) == "total"[k]) ++k;
    if (k == 5) return true;
  }
  return false;
}

// Lines that end in an amount and hold a letter but were not read as a row nor are a total line.
// The rows are set aside first: they are nearly every line, and the pattern is the dear test.
std::int64_t linhas_ignoradas(std::string_view texto, const std::vector<regex::Match>& linhas) {
  std::unordered_set<std::string_view> reconhecidas;
  reconhecidas.reserve(linhas.size());
  for (const regex::Match& m : linhas) reconhecidas.insert(unicode::trim_view(m[0]));
  std::int64_t n = 0;
  for (std::string_view linha : unicode::split_lines(texto)) {
    if (reconhecidas.count(unicode::trim_view(linha))) continue;
    if (padroes().fim_com_valor.search(linha) && tem_letra(linha) && !fala_de_total(linha)) ++n;
  }
  return n;
}

// The first code point at or after `de` that is no white space (the end of the text if none).
std::size_t sem_espacos(std::string_view texto, std::size_t de) {
  while (de < texto.size()) {
    std::size_t depois = de;
    if (!unicode::is_space(unicode::next_code_point(texto, depois))) break;
    de = depois;
  }
  return de;
}

[[noreturn]] void grande_demais(std::string_view valor) {
  throw ValidationError(std::string(MSG_VALOR_GRANDE) + unicode::cut(valor, 40) + ".");
}

std::int64_t valor_da_linha(std::string_view valor) {
  auto cents = importacao::centavos_de_texto(valor);
  if (!cents) grande_demais(valor);
  return *cents;
}

// A row's amount, refused here when the store could not keep it: the commit would otherwise
// meet the refusal in the middle of its writes.
std::int64_t valor_da_linha(const regex::Match& m) {
  std::int64_t cents = valor_da_linha(m[6]);
  if (cents > payroll::LIMIT)
    throw ValidationError(std::string(MSG_ACIMA_DO_LIMITE) + unicode::cut(unicode::collapse(m[0]), 80) + ".");
  return cents;
}

// The name as printed, its lines joined by one space, but without one after a hyphen that ends a
// line right after a letter: a name wrapped at its hyphen.
std::string nome_impresso(std::string_view bruto) {
  std::string junto;
  junto.reserve(bruto.size());
  for (std::size_t i = 0; i < bruto.size(); ++i) {
    junto.push_back(bruto[i]);
    if (bruto[i] != '-' || i == 0 || bruto[i - 1] == '-' || unicode::is_space(static_cast<unsigned char>(bruto[i - 1])))
      continue;
    std::size_t fim = sem_espacos(bruto, i + 1);
    if (fim < bruto.size() && bruto.substr(i + 1, fim - i - 1).find('\n') != std::string_view::npos) i = fim - 1;
  }
  return unicode::collapse(junto);
}

// A footer that totals a group ("TOTAL DO SETOR 12 PESSOAS") is no person.
bool nome_de_total(std::string_view nome) {
  std::string palavra;
  auto e_total = [&] { return palavra == "TOTAL" || palavra == "SUBTOTAL" || palavra == "TOTAIS"; };
  for (char c : nome) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      palavra.push_back(static_cast<char>(c & ~0x20));
      continue;
    }
    if (e_total()) return true;
    palavra.clear();
  }
  return e_total();
}

// The records the page reading set apart (folha_pdf.h), taken out of the text: each line that
// begins with the mark becomes an empty line.
Json a_parte(std::string& texto) {
  Json lista = Json::array();
  if (texto.find(MARCA_A_PARTE) == std::string::npos) return lista;
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    std::size_t fim = texto.find('\n', inicio);
    if (fim == std::string::npos) fim = texto.size();
    if (texto[inicio] == MARCA_A_PARTE && fim - inicio > 1) {
      std::vector<std::string_view> campos;
      std::string_view linha(texto.data() + inicio + 2, fim - inicio - 2);
      for (std::size_t de = 0;;) {
        std::size_t tab = linha.find('\t', de);
        campos.push_back(linha.substr(de, tab == std::string_view::npos ? std::string_view::npos : tab - de));
        if (tab == std::string_view::npos) break;
        de = tab + 1;
      }
      const char motivo = texto[inicio + 1];
      if (campos.size() >= 3 && campos[0].empty()) {
        Json item = payroll::object_with_room(4);
        payroll::append(item, "reg", server::normalize_reg(campos[1]));
        payroll::append(item, "nome", unicode::collapse(campos[2]));
        Json fragmentos = Json::array();
        for (std::size_t k = 3; k < campos.size(); ++k) fragmentos.push_back(std::string(campos[k]));
        payroll::append(item, "fragmentos", std::move(fragmentos));
        payroll::append(item, "motivo", std::string(motivo == A_PARTE_AMBIGUO    ? MSG_AMBIGUO
                                                    : motivo == A_PARTE_INVALIDO ? MSG_INVALIDO
                                                                                 : MSG_INCOMPLETO));
        lista.push_back(std::move(item));
      }
      texto.erase(inicio, fim - inicio);
      fim = inicio;
    }
    inicio = fim + 1;
  }
  return lista;
}

std::size_t proxima_linha(std::string_view texto, std::size_t de) {
  std::size_t nl = texto.find('\n', de);
  return nl == std::string_view::npos ? texto.size() : nl + 1;
}

// A row that runs over lines to an amount of one decimal: the amount is the first piece of one
// wrapped in its cell whose rest stands elsewhere, and the lines between may be another row's (a
// wrapped amount's last digit read as a registration made up a person; a registration whose
// amount was left on the page before took the next person's name and amount). Read as printed it
// would be a cent or a person wrong: it is no row. A one-decimal amount on the registration's own
// line, and a row over lines to a whole amount, are kept as the report prints them.
bool quebrada_em_um_decimal(const regex::Match& m) {
  const std::string_view reg = m[1], valor = m[6];
  const std::string_view entre(reg.data() + reg.size(), static_cast<std::size_t>(valor.data() - (reg.data() + reg.size())));
  return entre.find('\n') != std::string_view::npos && decimais(valor) == 1;
}

// The row pattern's successive matches from the start of the text. The pattern begins only at a
// line start and its leading white space runs over blank lines, so every line start inside one
// run of white space leads to the very same attempt: each run is tried once, which keeps the scan
// linear however many blank lines a document holds.
std::vector<regex::Match> linhas_de_salario(const regex::Subject& sujeito) {
  std::string_view texto = sujeito.text();
  std::vector<regex::Match> linhas;
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    std::size_t primeiro = sem_espacos(texto, inicio);
    if (primeiro == texto.size()) break;
    std::size_t depois = primeiro;
    if (unicode::is_decimal_digit(unicode::next_code_point(texto, depois))) {
      auto m = padroes().linha.search(sujeito, inicio);
      if (m && !quebrada_em_um_decimal(*m)) {
        std::size_t fim = m->end;
        linhas.push_back(std::move(*m));
        inicio = texto[fim - 1] == '\n' ? fim : proxima_linha(texto, fim);
        continue;
      }
    }
    inicio = proxima_linha(texto, primeiro);
  }
  return linhas;
}

// The start of the code point that ends at `fim` (> 0) in valid UTF-8.
std::size_t anterior(std::string_view texto, std::size_t fim) {
  std::size_t p = fim - 1;
  while (p > 0 && (static_cast<unsigned char>(texto[p]) & 0xC0) == 0x80) --p;
  return p;
}

char32_t em(std::string_view texto, std::size_t p) { return unicode::next_code_point(texto, p); }

// "[\d.]+,\d{2}" printed right before `rotulo` with nothing but white space between, read
// backwards so that a long run of digits costs one pass.
std::optional<std::string_view> valor_antes(std::string_view texto, std::size_t rotulo) {
  std::size_t fim = rotulo;
  while (fim > 0 && unicode::is_space(em(texto, anterior(texto, fim)))) fim = anterior(texto, fim);
  std::size_t p = fim;
  for (int i = 0; i < 2; ++i) {
    if (p == 0 || !unicode::is_decimal_digit(em(texto, anterior(texto, p)))) return std::nullopt;
    p = anterior(texto, p);
  }
  if (p == 0 || texto[p - 1] != ',') return std::nullopt;
  std::size_t virgula = --p;
  while (p > 0) {
    char32_t cp = em(texto, anterior(texto, p));
    if (cp != '.' && !unicode::is_decimal_digit(cp)) break;
    p = anterior(texto, p);
  }
  if (p == virgula) return std::nullopt;
  return texto.substr(p, fim - p);
}

// The declared total: "Total por Empresa => V" wherever it stands, else the first "V Total por
// Empresa" (labels come in text order and each value lies between its label and the one before,
// so the first label with a value holds the earliest value).
Json total_declarado(const regex::Subject& sujeito) {
  std::string_view texto = sujeito.text();
  std::optional<std::string_view> achado;
  if (auto m = padroes().total_depois.search(sujeito)) achado = (*m)[1];
  for (std::size_t de = 0; !achado;) {
    auto rotulo = padroes().rotulo_total.search(sujeito, de);
    if (!rotulo) return nullptr;
    achado = valor_antes(texto, rotulo->start);
    de = rotulo->end;
  }
  std::string_view valor = *achado;
  std::size_t virgula = valor.rfind(',');
  std::string inteiro = importacao::sem(valor.substr(0, virgula), ".");
  auto cents = importacao::centavos(inteiro.empty() ? "0" : inteiro, valor.substr(virgula + 1));
  if (!cents) grande_demais(valor);
  return *cents;
}

// Whether the row's amount was printed negative.
bool negativo(const regex::Match& m) {
  return !m[3].empty() || !m[4].empty() || !m[5].empty() || !m[7].empty() || !m[8].empty();
}

}  // namespace

Json ler_texto(std::string_view bruto, int paginas) {
  std::string reparado;  // invalid bytes read as U+FFFD, so every pattern sees text
  std::optional<regex::Subject> sujeito = regex::Subject::of(bruto);
  if (!sujeito) {
    reparado = unicode::encode(unicode::decode(bruto));
    sujeito = regex::Subject::of(reparado);
  }
  Json separados;
  if (sujeito->text().find(MARCA_A_PARTE) != std::string_view::npos) {
    if (reparado.empty()) reparado = std::string(bruto);
    separados = a_parte(reparado);
    sujeito = regex::Subject::of(reparado);
  }
  std::string_view texto = sujeito->text();

  if (unicode::length(unicode::trim_view(texto)) < MIN_TEXTO) throw ValidationError(std::string(MSG_SEM_TEXTO));
  std::string formato = padroes().liquidos.search(*sujeito) ? "Resumo de Líquidos" : "Planilha de líquidos";
  Json mes = mes_do_periodo(*sujeito);
  std::vector<regex::Match> reconhecidas = linhas_de_salario(*sujeito);
  // A net printed negative is owed by nobody: never a row to pay, only shown. A footer that
  // totals a group is nobody at all.
  std::vector<regex::Match> linhas, negativas;
  for (regex::Match& m : reconhecidas) {
    if (nome_de_total(m[2])) continue;
    (negativo(m) ? negativas : linhas).push_back(m);
  }
  if (linhas.empty()) throw ValidationError(std::string(MSG_SEM_LINHAS));
  std::int64_t ignoradas = linhas_ignoradas(texto, reconhecidas);
  if (linhas.size() > MAX_LINHAS) throw ValidationError(std::string(MSG_EXCESSO));

  std::unordered_map<std::string, int> por_registro;
  std::vector<std::string> registros;
  for (const regex::Match& m : linhas) {
    registros.push_back(server::normalize_reg(m[1]));
    ++por_registro[registros.back()];
  }
  // Every object is built with its room and its keys appended (they are all new): an object
  // that grows copies what it holds, the rows too.
  Json rows = Json::array();
  rows.get_ref<Json::array_t&>().reserve(linhas.size());
  std::int64_t soma = 0;  // at most 2500 amounts up to payroll::LIMIT: no overflow
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const regex::Match& m = linhas[i];
    std::int64_t cents = valor_da_linha(m);
    soma += cents;
    Json& row = rows.emplace_back(payroll::object_with_room(5));
    payroll::append(row, "reg_raw", std::string(m[1]));
    payroll::append(row, "reg", registros[i]);
    payroll::append(row, "name", nome_impresso(m[2]));
    payroll::append(row, "cents", cents);
    payroll::append(row, "duplicate", por_registro[registros[i]] > 1);
  }
  Json info = payroll::object_with_room(9);
  payroll::append(info, "rows", std::move(rows));
  payroll::append(info, "detected_month", std::move(mes));
  payroll::append(info, "sum_cents", soma);
  payroll::append(info, "pdf_total_cents", total_declarado(*sujeito));
  payroll::append(info, "pages", paginas);
  payroll::append(info, "format", formato);
  payroll::append(info, "linhas_ignoradas", ignoradas);
  if (!negativas.empty()) {
    Json lista = Json::array();
    for (const regex::Match& m : negativas) {
      Json& linha = lista.emplace_back(payroll::object_with_room(5));
      payroll::append(linha, "reg_raw", std::string(m[1]));
      payroll::append(linha, "reg", server::normalize_reg(m[1]));
      payroll::append(linha, "name", nome_impresso(m[2]));
      payroll::append(linha, "cents", -valor_da_linha(m[6]));
      payroll::append(linha, "motivo", std::string(MSG_NEGATIVO));
    }
    payroll::append(info, std::string(LIQUIDOS_NEGATIVOS), std::move(lista));
  }
  if (separados.is_array() && !separados.empty()) payroll::append(info, std::string(VALORES_A_PARTE), std::move(separados));
  return info;
}

Json conciliacao(const Json& info, std::int64_t ja_importados) {
  const std::int64_t soma = info.at("sum_cents").get<std::int64_t>();
  std::int64_t negativos = 0;  // a few thousand amounts below VALOR_MAXIMO
  if (auto n = info.find(std::string(LIQUIDOS_NEGATIVOS)); n != info.end())
    for (const Json& l : *n) negativos -= l.at("cents").get<std::int64_t>();
  const auto separados = info.find(std::string(VALORES_A_PARTE));
  const bool ha_separados = separados != info.end() && !separados->empty();
  const Json& total = info.at("pdf_total_cents");

  Json c = payroll::object_with_room(6);
  payroll::append(c, "soma_linhas", soma);
  payroll::append(c, "liquidos_negativos", negativos);
  Json a_parte = 0, diferenca = nullptr;
  if (total.is_number_integer()) {
    const std::int64_t impresso = total.get<std::int64_t>();
    // The printed total may count the negative nets (taking them off) or leave them out; the
    // amounts set apart are the part of it that was not read.
    const std::int64_t contado = soma + ja_importados;
    std::int64_t falta = impresso - contado;
    if (falta != 0 && negativos > 0 && impresso == contado - negativos) falta = 0;
    if (ha_separados && falta > 0) {
      a_parte = falta;
      falta = 0;
    }
    diferenca = falta;
  }
  payroll::append(c, "valores_a_parte", std::move(a_parte));
  payroll::append(c, "ja_importados", ja_importados);
  payroll::append(c, "total_pdf", total);
  payroll::append(c, "diferenca", std::move(diferenca));
  return c;
}

bool total_confere(const Json& info, std::int64_t ja_importados) {
  const Json diferenca = conciliacao(info, ja_importados).at("diferenca");
  return diferenca.is_null() || diferenca == 0;
}

}  // namespace folha
