/*
 * Gets its results from CNG's one-call functions. sha256 and hmac_sha256 both go through hash,
 * which asks provider for the plain or the keyed handle; pbkdf2_sha256 borrows the keyed one.
 * random_bytes needs no handle, and equal_secret compares without the library. The two handles are
 * the only state shared between calls.
 */
#include "platform/crypto.h"

#include <windows.h>
// After windows.h.
#include <bcrypt.h>

#include <climits>
#include <stdexcept>

namespace platform {

namespace {

// The system's shared provider handles, opened once with the algorithm's own pseudo-handle where
// there is one (Windows 10 and later) and kept for the life of the process.
BCRYPT_ALG_HANDLE provider(bool hmac) {
  // The first call opens both handles, whichever kind it asks for, and the language runs each
  // initialiser once even when threads arrive together. A failed open is kept as null, so later
  // calls for that kind throw without trying again.
  static BCRYPT_ALG_HANDLE plain = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    return BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ? h : nullptr;
  }();
  static BCRYPT_ALG_HANDLE keyed = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    return BCRYPT_SUCCESS(
               BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG))
               ? h
               : nullptr;
  }();
  BCRYPT_ALG_HANDLE h = hmac ? keyed : plain;
  if (!h) throw std::runtime_error("SHA-256 provider unavailable");
  return h;
}

// CNG declares its input buffers non-const, hence the const_cast; the bytes are only read.
PUCHAR bytes_of(std::string_view s) { return reinterpret_cast<PUCHAR>(const_cast<char*>(s.data())); }

ULONG ulong_size(std::string_view s) {
  // ULONG is 32 bits even in a 64-bit program: a size of 4294967296 would be narrowed to 0.
  if (s.size() > ULONG_MAX) throw std::runtime_error("input too long");
  return static_cast<ULONG>(s.size());
}

constexpr std::size_t DIGEST = 32;

std::string hash(bool hmac, std::string_view key, std::string_view data) {
  std::string out(DIGEST, '\0');
  const NTSTATUS status =
      BCryptHash(provider(hmac), hmac ? bytes_of(key) : nullptr, hmac ? ulong_size(key) : 0, bytes_of(data),
                 ulong_size(data), reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(out.size()));
  if (!BCRYPT_SUCCESS(status)) throw std::runtime_error(hmac ? "HMAC-SHA-256 failed" : "SHA-256 digest failed");
  return out;
}

}  // namespace

std::string sha256(std::string_view data) { return hash(false, {}, data); }

std::string hmac_sha256(std::string_view key, std::string_view data) { return hash(true, key, data); }

std::string pbkdf2_sha256(std::string_view password, std::string_view salt, std::uint32_t iterations,
                          std::size_t length) {
  if (iterations < 1 || iterations > static_cast<std::uint32_t>(INT_MAX) || length > ULONG_MAX)
    throw std::runtime_error("PBKDF2 parameters out of range");
  std::string key(length, '\0');
  // The keyed handle is required, because PBKDF2 runs HMAC in every round.
  const NTSTATUS status =
      BCryptDeriveKeyPBKDF2(provider(true), bytes_of(password), ulong_size(password), bytes_of(salt), ulong_size(salt),
                            iterations, reinterpret_cast<PUCHAR>(key.data()), static_cast<ULONG>(length), 0);
  if (!BCRYPT_SUCCESS(status)) throw std::runtime_error("PBKDF2 derivation failed");
  return key;
}

std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  // With n at 0 the generator is not called and the result is empty.
  if (n > ULONG_MAX || (n > 0 && !BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()),
                                                                  static_cast<ULONG>(n),
                                                                  BCRYPT_USE_SYSTEM_PREFERRED_RNG))))
    throw std::runtime_error("secure random generator failed");
  return out;
}

bool equal_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Every byte is looked at, and the compiler may not stop at the first difference.
  volatile unsigned char differ = 0;
  // Differences are OR-ed in, so a bit once set stays: 'a' against 'b' gives 0x61 ^ 0x62 = 3, and
  // equal bytes after it leave 3.
  for (std::size_t i = 0; i < a.size(); ++i)
    differ = static_cast<unsigned char>(differ | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i])));
  return differ == 0;
}

}  // namespace platform
