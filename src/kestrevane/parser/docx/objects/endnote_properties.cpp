/*
 * Collects endnote settings one XML child at a time, then resolves them into the scheme for a
 * section. Unset fields in the collected records let a value fall through to the next source.
 */
#include "kestrevane/parser/docx/objects/endnote_properties.h"

#include "base/number_parse.h"

namespace kestrevane::parser::docx::inline objects {

void read_endnote_property(DocxEndnoteProperties& properties, std::string_view name,
                           const std::optional<std::string>& value) {
  if (!value) return;
  if (name == "pos") {
    properties.at_section_end = *value == "sectEnd";
  } else if (name == "numFmt") {
    properties.number_format = *value;
  } else if (name == "numStart") {
    // Word's own bound for a starting number.
    const auto start = qv::base::parse_int<std::uint32_t>(*value);
    // A number that does not parse or exceeds the bound, such as 40000, leaves any earlier start
    // in place.
    if (start && *start <= 32767) properties.number_start = *start;
  } else if (name == "numRestart") {
    properties.restart_each_section = *value == "eachSect";
  }
}

EndnoteScheme endnote_scheme(const DocxEndnoteProperties& settings,
                             const std::optional<DocxEndnoteProperties>& section) {
  EndnoteScheme scheme;
  // The section must come second, since later values overwrite earlier ones field by field: a
  // document start of 5 survives a section that changes only the format.
  for (const DocxEndnoteProperties* properties : {&settings, section ? &*section : nullptr}) {
    if (!properties) continue;
    if (properties->at_section_end) scheme.at_section_end = *properties->at_section_end;
    if (properties->number_format) scheme.number_format = *properties->number_format;
    if (properties->number_start) scheme.number_start = *properties->number_start;
    if (properties->restart_each_section) scheme.restart_each_section = *properties->restart_each_section;
  }
  return scheme;
}

}  // namespace kestrevane::parser::docx::objects
