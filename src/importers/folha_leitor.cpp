// The summary read in the reading program (kavu_pdf), under the limits of folha.h, and the
// refusals its outcome gives. The fuzz target reads in this process through the same steps.
#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "common/errors.h"
#include "common/text.h"
#include "importers/folha.h"
#include "importers/folha_pdf.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/run_program.h"

namespace folha {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view MSG_INDISPONIVEL = "Leitor PDF indisponível.";
constexpr std::string_view MSG_ASSINATURA = "O arquivo não tem assinatura PDF válida.";
constexpr std::string_view MSG_SENHA = "PDF protegido por senha não é suportado.";
constexpr std::string_view MSG_PAGINAS = "PDF com mais de 35 páginas; divida o documento.";
constexpr std::string_view MSG_ILEGIVEL = "Não foi possível ler o PDF: ";
constexpr std::size_t CORTE_DA_MENSAGEM = 120;

std::mutex& trava() {
  static std::mutex m;
  return m;
}

Leitor& configurado() {
  static Leitor l;
  return l;
}

void exigir_assinatura(std::string_view pdfbytes) {
  if (pdfbytes.substr(0, 5) != "%PDF-") throw ValidationError(std::string(MSG_ASSINATURA));
}

[[noreturn]] void recusar(const FalhaDeLeitura& f) {
  switch (f.tipo()) {
    case FalhaDeLeitura::Tipo::Senha:
      throw ValidationError(std::string(MSG_SENHA));
    case FalhaDeLeitura::Tipo::Paginas:
      throw ValidationError(std::string(MSG_PAGINAS));
    case FalhaDeLeitura::Tipo::Ilegivel:
      break;
  }
  throw PdfIlegivel(std::string(MSG_ILEGIVEL) + unicode::cut(f.what(), CORTE_DA_MENSAGEM), f.detalhe());
}

[[noreturn]] void ilegivel(const std::string& motivo, std::string detalhe = "") {
  throw FalhaDeLeitura(FalhaDeLeitura::Tipo::Ilegivel, motivo, std::move(detalhe));
}

// ---- Places for readings --------------------------------------------------------------------

// The readings under way, at most `limite`; the others wait their turn, first come first served,
// each for its own time.
class Vagas {
 public:
  bool tomar(int limite, std::chrono::milliseconds espera) {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::uint64_t vez = proxima_++;
    fila_.push_back(vez);
    const bool tomou = livre_.wait_for(lock, espera, [&] { return fila_.front() == vez && em_uso_ < limite; });
    fila_.erase(std::find(fila_.begin(), fila_.end(), vez));
    if (tomou) ++em_uso_;
    livre_.notify_all();  // the next in line may now be first
    return tomou;
  }
  void devolver() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --em_uso_;
    }
    livre_.notify_all();
  }
  int em_uso() {
    std::lock_guard<std::mutex> lock(mutex_);
    return em_uso_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable livre_;
  std::deque<std::uint64_t> fila_;
  std::uint64_t proxima_ = 0;
  int em_uso_ = 0;
};

Vagas& vagas() {
  static Vagas v;
  return v;
}

class Vaga {
 public:
  explicit Vaga(const Leitor& l) {
    if (!vagas().tomar(std::max(1, l.leituras), l.espera)) throw ReadingRefused(std::string(MSG_OCUPADO));
  }
  Vaga(const Vaga&) = delete;
  Vaga& operator=(const Vaga&) = delete;
  ~Vaga() { vagas().devolver(); }
};

// ---- Reading programs made ready ahead ------------------------------------------------------

std::vector<std::string> argumentos(const Leitor& l) {
  const auto segundos = std::chrono::ceil<std::chrono::seconds>(l.prazo).count();
  return {std::to_string(l.memoria), std::to_string(std::max<long long>(1, segundos))};
}

bool mesmos(const Leitor& a, const Leitor& b) {
  return a.programa == b.programa && a.memoria == b.memoria && argumentos(a) == argumentos(b);
}

