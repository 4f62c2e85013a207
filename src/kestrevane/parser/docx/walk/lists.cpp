/*
 * Turns a section's flat run of body items into blocks, gathering neighbouring list paragraphs
 * into list blocks and writing the number as text where a list block would not do. Each list
 * paragraph first moves the counters of its list on, then either waits among the pending entries
 * or goes out at once with its marker in its runs. Plain blocks, a list that does not fit the
 * pending one and the end of the section flush what is pending. The counters live in a
 * ListCounting that a caller can pass from one call to the next, so items must come in document
 * order.
 */
#include "kestrevane/parser/docx/walk/lists.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/fonts/face_resolution.h"
#include "kestrevane/parser/drawingml/symbol_fonts.h"

namespace kestrevane::parser::docx::inline walk {

namespace {

// A centred number stands half its width before the line's start: its tab measures from
// the half after the start, and a centred line is centred without the half before it.
// Our line starts at the number, so its stops and its centre move by that half.
void hang_centred_marker(model::Paragraph& paragraph, std::uint8_t marker_alignment) {
  // Reads the first run as the marker, so insert_inline_list_marker must have run before. Advances
  // of 0.5 and 0.25 em at size 12 make a marker 9 wide and a shift of 4.5: a stop at 36 moves to
  // 40.5.
  if (marker_alignment != 1 || paragraph.runs.empty()) return;
  const model::Run& marker = paragraph.runs.front();
  if (!marker.style.font_family || !marker.style.size) return;
  std::string_view text = marker.text;
  // The tab after the number is no part of the number's width.
  if (!text.empty() && text.back() == '\t') text.remove_suffix(1);
  const bool bold = marker.style.bold == model::TriState::On;
  const auto advances = fonts::text_advances_for_family(*marker.style.font_family, bold, text);
  // Without known advances for the family the width cannot be told, and the paragraph stays as it
  // is.
  if (!advances) return;
  double em = 0.0;
  for (const double advance : *advances) em += advance;
  const double width = em * *marker.style.size;
  if (!std::isfinite(width) || width <= 0.0) return;
  const double hang = width / 2.0;
  model::ParagraphStyle& style = paragraph.style;
  if (style.tab_stops) {
    for (model::TabStop& stop : *style.tab_stops) stop.position += hang;
  }
  // Widening the right indent by the shift moves the line's centre left by half of it, which
  // leaves the marker's first half out of the centring.
  if (style.alignment == 1) style.indent_right = style.indent_right.value_or(0.0) + hang;
}

bool unset_or_zero(const std::optional<double>& value) { return !value || *value == 0.0; }

std::map<std::uint32_t, std::string> level_formats(const NumberingDefinition& definition) {
  std::map<std::uint32_t, std::string> formats;
  for (const auto& [index, level] : definition.levels) formats.emplace(index, level.number_format);
  return formats;
}

// A kind other than the four letters is written in decimal digits.
std::string numeral(std::uint32_t value, char kind) {
  switch (kind) {
    case 'a': return format_letter_numeral(value, false);
    case 'A': return format_letter_numeral(value, true);
    case 'i': return format_roman_numeral(value, false);
    case 'I': return format_roman_numeral(value, true);
    default: return std::to_string(value);
  }
}

// A list that starts below the top level (a "1.1" heading after body text) has no
// enclosing items to take the "1." from: the numbers of those levels become fixed text.
void fix_enclosing_numbers(model::List& list, std::uint32_t first_level,
                           const std::map<std::uint32_t, std::uint32_t>& ancestors) {
  if (first_level == 0) return;
  for (auto& [index, level] : list.levels) {
    // Only levels that show their enclosing numbers have any to fix.
    if (index < first_level || !level.full_numbering || !level.numbering) continue;
    std::vector<model::NumberingPiece>& pieces = level.numbering->pieces;
    // The pieces can be matched to levels only when there is exactly one for each level from 0 to
    // this one.
    if (pieces.size() != index + 1) continue;
    std::string fixed;
    bool known = true;
    for (std::uint32_t k = 0; k < first_level && known; ++k) {
      const auto value = ancestors.find(k);
      known = value != ancestors.end();
      // For a list starting at level 2 under 1 and 4, with a "." before each later piece, the
      // fixed text is "1.4"; the level's own "." then follows it.
      if (known) fixed += pieces[k].prefix + numeral(value->second, pieces[k].kind);
    }
    // With the number of one enclosing level unknown, the level keeps its pieces unchanged.
    if (!known) continue;
    // At least one piece is left, because the level is no shallower than the first one and has a
    // piece more than its index.
    pieces.erase(pieces.begin(), pieces.begin() + first_level);
    pieces.front().prefix = fixed + pieces.front().prefix;
  }
}

bool same_marker_format(const model::ListLevel& a, const model::ListLevel& b) {
  return a.bullet == b.bullet && a.numbering == b.numbering && a.marker_text == b.marker_text;
}

// Collects the blocks of one section. It keeps references to the numbering and the counters, which
// must outlive it, and pointers to level records inside the numbering, which must not change
// meanwhile. Paragraphs and plain blocks are added in document order and finish comes last, since
// it gives the collected blocks away.
class SectionLists {
 public:
  SectionLists(const NumberingDefinitions& numbering, ListCounting& counting, std::size_t items)
      : numbering_(numbering), counters_(counting.counters), last_num_id_(counting.last_num_id) {
    // Mostly one block an item: growing by doubling would hold the section's blocks twice.
    out_.reserve(items);
  }

