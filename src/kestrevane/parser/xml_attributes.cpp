/*
 * Reads attributes and text from XML events for the package loaders and the DOCX scans. The
 * attribute readers differ in how they match a name: by the namespace bound to its prefix, by
 * qualified name or local part, or by local part alone. The last of these also feeds the EMU
 * conversion. read_element_text instead pulls events from the reader and moves it forward.
 */
#include "kestrevane/parser/xml_attributes.h"

#include "base/number_parse.h"
#include "kestrevane/xml/unescape.h"

namespace kestrevane::parser {

AttributeMap collect_w_attributes(const xml::Event& start, const xml::NamespaceScope& scope) {
  AttributeMap map;
  for (const xml::Attribute& attribute : start.attributes()) {
    if (!xml::has_prefix(attribute.name)) continue;
    if (!is_wordprocessingml_namespace(scope.resolve_prefix(attribute.prefix()))) continue;
    auto value = attribute.value();
    if (!value) continue;
    // When two attributes share a local name, the later one replaces the earlier.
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

std::optional<std::string> read_attr_value(const xml::Event& tag, std::string_view name) {
  for (const xml::Attribute& attribute : tag.attributes()) {
    if (attribute.local_name() != name) continue;
    if (const auto value = attribute.value()) return value->str();
  }
  return std::nullopt;
}

double read_emu_attr_pt(const xml::Event& tag, std::string_view name) {
  const auto text = read_attr_value(tag, name);
  if (!text) return 0.0;
  const auto emu = qv::base::parse_i64(*text);
  // An inch is 914400 EMU or 72 points, so a point is 12700 EMU and "25400" gives 2.0.
  return emu ? static_cast<double>(*emu) / 12700.0 : 0.0;
}

std::optional<std::string> read_element_text(xml::Reader& reader) {
  std::string text;
  std::size_t depth = 1;
  while (depth > 0) {
    auto e = reader.next();
    if (!e || e->is(xml::EventKind::Eof)) return std::nullopt;
    if (e->is(xml::EventKind::Start)) ++depth;
    if (e->is(xml::EventKind::End)) --depth;
    // Depth is already updated here, so text inside a child sits at 2 and is dropped: a<b>x</b>c
    // yields "ac".
    if (depth == 1 && (e->is(xml::EventKind::Text) || e->is(xml::EventKind::CData))) {
      if (e->is(xml::EventKind::CData)) {
        // CDATA holds no references, so it is taken without unescaping.
        text.append(e->content);
      } else {
        const auto decoded = e->text();
        if (!decoded) return std::nullopt;
        text.append(decoded->view());
      }
    }
  }
  return text;
}

}  // namespace kestrevane::parser
