// The summary read in the reading program (kavu_pdf), under the limits of folha.h, and the
// refusals its outcome gives. The fuzz target reads in this process through the same steps.
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "common/errors.h"
#include "common/text.h"
#include "importers/folha.h"
#include "importers/folha_pdf.h"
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
  throw ValidationError(std::string(MSG_ILEGIVEL) + unicode::cut(f.what(), CORTE_DA_MENSAGEM));
}

[[noreturn]] void ilegivel(const std::string& motivo) { throw FalhaDeLeitura(FalhaDeLeitura::Tipo::Ilegivel, motivo); }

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
  if (cabeca == resposta::ILEGIVEL) ilegivel(corpo);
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
  const auto segundos = std::chrono::ceil<std::chrono::seconds>(l.prazo).count();
  platform::ProgramRun run;
  try {
    run = platform::run_program(l.programa, {std::to_string(l.memoria), std::to_string(std::max<long long>(1, segundos))},
                                pdfbytes, l.prazo, MAX_TEXTO_LIDO);
  } catch (const std::system_error& e) {
    ilegivel(fmt::format("o leitor de PDF não pôde ser iniciado ({})", e.code().message()));
  }
  if (run.timed_out || run.signal == SIGXCPU)
    ilegivel(fmt::format("a leitura passou do tempo limite de {} e foi interrompida", duracao(l.prazo)));
  if (run.output_cut) ilegivel(fmt::format("o texto do documento passa de {} MiB", MAX_TEXTO_LIDO >> 20));
  if ((run.exited && run.exit_code == SAIDA_SEM_MEMORIA) || run.err.find("Out of memory") != std::string::npos)
    ilegivel(fmt::format("a leitura passou do limite de memória de {} MiB e foi interrompida", l.memoria >> 20));
  if (!run.exited) ilegivel(fmt::format("o leitor de PDF terminou de forma inesperada (sinal {})", run.signal));
  if (run.exit_code != 0) ilegivel(fmt::format("o leitor de PDF terminou com erro (código {})", run.exit_code));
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
  for (const fs::path& candidato : {pasta / "vendor" / PROGRAMA_LEITOR, pasta / PROGRAMA_LEITOR}) {
    std::error_code ec;
    if (fs::is_regular_file(candidato, ec) && ::access(candidato.c_str(), X_OK) == 0) return candidato;
  }
  return {};
}

Leitor leitor() {
  std::lock_guard<std::mutex> lock(trava());
  return configurado();
}

void usar_leitor(const Leitor& novo) {
  std::lock_guard<std::mutex> lock(trava());
  configurado() = novo;
}

Json parse_pdf(std::string_view pdfbytes) {
  const Leitor l = leitor();
  if (l.programa.empty()) throw ValidationError(std::string(MSG_INDISPONIVEL));
  return ler(pdfbytes, [&] { return extrair_a_parte(pdfbytes, l); });
}

Json ler_pdf_no_processo(std::string_view pdfbytes) {
  return ler(pdfbytes, [&] { return extrair(pdfbytes); });
}

}  // namespace folha
