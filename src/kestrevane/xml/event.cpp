/*
 * Decodes what an event holds only when asked: the views stay as written until text() or resolve()
 * is called, so bad UTF-8 or an unknown reference shows up there as none.
 */
#include "kestrevane/xml/event.h"

#include "kestrevane/xml/unescape.h"

namespace kestrevane::xml {

std::string_view kind_name(EventKind kind) {
  switch (kind) {
    case EventKind::Start: return "Start";
    case EventKind::Empty: return "Empty";
    case EventKind::End: return "End";
    case EventKind::Text: return "Text";
    case EventKind::CData: return "CData";
    case EventKind::GeneralRef: return "GeneralRef";
    case EventKind::Comment: return "Comment";
    case EventKind::PI: return "PI";
    case EventKind::Decl: return "Decl";
    case EventKind::DocType: return "DocType";
    case EventKind::Eof: return "Eof";
  }
  return "?";
}

std::optional<Decoded> Event::text() const {
  if (kind == EventKind::Text) return unescape(content);
  // References mean nothing inside CDATA, so only the UTF-8 is checked: "&amp;" stays five
  // characters.
  if (kind == EventKind::CData && is_valid_utf8(content)) return Decoded(content);
  return std::nullopt;
}

std::optional<std::string> Event::resolve() const {
  if (kind != EventKind::GeneralRef || !is_valid_utf8(name)) return std::nullopt;
  return resolve_reference(name);
}

}  // namespace kestrevane::xml
