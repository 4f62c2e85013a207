// Which paragraph styles number their paragraphs: Word's list styles ("List Bullet",
// "List Number") carry the numbering in the style, and a paragraph in such a style is a
// list item at the style's level without numbering properties of its own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace qv::convert::richdoc {

// Style id to list level (0 the outermost), following basedOn; a style whose numbering
// is switched off (numId 0) is not in the map.
using StyleNumbering = std::map<std::string, std::uint8_t>;

// The numbering styles of a "word/styles.xml" text; empty when it does not parse.
StyleNumbering read_style_numbering(std::string_view styles_xml);

}  // namespace qv::convert::richdoc
