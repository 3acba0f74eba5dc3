// The write API's entry point. The POST routes are not served yet: every path is unknown.
#include "common/errors.h"
#include "server/http/handler.h"

namespace web {

void Handler::post_route(const std::string&, const Query&) { throw HttpError(404, "Rota não encontrada."); }

}  // namespace web
