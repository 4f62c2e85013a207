/*
 * Works out which paragraph styles make their paragraphs list items, in two passes. The first
 * reads the XML once and records what each paragraph style states itself: its parent, numbering id
 * and level. The second follows the parents of each style to fill in what it leaves out. They are
 * separate because a style may be based on one that comes later in the text.
 */
#include "convert/richdoc/docs/style_numbering.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/utf8.h"
#include "kestrevane/xml/reader.h"

namespace qv::convert::richdoc {
namespace {

// As the office reader bounds them.
constexpr int kMaxStyleChain = 256;

// An absent field means the style says nothing and the parent is asked. A numbering id of "0" is a
// statement and ends the search.
struct StyleRecord {
  std::optional<std::string> based_on;
  std::optional<std::string> num_id;
  std::optional<std::uint8_t> level;
};

std::optional<std::string> val_of(const kestrevane::xml::Event& element) {
  for (const kestrevane::xml::Attribute& attribute : element.attributes()) {
    if (attribute.name == "w:val") return base::decode_utf8_lossy(attribute.raw_value);
  }
  return std::nullopt;
}

std::optional<std::string> attribute_of(const kestrevane::xml::Event& element, std::string_view name) {
  for (const kestrevane::xml::Attribute& attribute : element.attributes()) {
    if (attribute.name == name) return base::decode_utf8_lossy(attribute.raw_value);
  }
  return std::nullopt;
}

std::optional<std::uint8_t> level_of(const std::optional<std::string>& text) {
  // Three digits at most keep the value within 999. It is capped at 8 before narrowing, so "12"
  // gives 8, and text with a non-digit counts as not stated.
  if (!text || text->empty() || text->size() > 3) return std::nullopt;
  int value = 0;
  for (const char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return static_cast<std::uint8_t>(std::min(value, 8));
}

std::map<std::string, StyleRecord> read_paragraph_styles(std::string_view xml) {
  std::map<std::string, StyleRecord> styles;
  kestrevane::xml::Reader reader(xml);
  std::optional<std::string> open;  // the paragraph style being read
  bool in_numbering = false;
  while (true) {
    auto event = reader.next();
    // A reader error ends the loop as the end of the text does, with the styles recorded so far
    // kept.
    if (!event || event->is(kestrevane::xml::EventKind::Eof)) break;
    const std::string_view name = event->name;
    const bool start = event->is(kestrevane::xml::EventKind::Start);
    const bool empty = event->is(kestrevane::xml::EventKind::Empty);
    if (event->is(kestrevane::xml::EventKind::End)) {
      if (name == "w:style") open.reset();
      if (name == "w:numPr") in_numbering = false;
      continue;
    }
    if (!start && !empty) continue;
    if (name == "w:style") {
      open.reset();
      // Character and table styles, and self-closing ones, leave no style open, so what follows is
      // ignored until the next style. A missing type counts as paragraph.
      if (start && attribute_of(*event, "w:type").value_or("paragraph") == "paragraph") {
        if (auto id = attribute_of(*event, "w:styleId")) {
          open = std::move(*id);
          // A repeated id starts from an empty record, so the last definition wins.
          styles[*open] = StyleRecord{};
        }
      }
      continue;
    }
    if (!open) continue;
    StyleRecord& record = styles[*open];
    if (name == "w:basedOn") {
      record.based_on = val_of(*event);
    } else if (name == "w:numPr") {
      // A self-closing element has no end event to clear the flag, so it must not set it.
      in_numbering = start;
    } else if (in_numbering && name == "w:numId") {
      record.num_id = val_of(*event).value_or("0");
    } else if (in_numbering && name == "w:ilvl") {
      record.level = level_of(val_of(*event));
    }
  }
  return styles;
}

}  // namespace

StyleNumbering read_style_numbering(std::string_view styles_xml) {
  const std::map<std::string, StyleRecord> styles = read_paragraph_styles(styles_xml);
  StyleNumbering numbering;
  for (const auto& [id, own] : styles) {
    // The nearest style in the chain that states a numbering id decides; its level, or
    // the nearest stated level, or the top one.
    std::optional<std::string> num_id;
    std::optional<std::uint8_t> level;
    const StyleRecord* record = &own;
    // The step limit ends chains that loop through several styles; one based on itself stops
    // below.
    for (int step = 0; record && step < kMaxStyleChain; ++step) {
      // Id and level are sought separately: a style stating only level 1 over a parent with id "5"
      // is numbered at level 1.
      if (!num_id && record->num_id) num_id = record->num_id;
      if (!level && record->level) level = record->level;
      if (num_id && level) break;
      if (!record->based_on || *record->based_on == id) break;
      const auto parent = styles.find(*record->based_on);
      record = parent == styles.end() ? nullptr : &parent->second;
    }
    if (num_id && *num_id != "0") numbering.emplace(id, level.value_or(0));
  }
  return numbering;
}

}  // namespace qv::convert::richdoc
