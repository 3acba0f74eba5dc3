/*
 * Sends one POST through a libcurl easy handle made for that call alone. http_post initialises the
 * library, builds the header list, sets the options through opcao, performs the transfer and reads
 * the status. A refused step leaves as PostFailure, and the unique_ptrs free the handle and the
 * list on either way out.
 */
#include "platform/https_post.h"

#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace platform {

namespace {

void iniciar_curl() {
  static std::once_flag uma_vez;
  // A throw from the lambda leaves the flag unset, so the next call tries the initialisation
  // again.
  std::call_once(uma_vez, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw PostFailure("libcurl could not be initialised");
  });
}

// libcurl takes any count other than the one it passed as a write error, so the full size is
// returned though nothing is kept.
std::size_t descartar(char*, std::size_t size, std::size_t nmemb, void*) { return size * nmemb; }

struct LiberaCurl {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct LiberaLista {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

template <class T>
void opcao(CURL* h, CURLoption o, T valor) {
  // The value goes through a variadic call without conversion, so its type must be the exact one
  // libcurl reads: hence the 0L literals and the casts below.
  CURLcode rc = curl_easy_setopt(h, o, valor);
  if (rc != CURLE_OK) throw PostFailure(std::string("libcurl option refused: ") + curl_easy_strerror(rc));
}

}  // namespace

int http_post(const std::string& url, const std::string& corpo, const std::vector<std::string>& cabecalhos,
              std::chrono::milliseconds prazo) {
  iniciar_curl();
  std::unique_ptr<CURL, LiberaCurl> h(curl_easy_init());
  if (!h) throw PostFailure("libcurl could not start a transfer");

  std::unique_ptr<curl_slist, LiberaLista> lista;
  auto acrescentar = [&](const std::string& linha) {
    curl_slist* nova = curl_slist_append(lista.get(), linha.c_str());
    // A failed append leaves the old list whole and still owned by lista.
    if (!nova) throw PostFailure("libcurl could not build the request headers");
    (void)lista.release();
    // The append usually returns the same head, so ownership is released first; reset would
    // otherwise free the nodes just extended.
    lista.reset(nova);
  };
  for (const std::string& c : cabecalhos) acrescentar(c);
  acrescentar("Expect:");  // send the body at once; no 100-continue round trip

  char erro[CURL_ERROR_SIZE] = {};
  CURL* e = h.get();
  opcao(e, CURLOPT_ERRORBUFFER, erro);
  opcao(e, CURLOPT_URL, url.c_str());
  opcao(e, CURLOPT_PROTOCOLS_STR, "http,https");
  opcao(e, CURLOPT_FOLLOWLOCATION, 0L);
  opcao(e, CURLOPT_SSL_VERIFYPEER, 1L);
  opcao(e, CURLOPT_SSL_VERIFYHOST, 2L);
  opcao(e, CURLOPT_NOSIGNAL, 1L);
  opcao(e, CURLOPT_TIMEOUT_MS, static_cast<long>(prazo.count()));
  opcao(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(prazo.count()));
  opcao(e, CURLOPT_POST, 1L);
  // libcurl keeps this pointer without copying, so corpo must stay unchanged until the transfer
  // ends. The explicit size lets the body hold zero bytes.
  opcao(e, CURLOPT_POSTFIELDS, corpo.data());
  opcao(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
  opcao(e, CURLOPT_HTTPHEADER, lista.get());
  opcao(e, CURLOPT_WRITEFUNCTION, &descartar);

  CURLcode rc = curl_easy_perform(e);
  // The buffer stays empty when libcurl has no detail to add; the code's general text then stands
  // in.
  if (rc != CURLE_OK) throw PostFailure(erro[0] ? std::string(erro) : std::string(curl_easy_strerror(rc)));
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  return static_cast<int>(status);
}

}  // namespace platform
