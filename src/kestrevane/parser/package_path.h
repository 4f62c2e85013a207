// Package part paths: "/"-separated, no leading "/", the form ZIP entries are looked up in.
#pragma once

#include <string>
#include <string_view>

namespace kestrevane::parser {

// The part a relationship target names, seen from the folder of the part that owns the
// relationship. An absolute target only loses its leading slashes; a relative one is
// resolved segment by segment, ".." at the root being ignored.
std::string resolve_relationship_target(std::string_view base, std::string_view target);

// A target of a part in the "word" folder as a package path: "charts/chart1.xml" gives
// "word/charts/chart1.xml", "../customXml/item1.xml" gives "customXml/item1.xml".
std::string resolve_word_part_path(std::string_view target);

}  // namespace kestrevane::parser
