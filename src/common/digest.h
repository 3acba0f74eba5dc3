#pragma once
// Content digests of files the program keeps.
#include <string>
#include <string_view>

namespace digest {

/// The SHA-256 digest of `data` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view data);

}  // namespace digest
