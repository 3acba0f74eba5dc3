#pragma once
// One outgoing HTTP(S) POST, for the error reports. Redirects are never followed (a redirected
// POST would come back as a GET whose 200 says nothing about the records), certificates are
// verified, and one deadline bounds the whole exchange.
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace acesso {

/// A report that did not reach the support server or that the server refused.
class FalhaEnvio : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// POSTs `corpo` to `url` (http or https only) with the extra `cabecalhos` ("Name: value"), and
/// returns the reply's status; the reply's body is read and discarded. Throws FalhaEnvio when
/// the address is unusable, the name does not resolve, the connection is refused or breaks, a
/// certificate does not verify, or `prazo` passes.
int http_post(const std::string& url, const std::string& corpo, const std::vector<std::string>& cabecalhos,
              std::chrono::milliseconds prazo);

}  // namespace acesso
