#include "acesso/error_log.h"

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <typeinfo>

#include "common/clock.h"
#include "common/exception_text.h"
#include "common/files.h"
#include "common/json_text.h"
#include "common/random.h"
#include "common/text.h"
#include "common/utf8_path.h"

namespace acesso {

std::mutex Erros::lock;

namespace {

#ifdef _WIN32
constexpr std::string_view FIM_DE_LINHA = "\r\n";
#else
constexpr std::string_view FIM_DE_LINHA = "\n";
#endif

constexpr std::size_t MANTER = 500;
constexpr std::size_t TIPO_MAX = 80;
constexpr std::size_t MENSAGEM_MAX = 300;
constexpr std::size_t ONDE_MAX = 160;
constexpr std::size_t PILHA_MAX = 4000;

// How long a rewrite waits for another instance's rewrite of the same log.
constexpr std::chrono::seconds ESPERA_OUTRA_INSTANCIA{10};

// Records are separated by line ends only: U+2028, U+2029 and U+0085 are written raw inside
// messages and must not split a record.
std::vector<std::string> linhas_de(std::string_view texto) {
  std::vector<std::string> out;
  std::size_t inicio = 0;
  std::size_t i = 0;
  while (i < texto.size()) {
    char ch = texto[i];
    if (ch != '\n' && ch != '\r') {
      ++i;
      continue;
    }
    out.emplace_back(texto.substr(inicio, i - inicio));
    if (ch == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
    inicio = ++i;
  }
  if (inicio < texto.size()) out.emplace_back(texto.substr(inicio));
  return out;
}

bool utf8_valido(std::string_view texto) { return unicode::encode(unicode::decode(texto)) == texto; }

// The whole file as its lines; nullopt when it does not exist.
std::optional<std::vector<std::string>> ler_linhas(const std::filesystem::path& arq) {
  std::ifstream in(arq, std::ios::binary);
  if (!in) {
    if (!std::filesystem::exists(arq)) return std::nullopt;
    throw std::runtime_error("cannot read the error log " + utf8_path::text(arq));
  }
  std::ostringstream conteudo;
  conteudo << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read the error log " + utf8_path::text(arq));
  std::string texto = std::move(conteudo).str();
  if (!utf8_valido(texto))
    throw std::runtime_error("the error log is not valid UTF-8: " + utf8_path::text(arq));
  return linhas_de(texto);
}

// The record on a line; lines that are not JSON objects are treated as unreadable.
std::optional<Json> registro_de(std::string_view linha) {
  auto valor = json_util::parse(linha);
  if (!valor || !valor->is_object()) return std::nullopt;
  return valor;
}

bool pendente(const Json& registro) { return !json_util::truthy(json_util::get(registro, "enviado")); }


}  // namespace

std::string _texto(const Json& valor) {
  // Invalid bytes would make the redaction patterns miss the whole text, so they become U+FFFD.
  if (valor.is_string()) return unicode::encode(unicode::decode(valor.get_ref<const std::string&>()));
  return json_text::dumps(valor);
}

Erros::Erros(const std::filesystem::path& pasta_dados) : pasta(pasta_dados / "logs"), arq(pasta / "erros.jsonl") {}

// Written to a temporary file of its own name and renamed into place, so that a failure in the
// middle never leaves the log cut short and two instances never write into one temporary file.
void Erros::reescrever(const std::vector<std::string>& linhas) const {
  files::TempFile temporario(arq);
  {
    std::ofstream out(temporario.path(), std::ios::binary | std::ios::trunc);
    for (const std::string& linha : linhas) {
      out << linha << FIM_DE_LINHA;
    }
    out.flush();
    if (!out) throw std::runtime_error("cannot write the error log " + utf8_path::text(arq));
  }
  temporario.commit();
}

std::string Erros::registrar(std::string_view origem, const Json& tipo, const Json& mensagem, const Json& onde,
                             const Json& pilha) const {
  std::string id = secure_random::hex(6);
  Json registro = Json::object();
  registro["quando"] = wallclock::iso_local(wallclock::now());
  registro["versao"] = VERSAO;
  registro["origem"] = _texto(std::string(origem));
  registro["tipo"] = unicode::cut(_texto(tipo), TIPO_MAX);
  registro["mensagem"] = unicode::cut(_limpar(mensagem), MENSAGEM_MAX);
  registro["onde"] = unicode::cut(_texto(onde), ONDE_MAX);
  registro["pilha"] = unicode::cut(_limpar(pilha), PILHA_MAX);
  registro["id"] = id;
  registro["enviado"] = false;
  std::string linha = json_text::dumps(registro);

  std::lock_guard<std::mutex> guarda(lock);
  files::create_private_directories(pasta);
  // Other instances on the same data folder have locks of their own: the folder's lock keeps
  // their read-and-rewrite apart from this one, so neither loses the other's record.
  files::FolderLock entre_instancias(pasta, ESPERA_OUTRA_INSTANCIA);
  std::vector<std::string> linhas;
  if (auto existentes = ler_linhas(arq)) {
    std::size_t manter = MANTER - 1;
    std::size_t desde = existentes->size() > manter ? existentes->size() - manter : 0;
    linhas.assign(std::make_move_iterator(existentes->begin() + static_cast<std::ptrdiff_t>(desde)),
                  std::make_move_iterator(existentes->end()));
  }
  linhas.push_back(std::move(linha));
  reescrever(linhas);
  return id;
}

std::string Erros::registrar_excecao(std::string_view rota, const std::exception& exc) const {
  return registrar("servidor", exception_text::short_name(exception_text::type_name(typeid(exc))), "",
                   std::string(rota), exception_text::stack(exc));
}

std::string Erros::registrar_excecao(std::string_view rota, const std::exception_ptr& exc) const {
  if (!exc) return registrar("servidor", "desconhecida", "", std::string(rota), "");
  try {
    std::rethrow_exception(exc);
  } catch (const std::exception& e) {
    return registrar_excecao(rota, e);
  } catch (...) {
    std::string nome = exception_text::type_name(exc);
    return registrar("servidor", exception_text::short_name(nome), "", std::string(rota), nome);
  }
}

std::vector<Json> Erros::listar(std::size_t limite) const {
  auto linhas = ler_linhas(arq);
  if (!linhas) return {};
  std::size_t desde = linhas->size() > limite ? linhas->size() - limite : 0;
  std::vector<Json> out;
  for (std::size_t i = linhas->size(); i > desde; --i)
    if (auto registro = registro_de((*linhas)[i - 1])) out.push_back(std::move(*registro));
  return out;
}

std::vector<Json> Erros::pendentes() const {
  std::vector<Json> out;
  for (Json& registro : listar(MANTER))
    if (pendente(registro)) out.push_back(std::move(registro));
  return out;
}

void Erros::marcar_enviados(const std::vector<std::string>& ids) const {
  std::set<std::string, std::less<>> marcar(ids.begin(), ids.end());
  std::lock_guard<std::mutex> guarda(lock);
  std::error_code ec;
  if (!std::filesystem::is_directory(pasta, ec)) return;  // no folder, so no file
  files::FolderLock entre_instancias(pasta, ESPERA_OUTRA_INSTANCIA);
  auto linhas = ler_linhas(arq);
  if (!linhas) return;
  std::vector<std::string> novas;
  novas.reserve(linhas->size());
  for (const std::string& linha : *linhas) {
    auto registro = registro_de(linha);
    if (!registro) continue;
    const Json& id = json_util::get(*registro, "id");
    if (id.is_string() && marcar.count(id.get_ref<const std::string&>())) (*registro)["enviado"] = true;
    novas.push_back(json_text::dumps(*registro));
  }
  reescrever(novas);
}

}  // namespace acesso
