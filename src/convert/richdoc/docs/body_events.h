// The pull loop the Word and PowerPoint text readers share: elements by their names as
// written, text decoded, everything else passed over. Markup-compatibility blocks often
// give the same text box twice, once per branch; the fallback of a block whose choice
// was already read is skipped, so such text is read once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "convert/common/message.h"
#include "kestrevane/xml/event.h"
#include "kestrevane/xml/reader.h"

namespace qv::convert::richdoc {

enum class BodyEventKind : std::uint8_t { start, end, empty, text };

struct BodyEvent {
  BodyEventKind kind;
  std::string_view name;        // start, end, empty: the qualified name as written
  std::string_view text;        // text: references resolved
  const kestrevane::xml::Event& element;

  bool is(BodyEventKind k, std::string_view n) const { return kind == k && name == n; }
  bool opens(std::string_view n) const {
    return (kind == BodyEventKind::start || kind == BodyEventKind::empty) && name == n;
  }
};

class AlternateContentFilter {
 public:
  // False for the events of a fallback branch (its own tags included) after its choice.
  bool keep(const kestrevane::xml::Event& event);

 private:
  std::vector<bool> choice_read_;  // one per open mc:AlternateContent
  std::size_t skip_depth_ = 0;
};

// `handle` takes each BodyEvent; the first XML error, or a text with a reference that
// cannot be resolved, ends the walk with the reader's text.
template <class Handler>
base::Result<void> walk_body_events(std::string_view xml, Handler&& handle) {
  namespace kx = kestrevane::xml;
  kx::Reader reader(xml);
  AlternateContentFilter filter;
  for (;;) {
    base::Result<kx::Event> next = reader.next();
    if (!next) return std::move(next).take_error();
    const kx::Event& event = *next;
    if (event.kind == kx::EventKind::Eof) return base::ok();
    if (!filter.keep(event)) continue;
    switch (event.kind) {
      case kx::EventKind::Start: handle(BodyEvent{BodyEventKind::start, event.name, {}, event}); break;
      case kx::EventKind::End: handle(BodyEvent{BodyEventKind::end, event.name, {}, event}); break;
      case kx::EventKind::Empty: handle(BodyEvent{BodyEventKind::empty, event.name, {}, event}); break;
      // A CDATA section is text written without escapes.
      case kx::EventKind::Text:
      case kx::EventKind::CData: {
        const std::optional<kx::Decoded> decoded = event.text();
        if (!decoded) return base::fail(message("unresolvable entity reference in text at byte {}", event.begin));
        handle(BodyEvent{BodyEventKind::text, {}, decoded->view(), event});
        break;
      }
      default: break;
    }
  }
}

}  // namespace qv::convert::richdoc
