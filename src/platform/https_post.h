#pragma once
// One outgoing HTTP(S) POST: libcurl on Linux, the system's WinHTTP on Windows. Redirects are
// never followed, certificates are verified, and one deadline bounds the whole exchange.
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

/// A POST that did not get a reply: the address, the name, the connection, the certificate or
/// the deadline. The text says which, in the library's words.
class PostFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// POSTs `body` to `url` (http or https only) with the extra `headers` ("Name: value") and
/// returns the reply's status; the reply's body is read and discarded. Throws PostFailure.
int http_post(const std::string& url, const std::string& body, const std::vector<std::string>& headers,
              std::chrono::milliseconds deadline);

}  // namespace platform
