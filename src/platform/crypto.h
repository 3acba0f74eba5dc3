#pragma once
// The program's cryptography: OpenSSL's libcrypto on Linux, the system's own CNG (bcrypt) on
// Windows. Every result is raw bytes in a std::string; each call throws std::runtime_error when
// the library fails.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

/// The SHA-256 digest of `data` (32 bytes).
std::string sha256(std::string_view data);

/// HMAC-SHA-256 of `data` under `key` (32 bytes).
std::string hmac_sha256(std::string_view key, std::string_view data);

/// PBKDF2 with HMAC-SHA-256: `length` bytes derived from `password` and `salt` in `iterations`
/// rounds (at least 1).
std::string pbkdf2_sha256(std::string_view password, std::string_view salt, std::uint32_t iterations,
                          std::size_t length);

/// `n` bytes from the system's cryptographically secure generator.
std::string random_bytes(std::size_t n);

/// Whether `a` and `b` are equal, in a time that does not depend on where they differ (texts of
/// different lengths differ at once: the length is no secret).
bool equal_secret(std::string_view a, std::string_view b);

}  // namespace platform
