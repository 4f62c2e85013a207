// One event of the pull reader. Every view points into the reader's input, and `raw` is
// exactly input.substr(begin, end - begin): copying the raw bytes of every event in turn
// reproduces the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestrevane/xml/attributes.h"
#include "kestrevane/xml/decoded.h"
#include "kestrevane/xml/names.h"

namespace kestrevane::xml {

enum class EventKind : std::uint8_t {
  Start,       // <a ...>
  Empty,       // <a .../>
  End,         // </a>
  Text,        // character data between markup
  CData,       // <![CDATA[...]]>
  GeneralRef,  // &name; inside text, when references are reported on their own
  Comment,     // <!--...-->
  PI,          // <?target ...?>
  Decl,        // <?xml ...?>
  DocType,     // <!DOCTYPE ...>, never interpreted
  Eof,
};

std::string_view kind_name(EventKind kind);

struct Event {
  EventKind kind = EventKind::Eof;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string_view raw;
  // Start, Empty, End: the qualified name as written. PI: the target. GeneralRef: the
  // reference's name without '&' and ';'.
  std::string_view name;
  // Start, Empty, Decl: the attribute bytes. Text: the text as written. CData, Comment:
  // what lies between the delimiters. PI: what follows the target and its white space.
  // DocType: what follows "<!DOCTYPE".
  std::string_view content;

  bool is(EventKind k) const { return kind == k; }
  bool opens() const { return kind == EventKind::Start || kind == EventKind::Empty; }
  std::string_view local_name() const { return xml::local_name(name); }
  std::string_view prefix() const { return prefix_of(name); }

  Attributes attributes(bool check_duplicates = false) const {
    return Attributes(content, check_duplicates);
  }

  // Text: strict UTF-8 with references resolved. CData: strict UTF-8, as written.
  // None when it fails to decode, or for any other kind.
  std::optional<Decoded> text() const;

  // GeneralRef: the referenced text; none for a name that is not predefined or numeric.
  std::optional<std::string> resolve() const;
};

}  // namespace kestrevane::xml
