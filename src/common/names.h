#pragma once
// The name key, the registration-number form and the short-text validators shared by the imports
// and the write routes. Pure functions: no state, no lock, no file. They keep the shell's
// namespace, under which every caller knows them, while living below every layer that uses them.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/json.h"

namespace server {

/// The compatibility decomposition (NFKD) of `v` with every non-ASCII character dropped.
std::string ascii_only(std::string_view v);

/// The matching key of a name: NFKD, ASCII only, upper case, every run of characters other than
/// A-Z and 0-9 made one space, no space at either end (may be empty).
std::string normalize_name(std::string_view v);

/// A registration in comparable form: trimmed; when it is all decimal digits (of any script),
/// their value in ASCII without leading zeros ("0" for zeros only), computed digit by digit so
/// any length works; otherwise the trimmed text upper-cased.
std::string normalize_reg(std::string_view v);

/// A registration typed on its own: a text (or an integer) of 1 to 30 decimal digits once
/// trimmed, else "Registro: use apenas números."; returned through normalize_reg.
std::string valid_reg(const Json& v);

/// A short free text: not a text gives "<what> inválido."; whitespace runs become one blank and
/// the ends are trimmed; 1 to `limit` code points, else "<what> deve conter entre 1 e <limit>
/// caracteres."; with `letters_only`, only A-Z, a-z, À-Ö, Ø-ö, ø-ÿ and the blank, else
/// "<what>: use apenas letras e espaços.". Returns the collapsed text.
std::string valid_name(const Json& v, std::string_view what, std::size_t limit = 200, bool letters_only = false);

}  // namespace server
