/*
 * Decodes uploaded bytes into text and turns printed amounts into whole cents, with no state kept
 * between calls. Amounts pass down a chain: centavos_de_texto rewrites the comma form with a full
 * stop, centavos_com_ponto splits there, and centavos checks the digits and computes. An
 * unreadable amount comes back as nullopt; an unreadable file throws ValidationError.
 */
#include "importers/importacao.h"

#include "common/encoding.h"
#include "common/errors.h"
#include "common/text.h"

namespace importacao {

void recusar_xlsx(std::string_view raw) {
  if (raw.substr(0, 4) == std::string_view("PK\x03\x04", 4)) throw ValidationError(std::string(MSG_XLSX));
}

std::string texto(std::string_view raw) {
  if (encoding::is_utf8(raw)) return std::string(encoding::without_bom(raw));
  if (auto latin = encoding::from_windows_1252(raw)) return std::move(*latin);
  throw ValidationError(std::string(MSG_CODIFICACAO));
}

char separador(std::string_view texto) {
  bool blank = unicode::trim(texto).empty();
  return csv::sniff(blank ? std::string_view() : unicode::first_line(texto));
}

std::optional<std::int64_t> centavos(std::string_view inteiro, std::string_view decimais) {
  std::string whole = unicode::decimal_digits(inteiro);
  if (whole.empty()) return std::nullopt;
  std::string frac;
  if (!decimais.empty()) {
    frac = unicode::decimal_digits(decimais);
    if (frac.empty() || frac.size() > 2) return std::nullopt;
  }
  frac.resize(2, '0');
  // Leading zeros go before the length check, so a long zero-padded amount is not refused as too
  // large.
  std::size_t first = whole.find_first_not_of('0');
  whole = first == std::string::npos ? "0" : whole.substr(first);
  // VALOR_MAXIMO holds twelve digits of reais.
  if (whole.size() > 12) return std::nullopt;
  // At most 999999999999 * 100 + 99, exactly VALOR_MAXIMO, so nothing here overflows.
  return std::stoll(whole) * 100 + std::stoll(frac);
}

std::optional<std::int64_t> centavos_com_ponto(std::string_view texto) {
  std::size_t dot = texto.find('.');
  if (dot == std::string_view::npos) return centavos(texto, {});
  std::string_view decimais = texto.substr(dot + 1);
  // centavos reads empty decimals as none given, so "12." must be refused here.
  if (decimais.empty()) return std::nullopt;
  return centavos(texto.substr(0, dot), decimais);
}

std::optional<std::int64_t> centavos_de_texto(std::string_view texto) {
  if (texto.find(',') == std::string_view::npos) return centavos_com_ponto(texto);
  std::string t;
  for (char c : texto) {
    if (c == '.') continue;
    // A second comma ends up in the decimals and is refused: "1,2,3" becomes "1.2.3", split into
    // "1" and "2.3".
    t.push_back(c == ',' ? '.' : c);
  }
  return centavos_com_ponto(t);
}

std::string sem(std::string_view s, std::string_view what) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t pos = 0;;) {
    std::size_t hit = s.find(what, pos);
    if (hit == std::string_view::npos) {
      out.append(s.substr(pos));
      return out;
    }
    out.append(s.substr(pos, hit - pos));
    // Text joined by a removal is not searched again: taking "ab" out of "aabb" leaves "ab".
    pos = hit + what.size();
  }
}

}  // namespace importacao
