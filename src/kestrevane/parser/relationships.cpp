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
    if (!id || !target) continue;
    out.push_back({std::move(*id), std::move(*target), attr_value(*event, "Type")});
  }
  return out;
}

std::optional<std::string> first_slide_master_rel(const RelationshipMap& relationships) {
  std::optional<std::string> best;
  for (const auto& [id, target] : relationships) {
    if (target.find("slideMaster") == std::string::npos) continue;
    if (!best || target < *best) best = target;
  }
  return best;
}

std::string strip_leading_slashes(const std::string& target) {
  const std::size_t first = target.find_first_not_of('/');
  return first == std::string::npos ? std::string{} : target.substr(first);
}

std::optional<std::string> first_internal_rel_target(std::span<const std::string> ids,
                                                     const PartRelationshipMap& map) {
  for (const std::string& id : ids) {
    const auto found = map.find(id);
    if (found != map.end() && !found->second.target_mode) {
      return strip_leading_slashes(found->second.target);
    }
  }
  return std::nullopt;
}

std::vector<PartRelationship> candidate_relationships(const std::optional<std::string>& primary,
                                                      const std::optional<std::string>& secondary,
                                                      std::span<const std::string> ids,
                                                      const PartRelationshipMap& map) {
  std::vector<PartRelationship> found;
  const auto take = [&](const std::string& id) {
    const auto record = map.find(id);
    if (record != map.end()) found.push_back(record->second);
  };
  if (primary) take(*primary);
  if (secondary) take(*secondary);
  for (const std::string& id : ids) take(id);
  return found;
}

}  // namespace kestrevane::parser
