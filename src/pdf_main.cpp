// kavu_pdf: the reading program. kavu starts it for each uploaded payroll PDF, with the file on
// its standard input and two arguments: the address space (bytes) it may take, and the seconds
// of the program's deadline (its processor time is held to that for each of its threads). It sets
// those limits on itself before it reads a byte, readies itself while it waits for the document,
// opens the document, and writes the answer (folha::resposta) with the printed lines on its
// standard output. A file that would take gigabytes or minutes, or crash the PDF library, ends
// this process only.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "importers/folha_pdf.h"
#include "platform/memory.h"
#include "platform/reader_process.h"

namespace {

bool number(const char* text, std::uint64_t& value) {
  char* end = nullptr;
  errno = 0;
  unsigned long long n = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || n == 0) return false;
  value = n;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t memory = 0, seconds = 0;
  if (argc != 3 || !number(argv[1], memory) || !number(argv[2], seconds)) return 2;
  // Where the reader limits itself, the processor time of all its threads is a backstop behind
  // the program's wall-clock deadline.
  if (!platform::limit_reader(memory, seconds * folha::LINHAS_DE_LEITURA)) return 2;
  // An allocation refused at the address-space limit says so by the exit status (the library's
  // own allocator aborts with "Out of memory" on standard error instead).
  std::set_new_handler([] { platform::end_process(folha::SAIDA_SEM_MEMORIA); });

  // Started ahead of its document, it pays meanwhile what a first reading costs: a small document
  // of its own is read, and the memory the threads took for it is kept (freed memory is neither
  // given back nor mapped afresh for each large block), so that the document's reading finds its
  // pages in place (on a virtual machine, bringing memory in costs nearly as much as the reading).
  platform::keep_freed_memory();
  folha::aquecer();

  std::string bytes;
  if (!platform::read_standard_input(bytes)) return 2;
  std::string head, body;
  try {
    folha::Extracao lida = folha::extrair(bytes);
    head = std::string(folha::resposta::LIDO) + " " + std::to_string(lida.paginas);
    body = std::move(lida.texto);
  } catch (const folha::FalhaDeLeitura& f) {
    switch (f.tipo()) {
      case folha::FalhaDeLeitura::Tipo::Senha:
        head = folha::resposta::SENHA;
        break;
      case folha::FalhaDeLeitura::Tipo::Paginas:
        head = folha::resposta::PAGINAS;
        break;
      case folha::FalhaDeLeitura::Tipo::Ilegivel:
        head = folha::resposta::ILEGIVEL;
        body = std::string(f.what()) + "\n" + f.detalhe();
        break;
    }
  }
  const bool written = platform::write_standard_output(head + "\n") && platform::write_standard_output(body);
  // Nothing is left to tidy: the program waits only for the end of this process.
  platform::end_process(written ? 0 : 2);
}
