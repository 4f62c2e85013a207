// What the maker's release step does, for the tests: a minisign key pair, signatures in
// minisign's text form, and the program file gzip-compressed.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qv::updater::testing {

struct KeyPair {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, 32> pk{};
  std::array<unsigned char, 64> sk{};
};

KeyPair make_key_pair();

// The key as the program's configuration holds it.
std::string configured_key(const KeyPair& key);

// A ".minisig" text; `prehashed` picks the "ED" form.
std::string sign(const KeyPair& key, std::string_view data, std::string_view trusted_comment, bool prehashed = false);

std::string gzip(std::string_view data);

std::string base64(std::string_view data);

}  // namespace qv::updater::testing
