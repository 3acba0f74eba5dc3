#include "server/maintenance.h"

#include <exception>
#include <thread>

#include "acesso/settings.h"
#include "server/backups.h"
#include "server/settings.h"
#include "store/data_access.h"

namespace server {

void verificar_backup() {
  try {
    _backup_se_preciso();
  } catch (...) {
    try {
      erros().registrar_excecao("backup_automatico", std::current_exception());
    } catch (...) {
      // Nowhere left to report to; the next cycle tries again.
    }
  }
}

void ciclo_de_manutencao() {
  verificar_backup();
  try {
    bool ligado = database([](db::Connection& c) { return acesso::envio_ligado(c); });
    if (ligado && !erros().pendentes().empty()) enviar_erros();
  } catch (...) {
    // The records stay pending; the next cycle or a send on request tries again.
  }
}

void _envio_automatico_de_erros() {
  for (;;) {
    std::this_thread::sleep_for(PAUSA_MANUTENCAO);
    ciclo_de_manutencao();
  }
}

}  // namespace server
