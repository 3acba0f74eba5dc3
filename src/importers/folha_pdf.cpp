// Opening the summary with poppler and taking the text of its pages.
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <climits>
#include <memory>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "common/errors.h"
#include "common/text.h"
#include "importers/folha.h"

namespace folha {

namespace {

constexpr std::string_view MSG_ASSINATURA = "O arquivo não tem assinatura PDF válida.";
constexpr std::string_view MSG_SENHA = "PDF protegido por senha não é suportado.";
constexpr std::string_view MSG_PAGINAS = "PDF com mais de 35 páginas; divida o documento.";
constexpr std::string_view MSG_ILEGIVEL = "Não foi possível ler o PDF: ";
constexpr std::size_t CORTE_DA_MENSAGEM = 120;

// poppler tells why it failed only through a process-wide callback. It runs on the thread that
// is reading, so each thread keeps the last complaint of its own reading (bounded), and nothing
// reaches the console.
thread_local std::string queixa;

void guardar_queixa(const std::string& message, void*) { queixa = unicode::cut(message, CORTE_DA_MENSAGEM); }

void escutar_poppler() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function(&guardar_queixa, nullptr); });
}

// A failure inside the guarded block, with the reader's own words when it gave some.
[[noreturn]] void ilegivel(std::string_view motivo) {
  std::string texto = queixa.empty() ? std::string(motivo) : queixa;
  throw ValidationError(std::string(MSG_ILEGIVEL) + unicode::cut(texto, CORTE_DA_MENSAGEM));
}

std::string texto_da_pagina(const poppler::document& doc, int i) {
  queixa.clear();
  std::unique_ptr<poppler::page> page(doc.create_page(i));
  if (!page) ilegivel(fmt::format("página {} ilegível", i + 1));
  poppler::byte_array utf8 = page->text(poppler::rectf(), poppler::page::text_layout_enum::raw_order_layout).to_utf8();
  std::string text(utf8.begin(), utf8.end());
  // Each page's text ends with a form feed; pages are joined with a line feed instead.
  if (!text.empty() && text.back() == '\f') text.pop_back();
  return text;
}

}  // namespace

Json parse_pdf(std::string_view pdfbytes) {
  if (pdfbytes.substr(0, 5) != "%PDF-") throw ValidationError(std::string(MSG_ASSINATURA));
  escutar_poppler();
  queixa.clear();
  if (pdfbytes.size() > static_cast<std::size_t>(INT_MAX)) ilegivel("arquivo grande demais");
  std::string texto;
  int paginas = 0;
  try {
    // poppler repairs what it can (a broken cross-reference table is rebuilt from the objects).
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(pdfbytes.data(), static_cast<int>(pdfbytes.size())));
    if (!doc) ilegivel("documento danificado ou em formato desconhecido");
    // A locked document must not be asked for its pages; one that opens without a password but
    // carries encryption is refused all the same.
    if (doc->is_locked() || doc->is_encrypted()) throw ValidationError(std::string(MSG_SENHA));
    paginas = doc->pages();
    if (paginas > MAX_PAGINAS) throw ValidationError(std::string(MSG_PAGINAS));
    for (int i = 0; i < paginas; ++i) {
      if (i > 0) texto.push_back('\n');
      texto += texto_da_pagina(*doc, i);
    }
  } catch (const ValidationError&) {
    throw;
  } catch (const std::exception& e) {
    throw ValidationError(std::string(MSG_ILEGIVEL) + unicode::cut(e.what(), CORTE_DA_MENSAGEM));
  }
  return ler_texto(texto, paginas);
}

}  // namespace folha
