// Taking personal data out of error texts before they are stored or sent.
#include "acesso/error_log.h"

#include "common/regex.h"

namespace acesso {

namespace {

// Classes spelled out so that they mean exactly what the log's readers expect whatever the
// PCRE2 release: a word character is a letter, a digit of any script or "_", and white space
// is the str.isspace set (PCRE2's own \s leaves out U+001C..U+001F).
#define WORD "\\p{L}\\p{N}_"
#define SPACE KAVU_REGEX_SPACE

struct Substituicao {
  regex::Pattern padrao;
  std::function<std::string(const regex::Match&)> troca;
};

std::function<std::string(const regex::Match&)> fixa(std::string marcador) {
  return [marcador = std::move(marcador)](const regex::Match&) { return marcador; };
}

// A user folder keeps its place in the path, with the user's name taken out.
std::string usuario(const regex::Match& m) { return std::string(m[1]) + "[usuario]"; }

// The order matters: the CPF pattern runs first, so long runs of digits go eleven at a time.
const std::vector<Substituicao>& substituicoes() {
  static const std::vector<Substituicao> lista = [] {
    std::vector<Substituicao> v;
    v.push_back({regex::Pattern(R"(\d{3}\.?\d{3}\.?\d{3}-?\d{2})"), fixa("[cpf]")});
    v.push_back({regex::Pattern(R"(\d{2}\.?\d{3}\.?\d{3}/?\d{4}-?\d{2})"), fixa("[cnpj]")});
    // A match can only begin where a run of name characters begins (or where the search
    // resumes): the run ends at the same place whatever its start, so a start inside it fails
    // the same way, and trying each one made a long run without a domain quadratic.
    v.push_back({regex::Pattern("(?:\\G|(?<![" WORD ".+-]))[" WORD ".+-]+@[" WORD "-]+\\.[" WORD ".]+"),
                 fixa("[email]")});
    v.push_back({regex::Pattern("R\\$[" SPACE "]*[\\d.,]+"), fixa("[valor]")});
    v.push_back({regex::Pattern(R"(([A-Za-z]:\\Users\\)[^\\]+)"), usuario});
    v.push_back({regex::Pattern(R"((/home/|/Users/)[^/]+)"), usuario});
    return v;
  }();
  return lista;
}

#undef WORD
#undef SPACE

}  // namespace

std::string _limpar(const Json& texto) {
  if (!json_util::truthy(texto)) return "";
  std::string out = _texto(texto);
  for (const Substituicao& s : substituicoes()) out = s.padrao.replace_all(out, s.troca);
  return out;
}

}  // namespace acesso
