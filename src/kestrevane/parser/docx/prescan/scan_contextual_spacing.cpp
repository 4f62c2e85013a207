/*
 * Decides, paragraph by paragraph, where contextual spacing drops the gap between neighbours of
 * one style. The styles XML is reduced to a table of paragraph styles, whose basedOn chains are
 * resolved on demand and remembered. The part's XML becomes a flat list of records, in the order
 * the paragraphs open, linked by index to the neighbours before and after them. The last step
 * gives each record an effective style and switch, works out the space after, and then derives the
 * flags for the space before. Records, resolved styles and flags share one index, so their order
 * must not change.
 */
#include "kestrevane/parser/docx/prescan/scan_contextual_spacing.h"

#include <unordered_map>
#include <vector>

#include "kestrevane/xml/mentions.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::docx::inline prescan {
namespace {

using model::TriState;

// NotSet leaves the decision to the base style, while Off is an answer of its own that hides an On
// further up the chain.
struct StyleEntry {
  std::optional<std::string> based_on;
  TriState contextual = TriState::NotSet;
};

struct StyleSheet {
  std::unordered_map<std::string, StyleEntry> styles;
  std::optional<std::string> default_style_id;
  TriState default_contextual = TriState::NotSet;
};

// Never gives NotSet: an element that is present but switched off must still override an inherited
// On.
TriState on_off(const xml::Event& tag) { return read_on_off_attr(tag) ? TriState::On : TriState::Off; }

StyleSheet read_style_sheet(const std::string& styles_xml) {
  StyleSheet sheet;
  xml::Reader reader(styles_xml, {.trim_text = true});
  bool in_properties = false;
  bool in_defaults = false;
  std::optional<std::pair<std::string, StyleEntry>> current;
  SkippedSubtrees skipped;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const std::string_view name = event->local_name();
    if (event->is(xml::EventKind::End)) {
      if (skipped.on_end(name)) continue;
      if (name == "pPr") in_properties = false;
      if (name == "pPrDefault") in_defaults = false;
      if (name == "style" && current) {
        // With a duplicate id the later style replaces the earlier one, whereas the default style
        // id keeps the first one found.
        sheet.styles.insert_or_assign(std::move(current->first), std::move(current->second));
        current.reset();
      }
      continue;
    }
    if (!event->opens()) continue;
    if (skipped.on_open(*event)) continue;
    const bool start = event->is(xml::EventKind::Start);
    if (name == "pPr" && start) {
      in_properties = true;
    } else if (name == "pPrDefault" && start) {
      in_defaults = true;
    } else if (name == "style") {
      const auto type = read_attr_decoded(*event, "type");
      auto id = read_attr_decoded(*event, "styleId");
      // Other kinds of style leave `current` empty, so a basedOn or contextualSpacing inside them
      // is ignored.
      if (type != "paragraph" || !id) continue;
      const auto is_default = read_attr_decoded(*event, "default");
      if (is_default && (*is_default == "true" || *is_default == "1") && !sheet.default_style_id) {
        sheet.default_style_id = id;
      }
      if (start) {
        current.emplace(std::move(*id), StyleEntry{});
      } else {
        // A self-closed style is stored at once, since `current` is filled for a start tag and
        // stored at its end tag.
        sheet.styles.insert_or_assign(std::move(*id), StyleEntry{});
      }
    } else if (name == "basedOn" && !in_properties && current) {
      current->second.based_on = read_attr_decoded(*event, "val");
    } else if (name == "contextualSpacing" && in_properties) {
      if (current) {
        current->second.contextual = on_off(*event);
      } else if (in_defaults) {
        sheet.default_contextual = on_off(*event);
      }
    }
  }
  return sheet;
}

// The switch each style gives through its basedOn chain, each style resolved once. A
// chain that runs into a cycle is cut back to its first style.
class StyleSwitches {
 public:
  // Holds a reference, so the sheet must outlive this object and stay unchanged: answers are
  // remembered and walks point into its strings.
  explicit StyleSwitches(const StyleSheet& sheet) : sheet_(sheet) {}

