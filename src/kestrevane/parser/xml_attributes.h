// Attribute maps of one element, as the package loaders and the DOCX scans keep them.
#pragma once

#include <map>
#include <optional>
#include <string_view>
#include <string>

#include "kestrevane/xml/event.h"
#include "kestrevane/xml/namespaces.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser {

using AttributeMap = std::map<std::string, std::string>;

inline constexpr std::string_view kWordprocessingMlTransitional =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view kWordprocessingMlStrict =
    "http://purl.oclc.org/ooxml/wordprocessingml/main";

// Only the attributes whose prefix is bound to the WordprocessingML namespace, keyed by
// local name. `scope` must hold the element's own declarations.
AttributeMap collect_w_attributes(const xml::Event& start, const xml::NamespaceScope& scope);

bool is_wordprocessingml_namespace(const xml::Resolved& resolved);

// The first attribute whose qualified name or local part is `name`, unescaped; a value
// that does not unescape counts as absent.
std::optional<std::string> attr_value(const xml::Event& tag, std::string_view name);

// The first attribute whose local name is `name` and whose value unescapes.
std::optional<std::string> read_attr_value(const xml::Event& tag, std::string_view name);

// An EMU attribute in points; 0 when it is absent or not a whole decimal number.
double read_emu_attr_pt(const xml::Event& tag, std::string_view name);

// The text of an element whose start the reader just returned, up to its end tag; none
// when the text does not unescape or the input ends first.
std::optional<std::string> read_element_text(xml::Reader& reader);

}  // namespace kestrevane::parser
