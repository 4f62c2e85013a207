// Typed reads of single attributes, the sheet list of the workbook part, part paths named by
// the workbook's relationships, and a quick look at a worksheet's top-level elements.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/xml/event.h"

namespace kestrevane::parser::xlsx::workbook {

// The first attribute with this local name, decoded and normalised; none when it fails.
std::optional<std::string> read_attr_decoded(const xml::Event& element, std::string_view local_name);

// "1", or "true" in any letter case.
bool read_bool_attr(const xml::Event& element, std::string_view local_name);
std::optional<std::uint32_t> read_u32_attr(const xml::Event& element, std::string_view local_name);

struct SheetEntry {
  std::string name;
  std::string rel_id;
  bool operator==(const SheetEntry&) const = default;
};

// One `sheet` element of the workbook part as both the office reader and the table routes
// take it: its relationship id is the first prefixed attribute named "id" (`r:id`).
struct WorkbookSheet {
  std::optional<std::string> name;
  std::string rel_id;
  std::optional<std::string> state;  // as written: "hidden", "veryHidden", ...
};

// None for an element that is not a `sheet` or has no relationship id.
std::optional<WorkbookSheet> read_workbook_sheet(const xml::Event& element);

// Every `sheet` element with a name and an id, up to the end or the first XML error.
std::vector<SheetEntry> read_workbook_sheet_entries(std::string_view workbook_xml);

// Yes or no when a direct child of the root has one of the names; none when the part could
// not be read to its end or its root is not a worksheet.
std::optional<bool> worksheet_has_child(std::string_view worksheet_xml, std::span<const std::string_view> names);

}  // namespace kestrevane::parser::xlsx::workbook
