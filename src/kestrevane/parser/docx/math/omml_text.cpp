/*
 * Appends the text of one event according to its kind: a reference is resolved by itself, CDATA is
 * copied unread, and character data is walked from one "&" to the next.
 */
#include "kestrevane/parser/docx/math/omml_text.h"

#include "kestrevane/xml/unescape.h"

namespace kestrevane::parser::docx::math {

void append_decoded_text(std::string& out, const xml::Event& event) {
  switch (event.kind) {
    case xml::EventKind::GeneralRef:
      if (auto text = event.resolve()) out += *text;
      return;
    case xml::EventKind::CData:
      if (xml::is_valid_utf8(event.content)) out.append(event.content);
      return;
    case xml::EventKind::Text:
      break;
    default:
      return;
  }
  const std::string_view raw = event.content;
  if (!xml::is_valid_utf8(raw)) return;
  std::size_t at = 0;
  while (at < raw.size()) {
    const std::size_t amp = raw.find('&', at);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(at));
      return;
    }
    // For "a&lt;b" this appends "a", resolves "lt" and goes on at "b".
    out.append(raw.substr(at, amp - at));
    const std::size_t semi = raw.find(';', amp + 1);
    // An ampersand with no semicolon after it starts no reference, so the rest is kept literally.
    if (semi == std::string_view::npos) {
      out.append(raw.substr(amp));
      return;
    }
    if (auto text = xml::resolve_reference(raw.substr(amp + 1, semi - amp - 1))) out += *text;
    at = semi + 1;
  }
}

}  // namespace kestrevane::parser::docx::math
