/*
 * Streams a relationship part into a list and answers small questions about targets. The parser
 * keeps what it read when the XML breaks off; the other two functions work on plain target text
 * and need no reader.
 */
#include "kestrevane/parser/relationships.h"

#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser {

std::vector<Relationship> parse_relationships(std::string_view text) {
  std::vector<Relationship> out;
  xml::Reader reader(text);
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    if (!event->opens() || event->local_name() != "Relationship") continue;
    auto id = attr_value(*event, "Id");
    auto target = attr_value(*event, "Target");
    // Both ends of the relationship are required, while a missing Type is carried along as an
    // empty optional.
    if (!id || !target) continue;
    out.push_back({std::move(*id), std::move(*target), attr_value(*event, "Type")});
  }
  return out;
}

std::optional<std::string> first_slide_master_rel(const RelationshipMap& relationships) {
  std::optional<std::string> best;
  for (const auto& [id, target] : relationships) {
    if (target.find("slideMaster") == std::string::npos) continue;
    // The map runs in id order, so the targets themselves are compared. Byte order puts
    // "slideMaster10.xml" before "slideMaster2.xml".
    if (!best || target < *best) best = target;
  }
  return best;
}

std::string strip_leading_slashes(const std::string& target) {
  const std::size_t first = target.find_first_not_of('/');
  // "/ppt/a.xml" gives "ppt/a.xml"; a target of slashes alone gives an empty string.
  return first == std::string::npos ? std::string{} : target.substr(first);
}

}  // namespace kestrevane::parser
