#include "kestrevane/xml/mentions.h"

namespace kestrevane::xml {
namespace {

bool ends_name(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>'; }

}  // namespace

bool may_hold_element(std::string_view xml, std::string_view local) {
  if (local.empty()) return true;
  for (std::size_t at = xml.find(local, 1); at != std::string_view::npos; at = xml.find(local, at + 1)) {
    const char before = xml[at - 1];
    if (before != '<' && before != ':') continue;
    const std::size_t after = at + local.size();
    // A tag cut off at the end of the part is the reader's to refuse; say it may be there.
    if (after == xml.size() || ends_name(xml[after])) return true;
  }
  return false;
}

}  // namespace kestrevane::xml
