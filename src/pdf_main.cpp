// kavu_pdf: the reading program. kavu starts it for each uploaded payroll PDF, with the file on
// its standard input and two arguments: the address space (bytes) it may take, and the seconds
// of the program's deadline (its processor time is held to that for each of its threads). It sets
// those limits on itself before it reads a byte, readies itself while it waits for the document,
// opens the document, and writes the answer (folha::resposta) with the printed lines on its
// standard output. A file that would take gigabytes or minutes, or crash the PDF library, ends
// this process only.
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>
#include <string>

#include "importers/folha_pdf.h"

namespace {

bool limit(int resource, rlim_t soft, rlim_t hard) {
  rlimit value{soft, hard};
  return ::setrlimit(resource, &value) == 0;
}

bool number(const char* text, rlim_t& value) {
  char* end = nullptr;
  errno = 0;
  unsigned long long n = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || n == 0) return false;
  value = static_cast<rlim_t>(n);
  return true;
}

bool read_all(int fd, std::string& out) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  rlim_t memory = 0, seconds = 0;
  if (argc != 3 || !number(argv[1], memory) || !number(argv[2], seconds)) return 2;
  // The processor time of all its threads is a backstop behind the program's wall-clock
  // deadline; no core file of a crash, no file written.
  const rlim_t cpu = seconds * folha::LINHAS_DE_LEITURA;
  if (!limit(RLIMIT_AS, memory, memory) || !limit(RLIMIT_CPU, cpu, cpu + 1) || !limit(RLIMIT_CORE, 0, 0) ||
      !limit(RLIMIT_FSIZE, 0, 0))
    return 2;
  // Should the program end first, this one ends with it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // An allocation refused at the address-space limit says so by the exit status (the library's
  // own allocator aborts with "Out of memory" on standard error instead).
  std::set_new_handler([] { ::_exit(folha::SAIDA_SEM_MEMORIA); });

  // Started ahead of its document, it pays meanwhile what a first reading costs: a small document
  // of its own is read, and the memory the threads took for it is kept (freed memory is neither
  // given back nor mapped afresh for each large block), so that the document's reading finds its
  // pages in place (on a virtual machine, bringing memory in costs nearly as much as the reading).
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  folha::aquecer();

  std::string bytes;
  if (!read_all(0, bytes)) return 2;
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
  const bool written = write_all(1, head + "\n") && write_all(1, body);
  // Nothing is left to tidy: the program waits only for the end of this process.
  ::_exit(written ? 0 : 2);
}
