#include "common/digest.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "common/random.h"

namespace digest {

std::string sha256_hex(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), md, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 digest failed");
  return secure_random::to_hex(std::string_view(reinterpret_cast<const char*>(md), length));
}

}  // namespace digest
