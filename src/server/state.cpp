/*
 * Defines the process-wide objects; paths start empty until load settles them, while the token is
 * drawn during static initialisation.
 */
#include "server/state.h"

#include "common/random.h"

namespace server {

std::filesystem::path ROOT;
std::filesystem::path ASSETS;
std::filesystem::path DATA;
std::filesystem::path PDF_DIR;
std::filesystem::path BACKUP_DIR;
std::filesystem::path _LEGADO;

const std::string TOKEN = secure_random::token_urlsafe(32);

std::uint64_t RESTAURACOES = 0;

PreviewStore PREVIEWS;
PreviewStore COMPRAS_PREVIEWS;
PreviewStore LOTE_PREVIEWS;

// The transparent comparator allows lookup by string_view without building a string.
const std::set<std::string, std::less<>> LIVRES_SEM_SENHA = {
    "/api/bootstrap", "/api/acesso/status", "/api/acesso/entrar", "/api/acesso/recuperar", "/api/erros/tela"};

}  // namespace server