// Reading programs started ahead of time for the reader in use, one for each reading that may
// run at once and is not running, by a thread of their own that lives as long as this process: a
// program asks to die with the thread that started it, and a request's thread may end before the
// program is used. The one that takes the place of a program given a document is started when
// that reading ends, not while it runs: its start would take processor time from the reading.
class Prontos {
 public:
  ~Prontos() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      parar_ = true;
    }
    pedido_.notify_all();
    if (fio_.joinable()) fio_.join();
  }

  // A program for `l`: one made ready, or, when none is, one started now.
  platform::StartedProgram tomar(const Leitor& l) {
    platform::StartedProgram programa;
    std::vector<platform::StartedProgram> velhos;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!fio_.joinable()) fio_ = std::thread([this] { preparar(); });
      velhos = ajustar(l);
      while (!programa && !prontos_.empty()) {
        programa = std::move(prontos_.front());  // the one waiting longest
        prontos_.erase(prontos_.begin());
        if (programa.ended()) programa = {};  // gone while it waited: not to be given a document
      }
    }
    pedido_.notify_all();
    return programa ? std::move(programa) : platform::start_program(l.programa, argumentos(l), l.memoria);
  }

  // A reading begins or ends (see EmCurso).
  void comecar() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++lendo_;
  }
  void terminar() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --lendo_;
    }
    pedido_.notify_all();
  }

  // Programs made ready from now on, even before a reading asks.
  void ligar() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!fio_.joinable()) fio_ = std::thread([this] { preparar(); });
    }
    pedido_.notify_all();
  }

  // The reader from now on. Those made ready before are dropped even for the same reader: its
  // program may have been replaced on disk meanwhile.
  void usar(const Leitor& l) {
    std::vector<platform::StartedProgram> velhos;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      para_.reset();
      velhos = ajustar(l);
      ++geracao_;
    }
    pedido_.notify_all();
  }

 private:
  // Under the lock: the programs are for `l` from now on; those made for another are dropped
  // (killed, once the lock is released).
  std::vector<platform::StartedProgram> ajustar(const Leitor& l) {
    std::vector<platform::StartedProgram> velhos;
    if (!para_ || !mesmos(*para_, l)) {
      velhos = std::move(prontos_);
      prontos_.clear();
      falhou_ = false;
      ++geracao_;
    }
    para_ = l;
    return velhos;
  }

  void preparar() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      pedido_.wait(lock, [&] {
        return parar_ || (para_ && !para_->programa.empty() && !falhou_ &&
                          prontos_.size() + lendo_ < static_cast<std::size_t>(std::max(1, para_->leituras)));
      });
      if (parar_) return;
      const Leitor l = *para_;
      const std::uint64_t geracao = geracao_;
      lock.unlock();
      platform::StartedProgram novo;
      try {
        novo = platform::start_program(l.programa, argumentos(l), l.memoria);
      } catch (const std::system_error&) {
        // Not to be started now: readings start their own and tell why.
      }
      lock.lock();
      // A program that cannot be started is not tried again until the reader changes.
      if (geracao == geracao_) {
        if (novo) prontos_.push_back(std::move(novo));
        else falhou_ = true;
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable pedido_;
  std::optional<Leitor> para_;
  std::vector<platform::StartedProgram> prontos_;
  std::uint64_t geracao_ = 0;  // counts the changes of reader: a program started for an older one is dropped
  std::size_t lendo_ = 0;  // readings under way
  bool falhou_ = false;
  bool parar_ = false;
  std::thread fio_;
};

Prontos& prontos() {
  static Prontos p;
  return p;
}

// A reading under way, from before its program is taken until it has ended.
class EmCurso {
 public:
  EmCurso() { prontos().comecar(); }
  EmCurso(const EmCurso&) = delete;
  EmCurso& operator=(const EmCurso&) = delete;
  ~EmCurso() { prontos().terminar(); }
};

std::string duracao(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return fmt::format("{} s", d.count() / 1000);
  return fmt::format("{} ms", d.count());
}

