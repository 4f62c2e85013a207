/*
 * Reads minisign keys and signatures and checks downloaded data against them with libsodium. Both
 * parsers decode Base64, split the text with lines_of and check sizes before they copy or compare
 * bytes. verify_signature makes two checks with the same key: first the data, then the trusted
 * comment bound to that first signature. It succeeds only if both hold.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace qv::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
// Algorithm mark, key id and key, 42 bytes in all; a signature has 64 bytes in place of the key
// and makes 74. The offsets 2 and 10 used below follow from this layout.
constexpr std::size_t kKeyBytes = 2 + 8 + 32;
constexpr std::size_t kSignatureBytes = 2 + 8 + 64;

std::string_view trim_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

// Returns views into `text`, which must outlive them and stay unchanged. Empty lines are dropped
// only at the end: "a\r\nb\n\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto at = text.find('\n');
    lines.push_back(trim_line_end(text.substr(0, at)));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;  // once; idempotent and thread-safe in libsodium
  return ready;
}

const unsigned char* bytes_of(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

base::Result<std::string> decode_base64(std::string_view text) {
  if (!sodium_ready()) return base::fail("the signature library could not start");
  // Three bytes for every four characters, plus room for a remainder: 56 characters get 45 bytes,
  // of which 42 are filled.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // No characters are ignored, so a space or line break inside the text is an error. Since `end`
  // is passed, the library may stop early and still report success; comparing it with the end of
  // the text catches trailing characters.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return base::fail("not valid Base64");
  }
  out.resize(length);
  return out;
}

std::string encode_base64(std::span<const unsigned char> bytes) {
  // The library's length includes a terminating NUL, which it writes and which is cut off below.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// Two layers of Base64 are undone: the configured value holds the whole key file, and the second
// line of that file holds the key itself.
base::Result<PublicKey> parse_public_key(std::string_view configured) {
  const auto bad = [](const std::string& why) { return base::fail("The update signing key is unusable: " + why); };
  if (configured.empty()) return bad("no key is configured");
  const auto file = decode_base64(configured);
  if (!file) return bad(file.error());
  const auto lines = lines_of(*file);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) return bad("not a minisign public key");
  const auto raw = decode_base64(lines[1]);
  // The size is checked before the fixed-length copies below, which would otherwise read past the
  // end.
  if (!raw || raw->size() != kKeyBytes || raw->compare(0, 2, "Ed") != 0) return bad("not an Ed25519 minisign key");
  PublicKey key;
  std::copy_n(bytes_of(*raw) + 2, 8, key.key_id.begin());
  std::copy_n(bytes_of(*raw) + 10, 32, key.key.begin());
  return key;
}

base::Result<void> verify_signature(std::span<const unsigned char> data, std::string_view signature,
                                    const PublicKey& key) {
  const auto bad = [](const std::string& why) { return base::fail("The update's signature does not verify: " + why); };
  if (!sodium_ready()) return bad("the signature library could not start");
  std::string text(signature);
  // Text that starts with the comment marker is used as it is; anything else must be the Base64 of
  // such text.
  if (!signature.starts_with(kUntrusted)) {
    auto decoded = decode_base64(signature);
    if (!decoded) return bad("the signature is neither minisign text nor its Base64");
    text = std::move(*decoded);
  }
  const auto lines = lines_of(text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return bad("not a minisign signature");
  }
  const auto sig = decode_base64(lines[1]);
  if (!sig || sig->size() != kSignatureBytes) return bad("not a minisign signature");
  const std::string algorithm = sig->substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return bad("unknown signature algorithm");
  // Compared ahead of the signature so that a different key gets its own message; a matching id
  // proves nothing by itself.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), bytes_of(*sig) + 2)) {
    return bad("it was made with another key than the program trusts");
  }
  const unsigned char* sig_bytes = bytes_of(*sig) + 10;
  bool good = false;
  if (algorithm == "ED") {
    // The pre-hashed form signs the BLAKE2b-512 digest of the data.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    good = crypto_sign_verify_detached(sig_bytes, digest.data(), digest.size(), key.key.data()) == 0;
  } else {
    // The "Ed" form signs the data itself, without a digest.
    good = crypto_sign_verify_detached(sig_bytes, data.data(), data.size(), key.key.data()) == 0;
  }
  if (!good) return bad("the download is not what was signed");
  const auto global = decode_base64(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return bad("the global signature is malformed");
  // The global signature covers the 64 signature bytes followed by the comment without its prefix:
  // "trusted comment: file:a" gives 64 + 6 = 70 bytes. A comment taken from another signature
  // therefore fails.
  std::string signed_comment(reinterpret_cast<const char*>(sig_bytes), 64);
  signed_comment += lines[2].substr(kTrusted.size());
  if (crypto_sign_verify_detached(bytes_of(*global), bytes_of(signed_comment), signed_comment.size(),
                                  key.key.data()) != 0) {
    return bad("the trusted comment was altered");
  }
  return base::ok();
}

}  // namespace qv::updater
