/*
 * Parses version text into its parts and orders two versions by precedence. parse_version cuts the
 * text from the back, first the build metadata, then the pre-release, and reads what is left as
 * exactly three numbers. compare_versions relies on the parser having refused leading zeros, since
 * it ranks numeric identifiers by their length first.
 */
#include "updater/version.h"

#include <algorithm>
#include <charconv>

namespace qv::updater {
namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_ok(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// A numeric part: digits without a leading zero, within 64 bits.
bool read_number(std::string_view s, std::uint64_t& out) {
  // Overflow makes from_chars report an error, so 18446744073709551616 is refused and not wrapped
  // to 0.
  if (!all_digits(s) || (s.size() > 1 && s.front() == '0')) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Keeps empty parts, so "1..2" gives "1", "" and "2", and an empty text gives one empty part; the
// callers' checks then refuse them. The parts are views into `s`.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

int compare_identifiers(const std::string& a, const std::string& b) {
  const bool na = all_digits(a);
  const bool nb = all_digits(b);
  if (na && nb) {
    // Without leading zeros the longer number is the larger: "9" comes before "10", though plain
    // text order says otherwise. This also works for numbers beyond 64 bits.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
  }
  if (na != nb) return na ? -1 : 1;  // numeric identifiers come first
  return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
}

}  // namespace

base::Result<Version> parse_version(std::string_view text) {
  const auto bad = [&] { return base::fail("\"" + std::string(text) + "\" is not a version number"); };
  std::string_view rest = text;
  // The plus is looked for first because build metadata may contain hyphens: in "1.0.0+a-b" the
  // hyphen starts no pre-release.
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    for (const auto part : split(rest.substr(plus + 1), '.')) {
      if (!identifier_ok(part)) return bad();
    }
    rest = rest.substr(0, plus);
  }
  Version v;
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    for (const auto part : split(rest.substr(dash + 1), '.')) {
      // "rc.01" is refused for its leading zero, while "0a" passes because it isn't all digits.
      if (!identifier_ok(part) || (all_digits(part) && part.size() > 1 && part.front() == '0')) return bad();
      v.pre_release.emplace_back(part);
    }
    rest = rest.substr(0, dash);
  }
  const auto core = split(rest, '.');
  if (core.size() != 3 || !read_number(core[0], v.major) || !read_number(core[1], v.minor) ||
      !read_number(core[2], v.patch)) {
    return bad();
  }
  return v;
}

int compare_versions(const Version& a, const Version& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A release outranks its pre-releases.
  if (a.pre_release.empty() || b.pre_release.empty()) {
    if (a.pre_release.empty() == b.pre_release.empty()) return 0;
    return a.pre_release.empty() ? 1 : -1;
  }
  const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (const int c = compare_identifiers(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  }
  // With all shared identifiers equal, the shorter list comes first: "rc" before "rc.1".
  if (a.pre_release.size() == b.pre_release.size()) return 0;
  return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
}

}  // namespace qv::updater
