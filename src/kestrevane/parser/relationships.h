// Relationship maps of package parts and the small decisions the readers take over them.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrevane::parser {

// One relationship of a package part.
struct PartRelationship {
  std::string id;
  std::string target;
  std::string type;
  std::optional<std::string> target_mode;  // absent for an internal relationship
  bool operator==(const PartRelationship&) const = default;
};

// Relationship id to its record.
using PartRelationshipMap = std::map<std::string, PartRelationship>;

// Relationship id to target text.
using RelationshipMap = std::map<std::string, std::string>;

// One relationship as written: the target is neither resolved nor decoded.
struct Relationship {
  std::string id;
  std::string target;
  std::optional<std::string> rel_type;
  bool operator==(const Relationship&) const = default;
};

// Every "Relationship" element with an "Id" and a "Target", in document order, repeats
// kept; names by local part, namespaces ignored. Reading stops at the first XML fault.
std::vector<Relationship> parse_relationships(std::string_view text);

// Of the targets that contain "slideMaster", the smallest in byte order.
std::optional<std::string> first_slide_master_rel(const RelationshipMap& relationships);

// The target without its leading slashes.
std::string strip_leading_slashes(const std::string& target);

// The first map's text for `key`, with the second map's record for the same key if any.
template <class Record>
std::optional<std::pair<std::string, std::optional<Record>>> lookup_key_in_paired_maps(
    const std::map<std::string, std::string>& texts, const std::map<std::string, Record>& records,
    const std::string& key) {
  const auto text = texts.find(key);
  if (text == texts.end()) return std::nullopt;
  const auto record = records.find(key);
  std::optional<Record> second;
  if (record != records.end()) second = record->second;
  return std::make_pair(text->second, std::move(second));
}

}  // namespace kestrevane::parser