  // Walks up from `id` until a remembered style, an unknown id, a style without a base or a
  // repeat, then fills in the results from the far end. With A based on B and B on C, where A is
  // NotSet, B is Off and C is On, the results are C On, B Off and A Off. An unknown `id` gives
  // NotSet and is not remembered.
  TriState of(const std::string& id) {
    if (const auto known = memo_.find(id); known != memo_.end()) return known->second.value;
    std::vector<const std::string*> path;
    std::unordered_map<std::string_view, std::size_t> on_path;
    const std::string* at = &id;
    bool cyclic = false;
    TriState tail = TriState::NotSet;
    while (true) {
      if (const auto known = memo_.find(*at); known != memo_.end()) {
        // The remembered flag matters here: a style based on one that leads into a cycle must also
        // fall back to its own switch.
        cyclic = known->second.cyclic;
        tail = known->second.value;
        break;
      }
      const auto style = sheet_.styles.find(*at);
      if (style == sheet_.styles.end()) break;
      if (on_path.contains(*at)) {
        cyclic = true;
        break;
      }
      on_path.emplace(*at, path.size());
      path.push_back(&style->first);
      if (!style->second.based_on) break;
      at = &*style->second.based_on;
    }
    // Walked backwards so that each style's result rests on the one it is based on.
    for (std::size_t i = path.size(); i-- > 0;) {
      const TriState own = sheet_.styles.at(*path[i]).contextual;
      Result result;
      result.cyclic = cyclic;
      if (cyclic) {
        result.value = own;
      } else {
        result.value = own != TriState::NotSet ? own : tail;
        tail = result.value;
      }
      memo_.emplace(*path[i], result);
    }
    const auto found = memo_.find(id);
    return found != memo_.end() ? found->second.value : TriState::NotSet;
  }

 private:
  struct Result {
    TriState value = TriState::NotSet;
    bool cyclic = false;
  };
  const StyleSheet& sheet_;
  std::unordered_map<std::string, Result> memo_;
};

// How a paragraph is reached: first in its container, after another paragraph, as the first
// paragraph of a table that follows one, or right after a table.
enum class Before : std::uint8_t { None, Previous, BeforeTable, AfterTable };

struct Record {
  std::optional<std::string> style_id;
  TriState contextual = TriState::NotSet;
  Before before = Before::None;
  // Meaningful for Previous and BeforeTable; otherwise it stays 0, which is also the index of the
  // first paragraph.
  std::size_t predecessor = 0;
  std::optional<std::size_t> successor;
};

// A container's last finished paragraph: none, an index, or a table.
struct Last {
  std::optional<std::size_t> index;
  bool after_table = false;
};

// Each body, cell and text box has its own entry on a stack, so neighbours are not linked across
// them, except from a paragraph into the table after it. For paragraph 0, a table with 1 and 2 in
// separate cells, then 3: 1 is BeforeTable with predecessor 0, 2 is None and 3 is AfterTable.
std::vector<Record> read_story(const std::string& part_xml) {
  std::vector<Record> records;
  xml::Reader reader(part_xml, {.trim_text = true});
  std::vector<std::size_t> open_paragraphs;
  std::vector<Last> containers;
  std::optional<std::size_t> pending_table;
  // Elements outside a body are ignored, so a part without one yields no records.
  bool in_body = false;
  bool in_properties = false;
  SkippedSubtrees skipped;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const std::string_view name = event->local_name();
    if (event->is(xml::EventKind::End)) {
      if (skipped.on_end(name)) continue;
      if (name == "body") {
        if (!containers.empty()) containers.pop_back();
        in_body = false;
      } else if (!in_body) {
        continue;
      } else if (name == "tc" || name == "txbxContent") {
        if (!containers.empty()) containers.pop_back();
      } else if (name == "tbl") {
        // A table without paragraphs must not pass its link on to the paragraph that follows it.
        pending_table.reset();
        if (!containers.empty()) containers.back() = Last{std::nullopt, true};
      } else if (name == "p") {
        if (!open_paragraphs.empty()) {
          // Recorded when the paragraph closes, in the container it stands in. If paragraph 1
          // holds a text box with paragraph 2, the next body paragraph, 3, follows 1 and not 2.
          if (!containers.empty()) containers.back() = Last{open_paragraphs.back(), false};
          open_paragraphs.pop_back();
        }
        in_properties = false;
      } else if (name == "pPr") {
        in_properties = false;
      }
      continue;
    }
    if (!event->opens()) continue;
    if (skipped.on_open(*event)) continue;
    const bool start = event->is(xml::EventKind::Start);
    if (name == "body" && start) {
      containers.emplace_back();
      in_body = true;
      continue;
    }
    if (!in_body) continue;
    if ((name == "tc" || name == "txbxContent") && start) {
      containers.emplace_back();
    } else if (name == "tbl") {
      if (!containers.empty() && containers.back().index) pending_table = containers.back().index;
    } else if (name == "p") {
      const std::size_t index = records.size();
      Record record;
      // Tested first because a cell starts with an empty container, so the pending index is the
      // one link back to the paragraph before the table.
      if (pending_table) {
        record.before = Before::BeforeTable;
        record.predecessor = *pending_table;
      } else if (!containers.empty() && containers.back().index) {
        record.before = Before::Previous;
        record.predecessor = *containers.back().index;
      } else if (!containers.empty() && containers.back().after_table) {
        record.before = Before::AfterTable;
      }
      if (record.before == Before::Previous || record.before == Before::BeforeTable) {
        records[record.predecessor].successor = index;
      }
      pending_table.reset();
      records.push_back(std::move(record));
      if (start) {
        open_paragraphs.push_back(index);
      } else if (!containers.empty()) {
        containers.back() = Last{index, false};
      }
    } else if (name == "pPr" && start && !open_paragraphs.empty()) {
      in_properties = true;
    } else if (in_properties && !open_paragraphs.empty()) {
      // The innermost open paragraph takes the properties, so those in a text box do not reach the
      // paragraph around it.
      Record& top = records[open_paragraphs.back()];
      if (name == "pStyle") top.style_id = read_attr_decoded(*event, "val");
      if (name == "contextualSpacing") top.contextual = on_off(*event);
    }
  }
  return records;
}

}  // namespace