  // The pending list stands before these blocks in the document, so it must go out first.
  void add_blocks(std::vector<model::Block>& blocks) {
    flush();
    for (model::Block& block : blocks) out_.push_back(std::move(block));
  }

  // Settles the list a paragraph belongs to, flushes pending entries it cannot join, brings the
  // counters up to date and then takes one of two ways: the marker as text in the paragraph, or an
  // entry for the pending list. An item without a numbering id, or one that does not begin with a
  // paragraph, is treated as plain blocks.
  void add_list_paragraph(BodyItem& item) {
    auto* paragraph = item.blocks.empty() ? nullptr : std::get_if<model::Paragraph>(&item.blocks.front().kind);
    if (!paragraph || !item.num_id) {
      add_blocks(item.blocks);
      return;
    }
    const std::uint64_t num_id = *item.num_id;
    const std::uint32_t level = clamp_docx_list_level(item.level);

    const auto found = numbering_.find(num_id);
    const NumberingDefinition* definition = found == numbering_.end() ? nullptr : &found->second;
    // Numbering ids 5 and 9 over abstract definition 2 both become (0, 2) and count on together.
    // The leading 1 keeps an undefined id 2 apart from them.
    const ListIdentity identity = definition ? ListIdentity{0, definition->abstract_id} : ListIdentity{1, num_id};
    const NumberingLevel* level_def = nullptr;
    if (definition) {
      const auto entry = definition->levels.find(level);
      if (entry != definition->levels.end()) level_def = &entry->second;
    }
    const bool ordered = level_def && !level_def->list_style.bullet;

    // Must be read before this paragraph's own numbering id is recorded further down, or a change
    // would never show.
    const auto last = last_num_id_.find(identity);
    const bool num_change =
        level_def && last != last_num_id_.end() && last->second != num_id && level_def->restart_on_num_change;
    const bool list_changed = !pending_.empty() && pending_.back().identity != identity;

    if (!pending_.empty()) {
      // Keeps the first pending entry the shallowest of its block, which the flush relies on when
      // it takes that entry's level as the block's first.
      const bool shallower = level < pending_.front().item.level;
      // A block is either bulleted or numbered at its shallowest defined level, so another list of
      // the other kind at that level or above cannot join it.
      const bool kind_changes = list_changed && level_def && shallowest_resolving_ &&
                                shallowest_resolving_->first >= level &&
                                shallowest_resolving_->second != level_def->list_style.bullet;
      // One list block numbers a level one way: another list that numbers it otherwise
      // ("a)" after "1.") starts a block of its own.
      const auto held = pending_levels_.find(level);
      const bool format_changes = list_changed && level_def && held != pending_levels_.end() &&
                                  !same_marker_format(*held->second, level_def->list_style);
      // A heading numbered by another list is no item of the list before it: nested in that
      // list's last item it would no longer keep with the text after it.
      const bool heading_of_another_list = list_changed && paragraph->style.outline_level.has_value() &&
                                           paragraph->style.keep_next == model::TriState::On;
      if (shallower || kind_changes || format_changes || heading_of_another_list) flush();
    }

    // Numbers below this level start over: after 1, a, b and 2, the next lettered item is an a
    // again. This comes before the ancestors are filled in and the paragraph's own number is
    // taken.
    reset_deeper_counters(identity, definition, level);
    if (ordered) fill_ancestor_counters(identity, *definition, level);

    model::ParagraphStyle& style = paragraph->style;
    // The level must state both indents as zero and the paragraph must add none; a level that
    // leaves them unset does not qualify.
    const bool zero_indent = level_def && level_def->paragraph_style.indent_left == 0.0 &&
                             level_def->paragraph_style.first_line_indent == 0.0 &&
                             unset_or_zero(style.indent_left) && unset_or_zero(style.first_line_indent);
    const bool shaded = style.shading.has_value();
    const bool bordered = style.borders.has_value();
    // Word centres or right-aligns the marker with the text of its line, as text of the line.
    const bool aligned = style.alignment == 1 || style.alignment == 2;
    // A centred or right-aligned paragraph gets its marker as text whatever its list. Otherwise a
    // shaded or bordered one does if it is numbered, and any does if its indents are zero. A
    // shaded bullet with an indent stays a list item.
    const bool inline_marker =
        aligned || (shaded ? (ordered || zero_indent) : (zero_indent || (ordered && bordered)));
    if (inline_marker && level_def) {
      if (!zero_indent) apply_level_paragraph_properties(style, level_def);
      style.bullet_marker = 1;
      style.marker_suffix = level_def->paragraph_style.marker_suffix;
      LevelCounters& counters = counters_[identity];
      const auto counter = counters.find(level);
      // The first paragraph of a level, or one whose new numbering id restarts it, takes the
      // level's start; others go on from the last number.
      const std::uint32_t value = num_change || counter == counters.end() ? level_def->start
                                                                          : next_counter_value(counter->second.value);
      // The counter is stored before the marker is built, because the marker's text is expanded
      // from these counters.
      counters[level] = {value, false};
      last_num_id_[identity] = num_id;
      // This paragraph goes straight to the output, so the list waiting before it must go first.
      flush();
      insert_inline_list_marker(*paragraph, *level_def, *definition, counters);
      // Word centres the marker's line between its own start and the right indent: the
      // hanging indent is the line's, not a margin to centre within.
      if (aligned && style.first_line_indent && *style.first_line_indent < 0.0 && style.indent_left) {
        // A left indent of 36 with a first line at -18 becomes an indent of 18 with no first-line
        // indent, and the tab stop at 36 moves to 18. The smaller of the two values is taken so
        // that the left indent cannot fall below zero.
        const double hanging = std::min(-*style.first_line_indent, *style.indent_left);
        // The marker's tab stop ends the hanging indent, counted from the line's start.
        if (style.tab_stops && !style.tab_stops->empty() && style.tab_stops->front().position == *style.indent_left) {
          style.tab_stops->front().position = hanging;
        }
        style.indent_left = *style.indent_left - hanging;
        style.first_line_indent.reset();
      }
      // Comes after the hanging indent is settled, because it shifts the tab stops once more, from
      // where they now stand.
      if (aligned) hang_centred_marker(*paragraph, level_def->list_style.marker_alignment);
      out_.push_back(model::Block{std::move(*paragraph)});
      return;
    }

    // Fills only the indents still unset; the lines below then replace those that came from the
    // paragraph style. Without a level record it changes nothing.
    apply_level_paragraph_properties(style, level_def);
    if (level_def) {
      // As in Word, a level's indents outrank those of the paragraph style; only the
      // paragraph's own outrank the level's.
      const model::ParagraphStyle& from = level_def->paragraph_style;
      if (item.indent_from_style && from.indent_left) style.indent_left = from.indent_left;
      if (item.first_line_from_style && from.first_line_indent) style.first_line_indent = from.first_line_indent;
    }
    // Applies only where an indent of the level took the place of the style's. A negative left
    // indent becomes 0, and a first line may not begin left of the text area: an indent of 18 with
    // -36 becomes 18 with -18.
    if (level_def && ((item.indent_from_style && level_def->paragraph_style.indent_left) ||
                      (item.first_line_from_style && level_def->paragraph_style.first_line_indent)) &&
        style.indent_left) {
      style.indent_left = std::max(*style.indent_left, 0.0);
      if (style.first_line_indent && *style.first_line_indent < 0.0) {
        style.first_line_indent = std::max(*style.first_line_indent + *style.indent_left, 0.0) - *style.indent_left;
      }
    }
    model::ListItem list_item;
    list_item.level = level;
    if (ordered) {
      LevelCounters& counters = counters_[identity];
      const auto counter = counters.find(level);
      std::uint32_t value = level_def->start;
      bool explicit_number = true;
      bool synthesized = false;
      if (!num_change && counter != counters.end()) {
        value = next_counter_value(counter->second.value);
        // A running number has to be stated where the list block cannot derive it: at the start of
        // a block or after an entry of another list. When a plain paragraph follows items 1 and 2,
        // the next item opens a new block and carries 3.
        explicit_number = list_changed || pending_.empty();
        synthesized = counter->second.synthesized;
      }
      counters[level] = {value, false};
      // A number that goes on from a filled-in ancestor is stated too, as no earlier item showed
      // that ancestor's number.
      if (explicit_number || synthesized || level_def->restart_after) list_item.start_override = value;
    }
    list_item.paragraphs.push_back(std::move(*paragraph));
    last_num_id_[identity] = num_id;
    if (level_def && (!shallowest_resolving_ || level < shallowest_resolving_->first)) {
      shallowest_resolving_ = {level, level_def->list_style.bullet};
    }
    // The enclosing numbers are saved when the first entry arrives, since later paragraphs may
    // change the counters before the flush uses them.
    if (pending_.empty()) {
      pending_ancestors_.clear();
      if (const auto table = counters_.find(identity); table != counters_.end()) {
        for (const auto& [index, counter] : table->second) {
          if (index < level) pending_ancestors_.emplace(index, counter.value);
        }
      }
    }
    // Keeps the first record of each level, as build_list_block does, so a newcomer is compared
    // with the format the block will really have.
    if (level_def) pending_levels_.try_emplace(level, &level_def->list_style);
    pending_.push_back({identity, std::move(list_item), num_id});
  }

