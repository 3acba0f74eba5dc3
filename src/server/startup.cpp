#include "server/startup.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <thread>

#include "acesso/password.h"
#include "common/console.h"
#include "common/exception_text.h"
#include "common/utf8_path.h"
#include "importers/folha.h"
#include "platform/allocator.h"
#include "platform/browser.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/open_files.h"
#include "server/backup_files.h"
#include "server/backups.h"
#include "server/http/handler.h"
#include "server/http/listener.h"
#include "server/logo.h"
#include "server/maintenance.h"
#include "server/paths.h"
#include "server/settings.h"
#include "server/state.h"
#include "server/stored_pdfs.h"
#include "store/data_access.h"
#include "store/schema.h"

namespace server {

namespace {

/// The server that Ctrl+C stops; set only while the serve loop runs.
std::atomic<web::Server*> serving{nullptr};
/// A stop asked for before the server was set, which it then takes at once.
std::atomic<bool> stop_asked{false};
/// Stops under way, which the server waits out before it goes.
std::atomic<int> stopping{0};

void stop_serving() {
  ++stopping;
  stop_asked.store(true);
  if (web::Server* s = serving.load()) s->stop();
  --stopping;
}

/// The server that Ctrl+C (and on Windows closing the console window, logging off or shutting
/// down) stops, for the life of the object.
class StoppableServer {
 public:
  explicit StoppableServer(web::Server& s) {
    serving.store(&s);
    if (stop_asked.load()) s.stop();
  }
  ~StoppableServer() {
    serving.store(nullptr);
    // The stop runs on a signal handler or on a thread of the system's: no lock can wait for it.
    while (stopping.load() != 0) std::this_thread::yield();
  }
  StoppableServer(const StoppableServer&) = delete;
  StoppableServer& operator=(const StoppableServer&) = delete;
};

void print_banner(const std::string& address) {
  const std::string rule(66, '=');
  std::string banner = "\n" + rule + "\n";
  banner += " KAVU TARVELINOS | MORVA KAVU | SQLITE LOCAL\n" + rule + "\n";
  banner += " SITE: " + address + "\n";
  banner += " BANCO: " + utf8_path::text(DB) + "\n";
  banner += " ACESSO: somente deste computador (127.0.0.1)\n";
  banner += " PARA ENCERRAR: Ctrl+C nesta janela\n\n";
  console::process().keep(console::Stream::out, std::move(banner));
}

/// The program's last text; the end waits for it only while the console takes what it is given.
void print_last(console::Stream stream, std::string text) {
  console::process().last(stream, std::move(text));
  console::process().flush();
}

bool browser_wanted() {
  return platform::environment_variable("KAVU_NO_BROWSER") != "1";
}

int fail(const std::exception_ptr& error) {
  print_last(console::Stream::err, "Falha ao iniciar o KAVU:\n" + exception_text::report(error));
  platform::hold_failure_message();
  return 1;
}

}  // namespace

std::optional<std::string> revisar_senha_gravada() {
  std::optional<acesso::Revisao> revisao;
  try {
    revisao = writing([](db::Connection& c) {
      auto r = acesso::_revisar_registro(c);
      if (r && r->codigo_novo)
        audit(c, "Código de recuperação renovado",
              "O registro da senha não pôde ser conferido na abertura; o código novo foi mostrado no console.");
      return r;
    });
  } catch (...) {
    try {
      erros().registrar_excecao("inicio", std::current_exception());
    } catch (...) {
    }
    return std::nullopt;
  }
  if (!revisao) return std::nullopt;
  try {
    erros().registrar("servidor", "RegistroDeSenha", revisao->aviso, "inicio");
  } catch (...) {
    // The console still says it.
  }
  std::string text = " AVISO: " + revisao->aviso + "\n";
  if (revisao->codigo_novo) text += " CÓDIGO DE RECUPERAÇÃO: " + *revisao->codigo_novo + "\n";
  return text + "\n";
}

int main() {
  try {
    // The process's limits first: the allocator's settings hold only for threads started after.
    platform::bound_allocator();
    platform::prepare_console();
    platform::raise_open_file_limit();
    load();
    // A logo change cut short is settled first: its new file may still be a temporary one.
    finish_logo_change();
    finish_pdf_imports();
    // Before anything copies: copies cut short by an earlier crash go, live ones of another
    // instance on the same data folder stay.
    remove_stale_temporaries();
    init_schema();
    // Before the first request: a new recovery code is in place by the time anyone can use it.
    const std::optional<std::string> aviso_de_senha = revisar_senha_gravada();
    // The first preview need not wait for the reading program to load.
    folha::deixar_leitor_pronto();
    std::thread(_envio_automatico_de_erros).detach();
    try {
      _backup_se_preciso();
    } catch (...) {
      erros().registrar_excecao("backup_automatico", std::current_exception());
    }
    // Taken over before the banner, so that a Ctrl+C pressed as soon as the address shows still
    // ends the program through its closing line; and let go of only after the server, whose end
    // waits for the requests in flight: on Windows a close of the console window ends the process
    // the moment it is let go of.
    platform::StopRequests requests(stop_serving);
    web::Server http([] { return std::make_unique<web::Handler>(); });
    StoppableServer stoppable(http);
    const std::string address = "http://127.0.0.1:" + std::to_string(http.port()) + "/";
    print_banner(address);
    if (aviso_de_senha) console::process().keep(console::Stream::out, *aviso_de_senha);
    // Joined before the program ends: a browser that is due still opens.
    std::jthread browser;
    if (browser_wanted()) {
      browser = std::jthread([address] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        platform::open_browser(address);
      });
    }
    http.serve_forever();
    print_last(console::Stream::out, "\nSistema encerrado. Seus dados permanecem no disco.\n");
    return 0;
  } catch (...) {
    return fail(std::current_exception());
  }
}

}  // namespace server