ContextualSpacing scan_contextual_spacing(const std::string* part_xml, const std::string* styles_xml) {
  ContextualSpacing result;
  // Set ahead of the early returns, so an empty result still carries its name.
  result.cursor.name = kContextualSpacingCursor;
  if (!part_xml) return result;
  // Nothing switched on anywhere: no paragraph's spacing is dropped.
  if (!xml::may_hold_element(*part_xml, "contextualSpacing") &&
      !(styles_xml && xml::may_hold_element(*styles_xml, "contextualSpacing"))) {
    return result;
  }
  const StyleSheet sheet = styles_xml ? read_style_sheet(*styles_xml) : StyleSheet{};
  const std::vector<Record> records = read_story(*part_xml);
  StyleSwitches switches(sheet);

  // A missing or unknown style id falls back to the default style, so such a paragraph matches one
  // that names the default outright. Without a default both are empty, and two empty styles
  // compare equal.
  const auto resolved_style = [&](const std::optional<std::string>& id) -> std::optional<std::string> {
    if (id && sheet.styles.contains(*id)) return id;
    return sheet.default_style_id;
  };
  std::vector<std::optional<std::string>> resolved;
  std::vector<bool> switch_on;
  resolved.reserve(records.size());
  switch_on.reserve(records.size());
  for (const Record& record : records) {
    resolved.push_back(resolved_style(record.style_id));
    // The paragraph's own setting wins, then its style chain, then the document defaults; an Off
    // at one level stops the search.
    TriState effective = record.contextual;
    if (effective == TriState::NotSet) {
      if (resolved.back()) effective = switches.of(*resolved.back());
      if (effective == TriState::NotSet) effective = sheet.default_contextual;
    }
    switch_on.push_back(effective == TriState::On);
  }
  std::vector<bool> suppress_after(records.size(), false);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& next = records[i].successor;
    // Needs the switch of this paragraph alone, not that of the next. With 0 and 1 in one style
    // and the switch on for 0 only, 0 loses its space after while 1 keeps its space before.
    suppress_after[i] = switch_on[i] && next && resolved[*next] == resolved[i];
  }
  result.cursor.values.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Record& record = records[i];
    bool same_style = false;
    switch (record.before) {
      case Before::Previous:
      case Before::BeforeTable: same_style = resolved[record.predecessor] == resolved[i]; break;
      // No paragraph is linked across the table, so the default style stands in for the
      // neighbour's.
      case Before::AfterTable: same_style = resolved[i] == sheet.default_style_id; break;
      case Before::None: break;
    }
    ContextualSpacingFlags flags;
    flags.suppress_before = switch_on[i] && same_style;
    flags.suppress_after = suppress_after[i];
    // Left false for BeforeTable, even where the paragraph before the table does drop its space
    // after.
    flags.previous_suppresses_after = record.before == Before::Previous && suppress_after[record.predecessor];
    flags.previous_index = record.predecessor;
    // Carries the style id as written in the paragraph, not the resolved one used for the
    // comparisons.
    result.cursor.values.push_back({record.style_id, flags});
  }
  return result;
}

}  // namespace kestrevane::parser::docx::prescan