  std::vector<model::Block> finish() {
    flush();
    return std::move(out_);
  }

 private:
  // The first level is read before the entries are moved into the list. build_list_block empties
  // the pending entries itself; the saved ancestors are left for the next first entry to replace.
  void flush() {
    if (pending_.empty()) return;
    const std::uint32_t first_level = pending_.front().item.level;
    model::List list = build_list_block(pending_, numbering_);
    fix_enclosing_numbers(list, first_level, pending_ancestors_);
    out_.push_back(model::Block{std::move(list)});
    shallowest_resolving_.reset();
    pending_levels_.clear();
  }

  // Drops the counters of all levels below this one, except those whose restart_after is at or
  // above it in depth. For a level 2 with restart_after 1, a paragraph at level 1 leaves its count
  // alone and one at level 0 clears it; with 0 the count is never cleared here.
  void reset_deeper_counters(const ListIdentity& identity, const NumberingDefinition* definition,
                             std::uint32_t level) {
    const auto table = counters_.find(identity);
    if (table == counters_.end()) return;
    LevelCounters& counters = table->second;
    for (auto it = counters.upper_bound(level); it != counters.end();) {
      bool keep = false;
      if (definition) {
        const auto deeper = definition->levels.find(it->first);
        keep = deeper != definition->levels.end() && deeper->second.restart_after &&
               level >= *deeper->second.restart_after;
      }
      it = keep ? std::next(it) : counters.erase(it);
    }
  }

