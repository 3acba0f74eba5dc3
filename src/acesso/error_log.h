#pragma once
// The log of the program's own errors: "logs/erros.jsonl" in the data folder, one JSON record a
// line, the newest 500 lines kept. Personal data is taken out of the free-text fields before a
// record is stored, and the fields are cut to fixed lengths (in code points).
//
// A record (ErrorRecord), keys in this order:
//   quando   local time to the second, YYYY-MM-DDTHH:MM:SS
//   versao   VERSAO
//   origem   "servidor" (an exception caught by the program) or "tela" (reported by the interface)
//   tipo     the kind of error, at most 80 characters, not redacted
//   mensagem redacted, at most 300 characters (always empty for "servidor")
//   onde     where it happened (request path, task name), at most 160 characters, not redacted
//   pilha    the stack text, redacted, at most 4000 characters
//   id       12 lower-case hex digits from 6 secure random bytes; shown to the user
//   enviado  false when written; true once the support server accepted the record
#include <cstddef>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace acesso {

/// The version written into every record and into the error reports.
inline constexpr std::string_view VERSAO = "3.0.0";

/// The text form the log gives a field: a text as it is (invalid UTF-8 bytes as U+FFFD), any
/// other value as its JSON text.
std::string _texto(const Json& valor);

/// Redacted text of any value: CPF, CNPJ, e-mail addresses, amounts in reais and the user name
/// of a Windows user folder are replaced by markers. null, false, 0 and empty values give "".
std::string _limpar(const Json& texto);

/// A handle on the error log of one data folder. Objects are cheap and stateless: every object
/// works on the file and takes the one process-wide lock, so any number may be used from any
/// thread. Non-text values given as fields are stored as their JSON text.
class Erros {
 public:
  /// `pasta` is the data folder; nothing on disk is touched.
  explicit Erros(const std::filesystem::path& pasta);

  std::filesystem::path pasta;  // <data folder>/logs
  std::filesystem::path arq;    // <data folder>/logs/erros.jsonl

  /// The error-log lock, one for the whole process (not re-entrant). A rewrite also locks the log
  /// folder, so that other instances on the same data folder never interleave with it.
  static std::mutex lock;

  /// Writes one record (`origem` stored as given; the other fields redacted and cut as above)
  /// and keeps the newest 500 lines, unreadable ones counted; returns the record's id.
  /// File-system failures reach the caller.
  std::string registrar(std::string_view origem, const Json& tipo, const Json& mensagem = "", const Json& onde = "",
                        const Json& pilha = "") const;

  /// Writes a caught exception as an "servidor" record: `tipo` the type's short name (no
  /// namespaces), `mensagem` empty, `onde` = `rota`, `pilha` the full type name and message of
  /// the exception and of each nested cause. Returns the record's id.
  std::string registrar_excecao(std::string_view rota, const std::exception& exc) const;

  /// The same for whatever a catch (...) holds, std::exception or not.
  std::string registrar_excecao(std::string_view rota, const std::exception_ptr& exc) const;

  /// The records among the last `limite` lines, newest first; unreadable lines (and lines that
  /// are not JSON objects) are skipped, not replaced. No file: empty list.
  std::vector<Json> listar(std::size_t limite = 100) const;

  /// The pending records (`enviado` absent or false-like) among the last 500 lines, newest first.
  std::vector<Json> pendentes() const;

  /// Sets `enviado` true on the records whose id is in `ids` and rewrites every other record
  /// unchanged; unreadable lines are dropped. No file: nothing happens.
  void marcar_enviados(const std::vector<std::string>& ids) const;

  /// Sends the 50 newest pending records to the support server at `url_servidor` (the program
  /// passes SUPORTE_URL, error_report.h) as one POST, and marks them sent when the server answers
  /// 200; returns how many it accepted (0 with nothing pending, without any request, and for
  /// another 2xx reply). Any other outcome throws FalhaEnvio (or the log's own file error) and
  /// leaves every record pending. Takes no lock while it talks to the server.
  int enviar(std::string_view url_servidor, std::string_view cnpj = "", std::string_view instalacao = "") const;

 private:
  void reescrever(const std::vector<std::string>& linhas) const;
};

}  // namespace acesso
