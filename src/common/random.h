#pragma once
// Cryptographically secure random bytes and their text forms.
#include <cstddef>
#include <string>
#include <string_view>

namespace secure_random {

/// `n` random bytes from the operating system's generator (throws when it fails).
std::string bytes(std::size_t n);

/// `n` random bytes as lower-case hexadecimal (2n characters).
std::string hex(std::size_t n);

/// `n` random bytes as URL-safe Base64 without padding.
std::string token_urlsafe(std::size_t n);

/// Text forms of given bytes.
std::string to_hex(std::string_view data);
std::string to_base64url(std::string_view data);

}  // namespace secure_random
