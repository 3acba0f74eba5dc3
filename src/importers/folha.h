#pragma once
// The accountant's net-pay summary (PDF): read into salary rows and matched to the registered
// employees by registration and name key (folha_conciliacao.cpp). The document is opened and its
// printed lines taken (folha_pdf.cpp, folha_linhas.cpp) by a reading program of its own, under
// memory and time limits (folha_leitor.cpp); the lines become rows here (folha_texto.cpp). The
// reader is a pure function of the bytes; the matchers only read the employees table.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/errors.h"
#include "common/json.h"

namespace db {
class Connection;
}

namespace folha {

/// The most pages a summary may have, and the most rows.
inline constexpr int MAX_PAGINAS = 35;
inline constexpr std::size_t MAX_LINHAS = 2500;
/// Text shorter than this once trimmed (code points) means a scan without selectable text.
inline constexpr std::size_t MIN_TEXTO = 40;

/// What the reading program may take: address space (bytes), which bounds its resident memory,
/// and wall-clock time (its processor time is held to the same for each of its threads). A
/// summary of 35 pages and 2,500 rows needs some 15 MiB resident, in some 250 MiB of address
/// space that its threads reserve, and a twentieth of a second; a hostile file that would expand
/// to gigabytes is stopped at these.
inline constexpr std::uint64_t MEMORIA_DA_LEITURA = std::uint64_t{512} << 20;
inline constexpr std::chrono::milliseconds PRAZO_DA_LEITURA{10000};
/// The most text the reading program may hand back (bytes).
inline constexpr std::size_t MAX_TEXTO_LIDO = std::size_t{64} << 20;

/// How many documents are read at once: each reading may take MEMORIA_DA_LEITURA, so a burst
/// of hostile uploads holds at most this many times that. A reading that finds every place
/// taken waits its turn for ESPERA_POR_LEITURA, then is refused.
inline constexpr int LEITURAS_AO_MESMO_TEMPO = 2;
inline constexpr std::chrono::milliseconds ESPERA_POR_LEITURA{5000};

/// The reading program and its limits.
struct Leitor {
  std::filesystem::path programa;  // empty: no reading program, so no PDF is read
  std::uint64_t memoria = MEMORIA_DA_LEITURA;
  std::chrono::milliseconds prazo = PRAZO_DA_LEITURA;
  int leituras = LEITURAS_AO_MESMO_TEMPO;
  std::chrono::milliseconds espera = ESPERA_POR_LEITURA;
};

/// A document the PDF library could not read, refused in plain words; `detalhe()` holds what the
/// library itself said, for the error log and never for the person (empty when it said nothing).
class PdfIlegivel : public ValidationError {
 public:
  PdfIlegivel(const std::string& mensagem, std::string detalhe)
      : ValidationError(mensagem), detalhe_(std::move(detalhe)) {}
  const std::string& detalhe() const { return detalhe_; }