// The answer of the reading program that ended by itself with status 0.
Extracao resposta_lida(const std::string& saida) {
  std::size_t fim = saida.find('\n');
  if (fim == std::string::npos) ilegivel("o leitor de PDF deu uma resposta incompleta");
  std::string_view cabeca(saida.data(), fim);
  std::string corpo = saida.substr(fim + 1);
  if (cabeca == resposta::SENHA) throw FalhaDeLeitura(FalhaDeLeitura::Tipo::Senha, "");
  if (cabeca == resposta::PAGINAS) throw FalhaDeLeitura(FalhaDeLeitura::Tipo::Paginas, "");
  if (cabeca == resposta::ILEGIVEL) {
    std::size_t quebra = corpo.find('\n');
    if (quebra == std::string::npos) ilegivel(corpo);
    ilegivel(corpo.substr(0, quebra), corpo.substr(quebra + 1));
  }
  const std::string prefixo = std::string(resposta::LIDO) + " ";
  if (cabeca.substr(0, prefixo.size()) == prefixo) {
    std::string_view numero = cabeca.substr(prefixo.size());
    int paginas = -1;
    auto [fim_numero, erro] = std::from_chars(numero.data(), numero.data() + numero.size(), paginas);
    if (erro == std::errc() && fim_numero == numero.data() + numero.size() && paginas >= 0 && paginas <= MAX_PAGINAS)
      return {paginas, std::move(corpo)};
  }
  ilegivel("o leitor de PDF deu uma resposta inválida");
}

// The document opened and its lines taken by the reading program; every way that can end other
// than an answer (a limit reached, a crash) is a FalhaDeLeitura that says which in plain words.
Extracao extrair_a_parte(std::string_view pdfbytes, const Leitor& l) {
  Vaga vaga(l);
  EmCurso em_curso;
  platform::ProgramRun run;
  try {
    run = platform::finish_program(prontos().tomar(l), pdfbytes, l.prazo, MAX_TEXTO_LIDO);
  } catch (const std::system_error& e) {
    ilegivel("o leitor de PDF não pôde ser iniciado", e.what());
  }
  if (run.timed_out || run.cpu_limit)
    ilegivel(fmt::format("a leitura passou do tempo limite de {} e foi interrompida", duracao(l.prazo)));
  if (run.output_cut) ilegivel(fmt::format("o texto do documento passa de {} MiB", MAX_TEXTO_LIDO >> 20));
  if ((run.exited && run.exit_code == SAIDA_SEM_MEMORIA) || run.err.find("Out of memory") != std::string::npos)
    ilegivel(fmt::format("a leitura passou do limite de memória de {} MiB e foi interrompida", l.memoria >> 20));
  if (!run.exited)
    ilegivel(fmt::format("o leitor de PDF terminou de forma inesperada (sinal {})", run.signal), run.err);
  if (run.exit_code != 0) ilegivel(fmt::format("o leitor de PDF terminou com erro (código {})", run.exit_code), run.err);
  return resposta_lida(run.out);
}

// The steps around the extraction, wherever it runs: the signature checked first, a failure
// refused in the user's words, the text read into rows.
template <class Extrair>
Json ler(std::string_view pdfbytes, Extrair extrair_texto) {
  exigir_assinatura(pdfbytes);
  Extracao lida;
  try {
    lida = extrair_texto();
  } catch (const FalhaDeLeitura& f) {
    recusar(f);
  }
  return ler_texto(lida.texto, lida.paginas);
}

}  // namespace

fs::path localizar_leitor(const fs::path& pasta) {
  const std::string nome = platform::program_file_name(PROGRAMA_LEITOR);
  for (const fs::path& candidato : {pasta / "vendor" / nome, pasta / nome}) {
    if (platform::is_executable(candidato)) return candidato;
  }
  return {};
}

Leitor leitor() {
  std::lock_guard<std::mutex> lock(trava());
  return configurado();
}

void usar_leitor(const Leitor& novo) {
  {
    std::lock_guard<std::mutex> lock(trava());
    configurado() = novo;
  }
  prontos().usar(novo);
}

void deixar_leitor_pronto() { prontos().ligar(); }

int leituras_em_andamento() { return vagas().em_uso(); }

Json parse_pdf(std::string_view pdfbytes) {
  const Leitor l = leitor();
  if (l.programa.empty()) throw ValidationError(std::string(MSG_INDISPONIVEL));
  return ler(pdfbytes, [&] { return extrair_a_parte(pdfbytes, l); });
}

Json ler_pdf_no_processo(std::string_view pdfbytes) {
  return ler(pdfbytes, [&] { return extrair(pdfbytes); });
}

}  // namespace folha
