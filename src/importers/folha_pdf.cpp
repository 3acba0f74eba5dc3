// Opening the summary with poppler and taking the printed lines of its pages.
#include "importers/folha_pdf.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/utf8.h"
#include "importers/folha.h"
#include "importers/folha_pagina.h"

namespace folha {

namespace {

// Enough of a complaint for the 120 characters the refusal quotes, whatever script it is in.
constexpr std::size_t MAIOR_QUEIXA = 2048;

// poppler tells why it failed only through a process-wide callback. It runs on the thread that
// is reading, so each thread keeps the last complaint of its own reading (bounded), and nothing
// reaches the console.
thread_local std::string queixa;

void guardar_queixa(const std::string& message, void*) {
  std::size_t n = std::min(message.size(), MAIOR_QUEIXA);
  while (n < message.size() && n > 0 && (static_cast<unsigned char>(message[n]) & 0xC0) == 0x80) --n;
  queixa.assign(message, 0, n);
}

void escutar_poppler() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function(&guardar_queixa, nullptr); });
}

// A failure while reading: its reason in plain words, and the library's own words when it gave
// some.
[[noreturn]] void ilegivel(std::string_view motivo, const std::string& detalhe = "") {
  throw FalhaDeLeitura(FalhaDeLeitura::Tipo::Ilegivel, std::string(motivo), queixa.empty() ? detalhe : queixa);
}

std::string pagina_danificada(int i) {
  std::string motivo(MOTIVO_PAGINA);
  motivo.replace(motivo.find("{}"), 2, std::to_string(i + 1));
  return motivo;
}

// poppler's words are UTF-16; its own conversion would open an iconv converter for each word.
std::string utf8(const poppler::ustring& u16) {
  std::string out;
  out.reserve(u16.size());
  for (std::size_t i = 0; i < u16.size(); ++i) {
    char32_t cp = u16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < u16.size() && u16[i + 1] >= 0xDC00 && u16[i + 1] <= 0xDFFF)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (u16[++i] - 0xDC00);
    else if (cp >= 0xD800 && cp <= 0xDFFF)
      cp = 0xFFFD;
    unicode::append_utf8(out, cp);
  }
  return out;
}

PaginaLida texto_da_pagina(const poppler::document& doc, int i) {
  queixa.clear();
  std::unique_ptr<poppler::page> page(doc.create_page(i));
  if (!page) ilegivel(pagina_danificada(i));
  std::vector<Palavra> palavras;
  {
    std::vector<poppler::text_box> caixas = page->text_list();
    palavras.reserve(caixas.size());
    for (const poppler::text_box& caixa : caixas) {
      poppler::rectf r = caixa.bbox();
      palavras.push_back({utf8(caixa.text()), r.left(), r.top(), r.right(), r.bottom(), caixa.rotation()});
    }
  }
  return ler_pagina(std::move(palavras));
}

// The document as poppler opens it from the bytes, repairing what it can (a broken
// cross-reference table is rebuilt from the objects); null when it cannot.
std::unique_ptr<poppler::document> abrir(std::string_view pdfbytes) {
  return std::unique_ptr<poppler::document>(
      poppler::document::load_from_raw_data(pdfbytes.data(), static_cast<int>(pdfbytes.size())));
}

// The pages' lines, taken by several threads at once, each with a document of its own (poppler
// may be used from several threads, one document to each): a thread takes the next page nobody
// has taken. Page i's
// lines go to textos[i]. A page that fails stops the reading as if the pages were read in order:
// no thread takes a page past it, and the failure of the lowest page that failed is the one told.
class Paginas {
 public:
  explicit Paginas(int total) : textos_(static_cast<std::size_t>(total)), total_(total) {}

  void trabalhar(const poppler::document& doc) {
    for (int i; (i = proxima_++) < total_ && i < primeira_falha_;) {
      try {
        textos_[static_cast<std::size_t>(i)] = texto_da_pagina(doc, i);
      } catch (const FalhaDeLeitura& f) {
        falhou(i, f);
      } catch (const std::exception& e) {
        falhou(i, FalhaDeLeitura(FalhaDeLeitura::Tipo::Ilegivel, pagina_danificada(i), e.what()));
      }
    }
  }

  // The pages' text once each has been read, read again where the pages tell one another
  // something (folha_pagina.h).
  std::string texto() {
    if (falha_) throw *falha_;
    costurar(textos_);
    std::string out;
    for (std::size_t i = 0; i < textos_.size(); ++i) {
      if (i > 0) out.push_back('\n');
      out += textos_[i].texto;
    }
    return out;
  }

