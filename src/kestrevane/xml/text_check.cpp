/*
 * Walks a part's events and reports the first text that fails to decode; the cause is worked out
 * only after the failure.
 */
#include "kestrevane/xml/text_check.h"

#include "kestrevane/xml/unescape.h"

namespace kestrevane::xml {

std::optional<std::string> undecodable_event_text(const Event& event) {
  if (!event.is(EventKind::Text) && !event.is(EventKind::CData)) return std::nullopt;
  if (event.text()) return std::nullopt;
  const std::string at = std::to_string(event.begin);
  // Once the UTF-8 is known to be valid, only a reference can have failed.
  if (!is_valid_utf8(event.content)) return "invalid UTF-8 in text at byte " + at;
  return "unresolvable entity reference in text at byte " + at;
}

std::optional<std::string> undecodable_text(std::string_view xml) {
  // Mismatched end tags must not stop the walk before later text is checked.
  Reader reader(xml, {.check_end_names = false});
  while (true) {
    const qv::base::Result<Event> event = reader.next();
    if (!event || event->is(EventKind::Eof)) return std::nullopt;
    if (auto bad = undecodable_event_text(*event)) return bad;
  }
}

}  // namespace kestrevane::xml
