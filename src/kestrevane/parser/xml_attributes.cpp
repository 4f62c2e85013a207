#include "kestrevane/parser/xml_attributes.h"

#include "kestrevane/xml/unescape.h"

namespace kestrevane::parser {

AttributeMap collect_attribute_map(const xml::Event& start) {
  AttributeMap map;
  for (const xml::Attribute& attribute : start.attributes()) {
    auto value = attribute.value();
    if (!value) continue;
    map.insert_or_assign(xml::utf8_lossy(attribute.name).str(), value->str());
  }
  return map;
}

AttributeMap collect_w_attributes(const xml::Event& start, const xml::NamespaceScope& scope) {
  AttributeMap map;
  for (const xml::Attribute& attribute : start.attributes()) {
    if (!xml::has_prefix(attribute.name)) continue;
    if (!is_wordprocessingml_namespace(scope.resolve_prefix(attribute.prefix()))) continue;
    auto value = attribute.value();
    if (!value) continue;
    map.insert_or_assign(xml::utf8_lossy(attribute.local_name()).str(), value->str());
  }
  return map;
}

bool is_wordprocessingml_namespace(const xml::Resolved& resolved) {
  return resolved.is(kWordprocessingMlTransitional) || resolved.is(kWordprocessingMlStrict);
}

std::optional<std::string> attr_value(const xml::Event& tag, std::string_view name) {
  for (const xml::Attribute& attribute : tag.attributes()) {
    if (attribute.name != name && attribute.local_name() != name) continue;
    const auto value = attribute.value();
    if (!value) return std::nullopt;
    return value->str();
  }
  return std::nullopt;
}

}  // namespace kestrevane::parser
