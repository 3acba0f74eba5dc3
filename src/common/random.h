#pragma once
// Cryptographically secure random bytes and their text forms.
#include <cstddef>
#include <optional>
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

/// The value of one hexadecimal digit (either case), or -1.
int hex_digit(char ch);

/// The bytes of an even-length hexadecimal text (either case); nullopt for anything else.
std::optional<std::string> from_hex(std::string_view hex);
std::string to_base64url(std::string_view data);

}  // namespace secure_random
