/*
 * Produces minisign-format keys and signatures, plus gzip data, for the updater tests. A KeyPair
 * from make_key_pair feeds both configured_key and sign, which embed the same key id so that a
 * verifier can match them.
 */
#include "signing.h"

#include <sodium.h>
#include <zlib.h>

#include <cstdio>
#include <stdexcept>

namespace qv::updater::testing {
namespace {

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

template <std::size_t N>
std::string_view view(const std::array<unsigned char, N>& a) {
  return {reinterpret_cast<const char*>(a.data()), N};
}

}  // namespace

std::string base64(std::string_view data) {
  // The encoded length includes a terminating NUL, which pop_back drops: 3 bytes need a buffer of
  // 5 and give 4 characters.
  std::string out(sodium_base64_encoded_len(data.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes(data), data.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

KeyPair make_key_pair() {
  // A repeated call returns 1, so only negative values mean failure.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init");
  KeyPair k;
  crypto_sign_keypair(k.pk.data(), k.sk.data());
  randombytes_buf(k.id.data(), k.id.size());
  return k;
}

std::string configured_key(const KeyPair& key) {
  char hex[17] = {};
  // The id is printed last byte first, so bytes 01 to 08 read "0807060504030201". Each write's NUL
  // is overwritten by the next pair.
  for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02X", key.id[7 - i]);
  const std::string raw = "Ed" + std::string(view(key.id)) + std::string(view(key.pk));
  // Base64 is applied twice: to the raw key, then to the whole two-line text.
  return base64("untrusted comment: minisign public key " + std::string(hex) + "\n" + base64(raw) + "\n");
}

std::string sign(const KeyPair& key, std::string_view data, std::string_view trusted_comment, bool prehashed) {
  std::array<unsigned char, 64> sig{};
  // The prehashed form signs a 64-byte BLAKE2b digest and is tagged "ED"; the other signs the data
  // itself and is tagged "Ed".
  if (prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), bytes(data), data.size(), nullptr, 0);
    crypto_sign_detached(sig.data(), nullptr, digest.data(), digest.size(), key.sk.data());
  } else {
    crypto_sign_detached(sig.data(), nullptr, bytes(data), data.size(), key.sk.data());
  }
  // The second signature covers the first one plus the trusted comment, so changing either
  // invalidates it.
  const std::string global_input = std::string(view(sig)) + std::string(trusted_comment);
  std::array<unsigned char, 64> global{};
  crypto_sign_detached(global.data(), nullptr, bytes(global_input), global_input.size(), key.sk.data());
  const std::string line = std::string(prehashed ? "ED" : "Ed") + std::string(view(key.id)) + std::string(view(sig));
  return "untrusted comment: signature from the test key\n" + base64(line) + "\ntrusted comment: " +
         std::string(trusted_comment) + "\n" + base64(view(global)) + "\n";
}

std::string gzip(std::string_view data) {
  z_stream z{};
  // Adding 16 to the window bits selects a gzip wrapper instead of a zlib one.
  if (deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  z.next_in = const_cast<Bytef*>(bytes(data));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // A single call must finish the stream, which is why the buffer is sized from deflateBound
  // beforehand.
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace qv::updater::testing
