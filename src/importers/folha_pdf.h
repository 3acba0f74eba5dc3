#pragma once
// Taking the summary's text out of the PDF: what the reading program (kavu_pdf) runs, and what
// the program and the fuzz target run in their own process. Only the PDF library and the
// standard library are used here, so that the reading program stays small.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace folha {

/// The document's text as printed (the pages' lines, pages joined by one line feed) and its
/// page count.
struct Extracao {
  int paginas = 0;
  std::string texto;
};

/// A document the PDF library could not read: encrypted, too many pages, or anything else
/// (`what()` then says why in a few plain Portuguese words, not yet cut to length, and
/// `detalhe()` what the library said, if anything).
class FalhaDeLeitura : public std::runtime_error {
 public:
  enum class Tipo { Senha, Paginas, Ilegivel };
  FalhaDeLeitura(Tipo tipo, const std::string& motivo, std::string detalhe = "")
      : std::runtime_error(motivo), tipo_(tipo), detalhe_(std::move(detalhe)) {}
  Tipo tipo() const { return tipo_; }
  const std::string& detalhe() const { return detalhe_; }

 private:
  Tipo tipo_;
  std::string detalhe_;
};

/// The reasons the reading program gives when the library fails.
inline constexpr std::string_view MOTIVO_DANIFICADO = "arquivo danificado ou não é um PDF";
inline constexpr std::string_view MOTIVO_PAGINA = "a página {} está danificada";

/// Opens the document from the bytes (leniently: what can be repaired is), refuses an encrypted
/// one and one of more than MAX_PAGINAS pages before any text is taken, then takes each page's
/// printed lines, on up to LINHAS_DE_LEITURA threads. Throws FalhaDeLeitura, for the first page
/// that failed when one did. Unbounded in memory and time: the program runs it in the reading
/// program only.
Extracao extrair(std::string_view pdfbytes);

/// Reads a small document of its own as extrair reads one, so that what the first reading in a
/// process pays once (the library's tables, its code brought into memory, the threads' memory)
/// is paid before the document arrives. The reading program runs it while it waits.
void aquecer();

/// Threads that take pages at once: a summary of 28 pages is read in about a third of the time
/// by four; more gain little. The Windows build's PDF library, built static from its Debian
/// sources, crashes now and then when documents are read on several threads at once (an access
/// violation in its text fonts' clean-up, seen under Wine in most runs of the cut-table tests,
/// never with one thread; not yet traced): there one thread reads.
#ifdef _WIN32
inline constexpr unsigned LINHAS_DE_LEITURA = 1;
#else
inline constexpr unsigned LINHAS_DE_LEITURA = 4;
#endif

/// A word as the PDF library places it: its box on the page (points, y growing downwards, in the
/// page as displayed) and how many quarter turns clockwise its text runs (0 to 3).
struct Palavra {
  std::string texto;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int rotacao = 0;
  // Set by the reading of the pages around: the word's line is nobody's for certain and stays
  // a line of its own, joined to no row.
  bool solta = false;
  // Set by the reading of the next page on a row's registration: a piece of an amount stands
  // at its top that this row's amount may go on in; unless the row takes a piece moved from
  // there (`movida`), its amount is not certain.
  bool incerta = false;
  bool movida = false;
};

/// The page's printed lines from its words, whatever order they were drawn in: words whose
/// vertical extents agree form one line, lines go from top to bottom and words from left to
/// right (each in the frame of the text's own rotation), with one space between words and one
/// line feed between lines. Words that touch (a font change inside one printed word) are joined
/// without a space. Empty for a page without words.
std::string linhas_impressas(std::vector<Palavra> palavras);

/// A record whose amount the page does not give with certainty (wrapped in its cell and not to be
/// joined in printed order, or printed incomplete) is never written as a record: the reading
/// writes a line of its own that begins with MARCA_A_PARTE, then, each after a tab, the reason
/// (one of A_PARTE_*), the registration, the name and each printed piece of the amount.
inline constexpr char MARCA_A_PARTE = '\x1A';
inline constexpr char A_PARTE_INCOMPLETO = 'i';  // an amount cut short and nothing to join it with
inline constexpr char A_PARTE_AMBIGUO = 'a';     // a piece that may belong to this row or its neighbour
inline constexpr char A_PARTE_INVALIDO = 'v';    // pieces that joined give no amount

/// What the reading program answers on its standard output: a first line holding one of these
/// words (LIDO followed by a space and the page count), then the text (LIDO), or the reason on a
/// line and the library's complaint after it (ILEGIVEL).
namespace resposta {
inline constexpr std::string_view LIDO = "lido";
inline constexpr std::string_view SENHA = "senha";
inline constexpr std::string_view PAGINAS = "paginas";
inline constexpr std::string_view ILEGIVEL = "ilegivel";
}  // namespace resposta

/// The reading program's exit status when an allocation failed under its memory limit.
inline constexpr int SAIDA_SEM_MEMORIA = 3;

}  // namespace folha
