// Minisign signatures (Ed25519) of downloaded updates. The public key is the Base64 of a
// minisign public-key file; a signature is the text of a ".minisig" file, or its Base64.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv::updater {

struct PublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// Decodes the configured key: Base64 of "untrusted comment: ...\n<Base64 key line>\n".
base::Result<PublicKey> parse_public_key(std::string_view configured);

// Checks `signature` over `data` with `key`: the key ids must match, and both the
// signature and the global signature over the trusted comment must verify.
base::Result<void> verify_signature(std::span<const unsigned char> data, std::string_view signature,
                                    const PublicKey& key);

// Standard Base64 with padding; fails on anything else.
base::Result<std::string> decode_base64(std::string_view text);
std::string encode_base64(std::span<const unsigned char> bytes);

}  // namespace qv::updater
