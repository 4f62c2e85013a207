/*
 * Turns the update server's JSON into an Offer for one platform, or an error that says what is
 * unusable. Version, address, signature and a known format are required; notes and date may be
 * missing. Nothing is downloaded or verified here, the signature is only passed on as text.
 */
#include "updater/manifest.h"

#include <nlohmann/json.hpp>

namespace qv::updater {
namespace {

using Json = nlohmann::json;

// A missing field and one of another type both give an empty string, so the caller needs a single
// check for either.
std::string text_field(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string_view current_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

base::Result<Offer> parse_manifest(std::string_view text, std::string_view platform) {
  const auto bad = [](const std::string& why) { return base::fail("The update server's answer is unusable: " + why); };
  // The last argument turns exceptions off; malformed text yields a discarded value, tested next.
  const Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return bad("not a JSON object");
  Offer offer;
  offer.version = text_field(doc, "version");
  if (offer.version.empty()) return bad("no version");
  offer.notes = text_field(doc, "notes");
  offer.date = text_field(doc, "pub_date");
  const auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) return bad("no platforms");
  const auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end() || !entry->is_object()) return bad("nothing for " + std::string(platform));
  offer.url = text_field(*entry, "url");
  offer.format = text_field(*entry, "format");
  offer.signature = text_field(*entry, "signature");
  if (offer.url.empty()) return bad("no download address");
  if (offer.signature.empty()) return bad("no signature");
  if (offer.format != kFormatGzip) return bad("unknown format \"" + offer.format + "\"");
  if (const auto size = entry->find("size"); size != entry->end()) {
    // 12345 passes, while -1, 1.5, "12345" and null are refused; leaving the field out is fine.
    if (!size->is_number_unsigned()) return bad("the size is not a byte count");
    offer.size = size->get<std::uint64_t>();
  }
  return offer;
}

}  // namespace qv::updater