  // Gives enclosing levels that have not counted yet their start value, so a list that begins at
  // level 1 can still show "1.1". They are marked as synthesized, and a counter that already
  // exists is not touched. The early exit relies on the levels coming in rising order.
  void fill_ancestor_counters(const ListIdentity& identity, const NumberingDefinition& definition,
                              std::uint32_t level) {
    LevelCounters& counters = counters_[identity];
    for (const auto& [index, ancestor] : definition.levels) {
      if (index >= level) break;
      if (ancestor.list_style.bullet || ancestor.restart_after == 0u) continue;
      counters.try_emplace(index, LevelCounter{ancestor.start, true});
    }
  }

  const NumberingDefinitions& numbering_;
  std::map<ListIdentity, LevelCounters>& counters_;
  std::map<ListIdentity, std::uint64_t>& last_num_id_;
  std::vector<PendingListEntry> pending_;
  // Level and bullet flag of the first pending entry with a level definition among the
  // shallowest: kept as entries arrive, so the flush test needs no rescan.
  std::optional<std::pair<std::uint32_t, bool>> shallowest_resolving_;
  // The counters of the levels above the first pending entry, as they stood when it came.
  std::map<std::uint32_t, std::uint32_t> pending_ancestors_;
  // The level records the pending block takes, the first of each level.
  std::map<std::uint32_t, const model::ListLevel*> pending_levels_;
  std::vector<model::Block> out_;
};

}  // namespace

// The paragraph's own values win and the level fills the gaps; the marker's suffix is taken from
// the level in any case.
void apply_level_paragraph_properties(model::ParagraphStyle& style, const NumberingLevel* level) {
  if (!level) return;
  const model::ParagraphStyle& from = level->paragraph_style;
  style.marker_suffix = from.marker_suffix;
  if (!style.indent_left) style.indent_left = from.indent_left;
  if (!style.indent_right) style.indent_right = from.indent_right;
  if (!style.first_line_indent) style.first_line_indent = from.first_line_indent;
  if (!style.tab_stops) style.tab_stops = from.tab_stops;
}

// Moves the items out of the entries and leaves them empty. When entries of different numbering
// ids share a level, the first one's record is used for it.
model::List build_list_block(std::vector<PendingListEntry>& entries, const NumberingDefinitions& numbering) {
  model::List list;
  for (PendingListEntry& entry : entries) {
    const auto definition = numbering.find(entry.num_id);
    if (definition != numbering.end()) {
      const auto level = definition->second.levels.find(entry.item.level);
      if (level != definition->second.levels.end()) list.levels.try_emplace(level->first, level->second.list_style);
    }
    list.items.push_back(std::move(entry.item));
  }
  entries.clear();
  // The shallowest level with a record decides the flag: 0 for a numbered list, 1 for bullets or
  // when no level has a record.
  list.list_flag = list.levels.empty() || list.levels.begin()->second.bullet ? 1 : 0;
  return list;
}

void insert_inline_list_marker(model::Paragraph& paragraph, const NumberingLevel& level,
                               const NumberingDefinition& definition, const LevelCounters& counters) {
  model::ParagraphStyle& style = paragraph.style;
  // The stop at the left indent, put before the others, is where the text after the marker's tab
  // begins.
  if (style.indent_left && *style.indent_left > 0.0) {
    if (!style.tab_stops) style.tab_stops.emplace();
    style.tab_stops->insert(style.tab_stops->begin(), model::TabStop{*style.indent_left, 0, 0});
  }
  std::string marker =
      expand_level_text(level.level_text, level.is_legal, level_formats(definition), counters);

  model::TextStyle marker_style;
  // The text's style must be read before the marker goes in, while the first run is still the
  // paragraph's own.
  if (style.aux_style) {
    marker_style = *style.aux_style;
  } else if (!paragraph.runs.empty()) {
    marker_style = paragraph.runs.front().style;
  }
  // Saved before the level's style is laid over it, so that a replaced symbol can go back to the
  // text's face.
  const std::optional<std::string> text_family = marker_style.font_family;
  if (level.list_style.marker_style) model::overlay_text_style(marker_style, *level.list_style.marker_style);
  // A bullet in a symbol font is the character it shows, set in the text's face.
  if (level.list_style.bullet && marker_style.font_family) {
    if (auto shown = drawingml::symbol_font_character(*marker_style.font_family, marker)) {
      marker = std::move(*shown);
      marker_style.font_family = text_family;
    }
  }

  // An unset suffix counts as 0, a tab. 1 puts a space in a run of its own, and any other value
  // puts nothing after the marker.
  const std::uint8_t suffix = level.paragraph_style.marker_suffix == model::kCodeNotSet ? 0 : level.paragraph_style.marker_suffix;
  model::Run marker_run;
  marker_run.style = marker_style;
  marker_run.text = marker;
  if (suffix == 1) {
    model::Run space;
    space.text = " ";
    space.style.size = marker_style.size;
    space.style.font_family = "Arial";
    paragraph.runs.insert(paragraph.runs.begin(), std::move(space));
  } else if (suffix == 0) {
    marker_run.text += '\t';
  }
  // Inserted last, so that the marker stands before the space put in front of the text above.
  paragraph.runs.insert(paragraph.runs.begin(), std::move(marker_run));
}

// Starts with empty counters, so numbers do not carry over between calls of this form.
std::vector<model::Block> group_section_lists(std::vector<BodyItem> items, const NumberingDefinitions& numbering) {
  ListCounting counting;
  return group_section_lists(std::move(items), numbering, counting);
}

// Goes on from the counters it is given and leaves them as they stand after the last item, ready
// for the next group.
std::vector<model::Block> group_section_lists(std::vector<BodyItem> items, const NumberingDefinitions& numbering,
                                              ListCounting& counting) {
  SectionLists lists(numbering, counting, items.size());
  for (BodyItem& item : items) {
    if (item.flag == 0) {
      lists.add_blocks(item.blocks);
    } else {
      lists.add_list_paragraph(item);
    }
    // Let the item's emptied blocks go now: a long section is not held twice.
    item = BodyItem{};
  }
  return lists.finish();
}

}  // namespace kestrevane::parser::docx::walk
