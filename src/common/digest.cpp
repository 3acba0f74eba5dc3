/*
 * Hashes the bytes with the platform's SHA-256 and spells the digest in hex.
 */
#include "common/digest.h"

#include "common/random.h"
#include "platform/crypto.h"

namespace digest {

std::string sha256_hex(std::string_view data) { return secure_random::to_hex(platform::sha256(data)); }

}  // namespace digest
