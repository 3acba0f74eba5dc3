/*
 * Hands the POST to the platform layer and rethrows its PostFailure as FalhaEnvio, keeping the
 * message; other exceptions pass through.
 */
#include "acesso/http_post.h"

#include "platform/https_post.h"

namespace acesso {

int http_post(const std::string& url, const std::string& corpo, const std::vector<std::string>& cabecalhos,
              std::chrono::milliseconds prazo) {
  try {
    return platform::http_post(url, corpo, cabecalhos, prazo);
  } catch (const platform::PostFailure& e) {
    throw FalhaEnvio(e.what());
  }
}

}  // namespace acesso
