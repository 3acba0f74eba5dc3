#pragma once
// What one printed word of the summary can be, and the word as the reading takes it: the
// decorations producers print around a row (dotted leaders, signature rules, the currency sign)
// are told apart from the registration, the name and the amount. Used by the page reading
// (folha_linhas.cpp) in the reading program.
#include <cstddef>
#include <string>
#include <string_view>

namespace folha {

/// A registration (1 to 9 digits), an amount (signed or not), a piece of an amount wrapped in its
/// cell ("13.559," or ",11"; a lone run of digits is typed Registro), the currency sign "R$"
/// (with a minus before it, "-R$"), a minus sign standing alone, a piece of a name, or anything
/// else.
enum class Tipo { Registro, Valor, Parcial, Moeda, Sinal, Nome, Outro };

struct PalavraLida {
  std::string texto;     // what the reading writes for it
  Tipo tipo = Tipo::Outro;
  bool enfeite = false;  // a leader or a rule: no text of the record, left out
};

/// The word as read: a run of dots or underscores is a decoration; leader dots touching an
/// amount or ending a name are taken off it; "R$" joined to an amount is the amount's currency
/// ("R$-1.234,56" and "-R$1.234,56" are "-1.234,56"); a minus sign or dash inside a name (U+2212,
/// U+2013) is its hyphen. The text is never changed otherwise.
PalavraLida ler_palavra(std::string_view texto);

/// Whether `t` is an amount as the summary prints it ("1.234,56", "0,5"), with a sign before or
/// after it or parentheses around it.
bool eh_valor(std::string_view t);

/// Whether `c` is an ASCII digit, the only digits a summary prints in its numbers.
bool digito(char c);

/// How many decimals the amount `t` prints (1 or 2); 0 when it is no amount.
std::size_t decimais(std::string_view t);

}  // namespace folha
