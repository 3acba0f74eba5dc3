// The summary's words as the reading takes them (folha_palavras.h).
#include "importers/folha_palavras.h"

#include <algorithm>

#include "common/utf8.h"

namespace folha {

namespace {


bool letra(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7;
}

// A letter of a name, or a mark a printed name holds: full stop, hyphen, the apostrophes and
// accents typed for one.
bool letra_de_nome(char32_t c) {
  return letra(c) || c == '.' || c == '-' || c == '\'' || c == '`' || c == 0xB4 || c == 0x2019 || c == 0x02BC ||
         (c >= 0x300 && c <= 0x36F);
}

// The minus signs producers print: the hyphen, the minus sign, the en dash.
constexpr std::string_view MENOS[] = {"-", "\u2212", "\u2013"};

std::size_t menos_no_inicio(std::string_view t) {
  for (std::string_view m : MENOS)
    if (t.substr(0, m.size()) == m) return m.size();
  return 0;
}

std::size_t menos_no_fim(std::string_view t) {
  for (std::string_view m : MENOS)
    if (t.size() > m.size() && t.substr(t.size() - m.size()) == m) return m.size();
  return 0;
}

// "1.234,56", "1234,5": groups of three after the first one to three digits, or a plain run;
// then a comma and one or two decimals.
bool montante(std::string_view t) {
  const std::size_t virgula = t.find(',');
  if (virgula == std::string_view::npos || virgula == 0) return false;
  const std::string_view inteiro = t.substr(0, virgula), frac = t.substr(virgula + 1);
  if (frac.empty() || frac.size() > 2 || !std::all_of(frac.begin(), frac.end(), digito)) return false;
  if (std::all_of(inteiro.begin(), inteiro.end(), digito)) return true;
  const std::size_t ponto = inteiro.find('.');
  if (ponto == 0 || ponto > 3 || !std::all_of(inteiro.begin(), inteiro.begin() + static_cast<std::ptrdiff_t>(ponto), digito))
    return false;
  for (std::size_t i = ponto; i < inteiro.size(); i += 4) {
    if (inteiro.size() - i < 4 || inteiro[i] != '.') return false;
    if (!std::all_of(inteiro.begin() + static_cast<std::ptrdiff_t>(i) + 1, inteiro.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                     digito))
      return false;
  }
  return true;
}

// The amount without its sign or parentheses.
std::string_view sem_sinal(std::string_view t) {
  if (!t.empty() && t.front() == '(') t.remove_prefix(1);
  else t.remove_prefix(menos_no_inicio(t));
  if (!t.empty() && t.back() == ')') t.remove_suffix(1);
  else t.remove_suffix(menos_no_fim(t));
  return t;
}

bool leader(char32_t c) { return c == '.' || c == '_' || c == 0xB7 || (c >= 0x2024 && c <= 0x2026); }

// How many bytes of leader characters `t` begins (or, `do_fim`, ends) with, and how many
// characters they are.
std::pair<std::size_t, std::size_t> leaders(std::string_view t, bool do_fim) {
  std::size_t bytes = 0, n = 0;
  if (!do_fim) {
    for (std::size_t pos = 0; pos < t.size();) {
      if (!leader(unicode::read_utf8(t, pos))) break;
      bytes = pos;
      ++n;
    }
    return {bytes, n};
  }
  std::size_t fim = t.size();
  while (fim > 0) {
    std::size_t p = fim - 1;
    while (p > 0 && (static_cast<unsigned char>(t[p]) & 0xC0) == 0x80) --p;
    std::size_t q = p;
    if (!leader(unicode::read_utf8(t, q))) break;
    fim = p;
    ++n;
  }
  return {t.size() - fim, n};
}

// "R$" before the amount, after its sign or parenthesis or before them: the amount as if printed
// without it ("-R$ 1,00" and "R$ -1,00" both read "-1,00").
std::string sem_moeda(std::string_view t) {
  std::string antes;
  if (!t.empty() && t.front() == '(') {
    antes = "(";
    t.remove_prefix(1);
  }
  if (std::size_t m = menos_no_inicio(t); m > 0 && t.substr(m, 2) == "R$") {
    antes += t.substr(0, m);
    t.remove_prefix(m);
  }
  if (t.substr(0, 2) != "R$") return {};
  t.remove_prefix(2);
  // A spreadsheet's currency format puts a no-break space after the sign.
  for (std::string_view espaco : {"\u00a0", "\u202f"})
    if (t.substr(0, espaco.size()) == espaco) t.remove_prefix(espaco.size());
  return antes + std::string(t);
}

Tipo tipo_de(std::string_view t) {
  if (t.empty()) return Tipo::Outro;
  if (t.size() <= 9 && std::all_of(t.begin(), t.end(), digito)) return Tipo::Registro;
  if (eh_valor(t)) return Tipo::Valor;
  if (std::string_view m = t.substr(!t.empty() && t.front() == '(' ? 1 : 0); m.substr(menos_no_inicio(m)) == "R$")
    return Tipo::Moeda;
  if (menos_no_inicio(t) == t.size()) return Tipo::Sinal;
  std::string_view nucleo = sem_sinal(t);
  if (!nucleo.empty() && std::any_of(nucleo.begin(), nucleo.end(), digito) &&
      std::all_of(nucleo.begin(), nucleo.end(), [](char c) { return digito(c) || c == '.' || c == ','; }) &&
      nucleo.find_first_of(".,") != std::string_view::npos)
    return Tipo::Parcial;
  char32_t anterior = 0;
  for (std::size_t pos = 0; pos < t.size();) {
    char32_t c = unicode::read_utf8(t, pos);
    if (!letra_de_nome(c) && !((c == 0x2212 || c == 0x2013) && letra(anterior))) return Tipo::Outro;
    anterior = c;
  }
  return Tipo::Nome;
}

// A name's minus sign or dash after a letter is its hyphen.
std::string hifens(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  char32_t anterior = 0;
  for (std::size_t pos = 0; pos < t.size();) {
    char32_t c = unicode::read_utf8(t, pos);
    unicode::append_utf8(out, (c == 0x2212 || c == 0x2013) && letra(anterior) ? U'-' : c);
    anterior = c;
  }
  return out;
}

}  // namespace

bool digito(char c) { return c >= '0' && c <= '9'; }

bool eh_valor(std::string_view t) { return montante(sem_sinal(t)); }

std::size_t decimais(std::string_view t) {
  t = sem_sinal(t);
  if (!montante(t)) return 0;
  return t.size() - t.find(',') - 1;
}

PalavraLida ler_palavra(std::string_view bruto) {
  std::string texto(bruto);
  // The reading's own mark for a record set apart (folha_pdf.h) never comes from a page.
  std::replace(texto.begin(), texto.end(), '\x1A', '?');
  std::string_view t = texto;
  if (t.empty()) return {};
  if (leaders(t, false).first == t.size()) return {std::string(t), Tipo::Outro, true};

  // Leader dots run up to the amount, or on from the name's last letter.
  if (auto [bytes, n] = leaders(t, false); n >= 2) {
    std::string_view resto = t.substr(bytes);
    if (eh_valor(resto) || !sem_moeda(resto).empty()) t = resto;
  }
  if (auto [bytes, n] = leaders(t, true); n >= 2 && bytes < t.size()) {
    std::string_view resto = t.substr(0, t.size() - bytes);
    if (tipo_de(resto) == Tipo::Nome) t = resto;
  }
  if (std::string valor = sem_moeda(t); !valor.empty() && eh_valor(valor)) return {valor, Tipo::Valor, false};
  const Tipo tipo = tipo_de(t);
  return {tipo == Tipo::Nome ? hifens(t) : std::string(t), tipo, false};
}

}  // namespace folha
