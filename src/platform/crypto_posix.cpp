/*
 * Computes digests, keyed digests, derived keys and random bytes through one-shot libcrypto calls,
 * so no context outlives a call and the functions share no state. Lengths that OpenSSL takes as
 * int are checked before they are narrowed. Results are built in local buffers and returned by
 * size, since raw bytes may include zeros.
 */
#include "platform/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

namespace platform {

namespace {

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Without the check a size of 2147483648 would turn negative when narrowed to int. `what` becomes
// the text of the exception.
int int_size(std::string_view s, const char* what) {
  if (s.size() > static_cast<std::size_t>(INT_MAX)) throw std::runtime_error(what);
  return static_cast<int>(s.size());
}

}  // namespace

std::string sha256(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), md, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 digest failed");
  return std::string(reinterpret_cast<const char*>(md), length);
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), int_size(key, "HMAC key too long"), bytes_of(data), data.size(), md, &length))
    throw std::runtime_error("HMAC-SHA-256 failed");
  return std::string(reinterpret_cast<const char*>(md), length);
}

std::string pbkdf2_sha256(std::string_view password, std::string_view salt, std::uint32_t iterations,
                          std::size_t length) {
  // Tested before the allocation and the casts to int below: 0 rounds or 2147483648 rounds stop
  // here.
  if (iterations < 1 || iterations > static_cast<std::uint32_t>(INT_MAX) || length > static_cast<std::size_t>(INT_MAX))
    throw std::runtime_error("PBKDF2 parameters out of range");
  std::string key(length, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), int_size(password, "text too long to hash"), bytes_of(salt),
                        int_size(salt, "salt too long"), static_cast<int>(iterations), EVP_sha256(),
                        static_cast<int>(length), reinterpret_cast<unsigned char*>(key.data())) != 1)
    throw std::runtime_error("PBKDF2 derivation failed");
  return key;
}

std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  // A request for 0 bytes skips the generator and gives an empty string.
  if (n > static_cast<std::size_t>(INT_MAX) ||
      (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1))
    throw std::runtime_error("secure random generator failed");
  return out;
}

bool equal_secret(std::string_view a, std::string_view b) {
  // The size test has to come first, as CRYPTO_memcmp reads a.size() bytes from both.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace platform