 private:
  void falhou(int pagina, const FalhaDeLeitura& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pagina < primeira_falha_) {
      primeira_falha_ = pagina;
      falha_ = f;
    }
  }

  std::vector<PaginaLida> textos_;
  const int total_;
  std::atomic<int> proxima_{0};
  std::atomic<int> primeira_falha_{INT_MAX};
  std::mutex mutex_;
  std::optional<FalhaDeLeitura> falha_;
};

// A document like the summary, of a few pages of printed rows (accents and all), made here so
// that the reading program carries no file of its own.
std::string documento_de_ensaio(int paginas, int linhas) {
  std::string conteudo;
  for (int i = 0; i < linhas; ++i) {
    const std::string y = std::to_string(800 - 10 * i);
    conteudo += "BT /F1 8 Tf 40 " + y + " Td (" + std::to_string(1000 + i) + ") Tj ET\n";
    conteudo += "BT /F1 8 Tf 76 " + y + " Td (JOS\311 D'\301VILA DA CONCEI\307\303O) Tj ET\n";
    conteudo += "BT /F1 8 Tf 260 " + y + " Td (1.234,56) Tj ET\n";
  }
  // Objects: 1 catalog, 2 page tree, 3 font, 4 content, 5.. the pages.
  std::vector<std::string> objetos = {
      "<< /Type /Catalog /Pages 2 0 R >>", "",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Length " + std::to_string(conteudo.size()) + " >>\nstream\n" + conteudo + "endstream"};
  std::string filhas;
  for (int i = 0; i < paginas; ++i) {
    filhas += std::to_string(5 + i) + " 0 R ";
    objetos.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents 4 0 R >>");
  }
  objetos[1] = "<< /Type /Pages /Kids [" + filhas + "] /Count " + std::to_string(paginas) + " >>";
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> posicoes;
  for (std::size_t i = 0; i < objetos.size(); ++i) {
    posicoes.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objetos[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objetos.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t p : posicoes) {
    std::string n = std::to_string(p);
    pdf += std::string(10 - n.size(), '0') + n + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objetos.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace

void aquecer() {
  try {
    extrair(documento_de_ensaio(static_cast<int>(2 * LINHAS_DE_LEITURA), 40));
  } catch (const std::exception&) {
    // Only time was to be gained: the document's own reading tells whatever is wrong.
  }
}

Extracao extrair(std::string_view pdfbytes) {
  escutar_poppler();
  queixa.clear();
  if (pdfbytes.size() > static_cast<std::size_t>(INT_MAX)) ilegivel("arquivo grande demais");
  Extracao lida;
  try {
    std::unique_ptr<poppler::document> doc = abrir(pdfbytes);
    if (!doc) ilegivel(MOTIVO_DANIFICADO);
    // A locked document must not be asked for its pages; one that opens without a password but
    // carries encryption is refused all the same.
    if (doc->is_locked() || doc->is_encrypted()) throw FalhaDeLeitura(FalhaDeLeitura::Tipo::Senha, "");
    lida.paginas = doc->pages();
    if (lida.paginas > MAX_PAGINAS) throw FalhaDeLeitura(FalhaDeLeitura::Tipo::Paginas, "");
    Paginas paginas(lida.paginas);
    {
      const unsigned linhas = std::min({LINHAS_DE_LEITURA, std::max(1u, std::thread::hardware_concurrency()),
                                        static_cast<unsigned>(std::max(1, lida.paginas))});
      std::vector<std::jthread> ajudantes;  // joined before the pages are read out
      for (unsigned k = 1; k < linhas; ++k) {
        try {
          ajudantes.emplace_back([&] {
            // The same bytes open the same way; should they not, the other threads do its share.
            if (std::unique_ptr<poppler::document> proprio = abrir(pdfbytes)) paginas.trabalhar(*proprio);
          });
        } catch (const std::system_error&) {
          break;  // no more threads to be had: fewer read it
        }
      }
      paginas.trabalhar(*doc);
    }
    lida.texto = paginas.texto();
  } catch (const FalhaDeLeitura&) {
    throw;
  } catch (const std::exception& e) {
    throw FalhaDeLeitura(FalhaDeLeitura::Tipo::Ilegivel, std::string(MOTIVO_DANIFICADO), e.what());
  }
  return lida;
}

}  // namespace folha