 private:
  std::string detalhe_;
};

/// The refusal of a reading that found every place taken for LEITURAS_AO_MESMO_TEMPO (a
/// ReadingRefused).
inline constexpr std::string_view MSG_OCUPADO =
    "Já há duas leituras de PDF em andamento. Aguarde alguns segundos e envie o arquivo de novo.";

/// How many readings are under way now (the reading programs at work).
int leituras_em_andamento();

/// The reading program's file name.
inline constexpr std::string_view PROGRAMA_LEITOR = "kavu_pdf";

/// The reading program in `pasta`: `pasta`/vendor/kavu_pdf when that is an executable file,
/// else `pasta`/kavu_pdf when that is; empty when neither.
std::filesystem::path localizar_leitor(const std::filesystem::path& pasta);

/// The reader that parse_pdf uses: the one last given to usar_leitor (the program's start gives
/// the one found beside it); none before.
Leitor leitor();
/// Settles the reader (at start; tests point it at another program or shorten its limits).
void usar_leitor(const Leitor& novo);
/// From now on a reading program is kept started and idle, one for each reading that may run at
/// once, waiting for its document, so that a reading does not wait for the program to load;
/// each document still gets a program of its own, the next one made ready as soon as one is
/// taken. (The first reading does it too: the program's start calls this to spare it.)
void deixar_leitor_pronto();

/// Reads the PDF held in memory: a PdfInfo (`rows`, `detected_month`, `sum_cents`,
/// `pdf_total_cents`, `pages`, `format`, `linhas_ignoradas`), or a ValidationError: no reading
/// program, no signature, encrypted in any way, more than 35 pages (both told before any text is
/// extracted), unreadable (the reading program's limits and failures included), no text, no
/// row, too many rows, an amount too large. The document is opened in the reading program,
/// never in this process, so a file that would exhaust memory or time, or crash the PDF
/// library, costs only a refusal.
Json parse_pdf(std::string_view pdfbytes);

/// The same reading done in this process without limits, the printed lines rebuilt by the same
/// code: for fuzzing, where a process per input would measure nothing but process starts.
Json ler_pdf_no_processo(std::string_view pdfbytes);

/// The key of a reading that holds the lines whose net was printed negative (a minus sign before
/// or after the amount, or the amount in parentheses), present only when there are some: each
/// with `reg_raw`, `reg`, `name`, `cents` (below zero) and `motivo`, the reason it is not
/// imported. Such a line is never a row: nobody is paid a net that is owed.
inline constexpr std::string_view LIQUIDOS_NEGATIVOS = "liquidos_negativos";

/// The key of a reading that holds the records whose amount could not be read with certainty (an
/// amount wrapped in its cell that cannot be joined in printed order, or printed cut short),
/// present only when there are some: each with `reg`, `nome` as printed, `fragmentos` (the
/// amount's printed pieces, top to bottom) and `motivo`. Such a record is never a row: its
/// salary is typed by hand.
inline constexpr std::string_view VALORES_A_PARTE = "valores_a_parte";

/// How the reading's sum accounts for its printed total: `soma_linhas`, `liquidos_negativos`
/// (the negative nets' sum, as a positive number), `valores_a_parte` (the part of the total the
/// amounts set apart must make up, when that is known; else 0), `ja_importados` (as given: the
/// month's salaries imported from PDF of people the reading does not map, as when a document is
/// imported in parts), `total_pdf` and `diferenca` (the total less what the reading accounts
/// for: 0 when they agree; null with no printed total). The total may count the negative nets
/// or leave them out; with amounts set apart, any shortfall is theirs.
Json conciliacao(const Json& info, std::int64_t ja_importados = 0);

/// Whether a reading's printed total agrees with what it read (conciliacao's `diferenca` is 0 or
/// null).
bool total_confere(const Json& info, std::int64_t ja_importados = 0);

/// The steps after extraction: `texto` is the pages' text joined with one line feed, `paginas`
/// the page count. Invalid UTF-8 is read as U+FFFD.
Json ler_texto(std::string_view texto, int paginas);

/// The rows again, each with `index`, (`sugestao_por_nome` when found by name only),
/// `employee_id`, `employee_name` and `status` ("duplicate", "unmatched", "review" or
/// "matched"), matched against `funcionarios`: every employee as stored now, archived ones
/// included, each with `id`, `reg` and `full_name`, as the caller read them.
Json annotate_pdf_rows(const Json& rows, const std::vector<Json>& funcionarios);

/// Of `funcionarios` (each with `id`, `reg`, `full_name`, `sector`, `active`, `contract` and
/// `terminated_on`, in the order the answer takes: by name without regard to ASCII case), the
/// active CLT employees not dismissed before `month` whom no row names by registration or by
/// name key: `employee_id`, `reg`, `name`, `sector`.
Json sem_salario_no_pdf(const Json& rows, std::string_view month, const std::vector<Json>& funcionarios);

/// The month's salaries imported from a PDF, summed over the employees not in `mapeados`: what
/// the parts of one document already imported add to the total that its last part prints.
std::int64_t ja_importados(db::Connection& c, std::string_view month, const std::unordered_set<std::int64_t>& mapeados);

}  // namespace folha
