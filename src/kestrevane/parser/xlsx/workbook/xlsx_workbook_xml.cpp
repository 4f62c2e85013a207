/*
 * Reads attributes and sheet data straight from XML events, without building a tree. The typed
 * attribute readers go through read_attr_decoded, which matches on the local name whatever the
 * prefix. read_workbook_sheet walks the attributes itself, because it needs the prefix to pick out
 * the relationship id. The two functions that take a whole part run their own reader and treat an
 * XML error differently: the sheet list keeps what it has, while the worksheet check gives no
 * answer.
 */
#include "kestrevane/parser/xlsx/workbook/xlsx_workbook_xml.h"

#include <algorithm>

#include "kestrevane/xml/attributes.h"
#include "kestrevane/xml/reader.h"
#include "kestrevane/xml/unescape.h"

namespace kestrevane::parser::xlsx::workbook {
namespace {

// One leading '+', then digits only; none past `max`.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) {
  // A lone "+" leaves nothing and is rejected below; in "++1" the second sign fails the digit
  // test.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. With max 4294967295 and value 429496729, digit 5
    // gives a limit of 429496729 and passes, while digit 6 gives 429496728 and fails. `max` must
    // be at least 9, or max - digit would wrap.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool names_match(std::string_view name, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::optional<std::string> read_attr_decoded(const xml::Event& element, std::string_view local_name) {
  xml::AttributeCursor cursor(element.content, true);
  while (auto item = cursor.next()) {
    if (item->status != xml::AttributeStatus::ok) continue;
    if (item->attribute.local_name() != local_name) continue;
    auto value = item->attribute.normalized_value();
    // A matching attribute that fails to decode ends the search; a later one with the same local
    // name is not tried.
    if (!value) return std::nullopt;
    return value->str();
  }
  return std::nullopt;
}

bool read_bool_attr(const xml::Event& element, std::string_view local_name) {
  const auto value = read_attr_decoded(element, local_name);
  if (!value) return false;
  if (*value == "1") return true;
  // Only a four-byte value can still be "true", so others skip the copy and the ASCII lowercasing.
  if (value->size() != 4) return false;
  std::string lower = *value;
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return lower == "true";
}

std::optional<std::uint32_t> read_u32_attr(const xml::Event& element, std::string_view local_name) {
  const auto value = read_attr_decoded(element, local_name);
  if (!value) return std::nullopt;
  // The 32-bit maximum makes the narrowing cast below lossless.
  const auto n = parse_unsigned(*value, 0xFFFF'FFFFull);
  if (!n) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

std::optional<WorkbookSheet> read_workbook_sheet(const xml::Event& element) {
  if (!element.opens() || element.local_name() != "sheet") return std::nullopt;
  const auto value_of = [](const xml::Attribute& a) -> std::optional<std::string> {
    const std::optional<xml::Decoded> value = a.value();
    if (!value) return std::nullopt;
    return value->str();
  };
  std::optional<WorkbookSheet> sheet;
  std::optional<std::string> name;
  std::optional<std::string> state;
  for (const xml::Attribute& a : element.attributes()) {
    const std::string_view local = a.local_name();
    // The prefix test keeps a plain `id` from being taken for the relationship id. If the value
    // does not decode, `sheet` stays empty and a later prefixed `id` can still fill it.
    if (local == "id" && !a.prefix().empty() && !sheet) {
      if (std::optional<std::string> id = value_of(a)) sheet = WorkbookSheet{.name = {}, .rel_id = std::move(*id), .state = {}};
    } else if (local == "name" && !name) {
      name = value_of(a);
    } else if (local == "state" && !state) {
      state = value_of(a);
    }
  }
  // Name and state may come before the id in the element, so they are held aside until all
  // attributes are seen.
  if (sheet) {
    sheet->name = std::move(name);
    sheet->state = std::move(state);
  }
  return sheet;
}

std::vector<SheetEntry> read_workbook_sheet_entries(std::string_view workbook_xml) {
  std::vector<SheetEntry> entries;
  xml::Reader reader(workbook_xml);
  for (;;) {
    auto event = reader.next();
    // The error test must come first, since a failed result holds no event to look at.
    if (!event || event->is(xml::EventKind::Eof)) break;
    if (!event->opens() || event->local_name() != "sheet") continue;
    auto name = read_attr_decoded(*event, "name");
    // Whole local names are compared, so `sheetId` does not match here.
    auto id = read_attr_decoded(*event, "id");
    if (name && id) entries.push_back({std::move(*name), std::move(*id)});
  }
  return entries;
}

std::optional<bool> worksheet_has_child(std::string_view worksheet_xml, std::span<const std::string_view> names) {
  xml::Reader reader(worksheet_xml);
  std::size_t depth = 0;
  bool root = false;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::nullopt;
    switch (event->kind) {
      case xml::EventKind::Start:
        if (depth == 0 && event->local_name() == "worksheet") root = true;
        // `depth` counts the open elements, so 1 means a direct child of the root. A match returns
        // at once and leaves the rest of the part unread.
        if (depth == 1 && names_match(event->local_name(), names)) return true;
        ++depth;
        break;
      case xml::EventKind::Empty:
        // An empty element has no End event, so it leaves the depth alone.
        if (depth == 1 && names_match(event->local_name(), names)) return true;
        break;
      case xml::EventKind::End:
        // `depth` is unsigned and would wrap on an unmatched end.
        if (depth > 0) --depth;
        break;
      case xml::EventKind::Eof:
        if (root) return false;
        return std::nullopt;
      default: break;
    }
  }
}

}  // namespace kestrevane::parser::xlsx::workbook
