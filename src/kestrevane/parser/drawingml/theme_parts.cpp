/*
 * Cuts the items of a named theme list out of the XML as raw text, and indexes relationships by
 * their id for direct lookup.
 */
#include "kestrevane/parser/drawingml/theme_parts.h"

#include "kestrevane/parser/relationships.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::drawingml {

// Copies each direct child of the first matching list, markup included; deeper elements stay
// inside their parent's text. If the reader fails, the items finished so far are returned.
std::vector<std::string> collect_style_list_items(std::string_view theme_xml, std::string_view list_name) {
  std::vector<std::string> items;
  xml::Reader reader(theme_xml);
  bool in_list = false;
  std::size_t depth = 0;
  std::size_t item_start = 0;
  std::size_t previous_end = 0;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const xml::Event& e = *event;
    const std::size_t after = reader.position();
    if (!in_list) {
      if (e.is(xml::EventKind::Start) && e.local_name() == list_name) in_list = true;
      else if (e.is(xml::EventKind::Empty) && e.local_name() == list_name) break;  // the first one is empty
    } else if (e.is(xml::EventKind::Start)) {
      // The end of the previous event is where this tag starts, as the reader's position is
      // already past it.
      if (depth == 0) item_start = previous_end;
      ++depth;
    } else if (e.is(xml::EventKind::Empty) && depth == 0) {
      items.emplace_back(theme_xml.substr(previous_end, after - previous_end));
    } else if (e.is(xml::EventKind::End)) {
      if (depth == 0) break;  // the list's own end
      // For <a><b/></a>, depth goes to 1 at <a>, <b/> adds nothing, and </a> closes the item.
      if (depth == 1) items.emplace_back(theme_xml.substr(item_start, after - item_start));
      --depth;
    }
    previous_end = after;
  }
  return items;
}

// When an id occurs twice, the later relationship replaces the earlier.
std::unordered_map<std::string, IndexedRelationship> index_relationships(std::string_view rels_xml) {
  std::unordered_map<std::string, IndexedRelationship> map;
  for (auto& rel : parse_relationships(rels_xml))
    map.insert_or_assign(rel.id, IndexedRelationship{std::move(rel.target), std::move(rel.rel_type)});
  return map;
}

}  // namespace kestrevane::parser::drawingml
