/*
 * Turns each numbering instance into a table of levels keyed by level index.
 * build_numbering_definitions finds the instance's abstract numbering, follows a list style link
 * through linked_abstract, lays the instance's overrides over those levels, then has
 * parse_level_text split texts such as "%1.%2." into number pieces and literals. Parsing waits for
 * the last override, because a level's text can refer to another level's number format. The
 * helpers hand round pointers into the caller's DocxNumbering, which must stay unchanged
 * meanwhile.
 */
#include "kestrevane/parser/docx/objects/numbering.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace kestrevane::parser::docx::inline objects {

namespace {

// A level while its instance is being put together. Levels taken from the abstract numbering leave
// both flags false; the override loop is what sets them.
struct Record {
  DocxNumberingLevel level;
  bool start_present = false;
  bool restart_on_num_change = false;
};

std::optional<char> level_symbol(std::uint32_t level, bool legal, const std::map<std::uint32_t, std::string>& formats) {
  // Legal numbering shows decimal whatever format the level states, so the table is not consulted.
  if (legal) return '1';
  const auto found = formats.find(level);
  if (found == formats.end()) return std::nullopt;
  return docx_number_format_symbol(found->second);
}

const DocxAbstractNumbering* find_abstract(const DocxNumbering& numbering, std::uint64_t id) {
  const auto found = std::find_if(numbering.abstract_numberings.begin(), numbering.abstract_numberings.end(),
                                  [&](const DocxAbstractNumbering& a) { return a.id == id; });
  return found == numbering.abstract_numberings.end() ? nullptr : &*found;
}

// Numbering through a list style: the levels are those of the numbering the style names,
// else of the abstract numbering that says it defines the style.
const DocxAbstractNumbering* linked_abstract(const DocxNumbering& numbering, const DocxAbstractNumbering* abstract,
                                             const std::vector<DocxStyle>* styles) {
  // A null abstract passes straight through, so the caller still has to test the result.
  if (!abstract || !abstract->num_style_link) return abstract;
  const std::string& link = *abstract->num_style_link;
  if (styles) {
    for (const DocxStyle& style : *styles) {
      if (style.type != DocxStyleType::Numbering || style.id != link || !style.numbering || !style.numbering->num_id) {
        continue;
      }
      const auto instance = std::find_if(numbering.instances.begin(), numbering.instances.end(),
                                         [&](const DocxNumberingInstance& n) { return n.id == *style.numbering->num_id; });
      // The style names an instance that does not exist: stop looking at styles and fall through
      // to the abstract numberings that claim the link.
      if (instance == numbering.instances.end()) break;
      const DocxAbstractNumbering* target = find_abstract(numbering, instance->abstract_id);
      // A style whose numbering links back to the style itself has no levels to give.
      if (target && !target->num_style_link) return target;
      break;
    }
  }
  for (const DocxAbstractNumbering& candidate : numbering.abstract_numberings) {
    // The candidate must not be a link itself. One hop is thus the limit, and two abstract
    // numberings pointing at each other cannot loop.
    if (candidate.style_link == link && !candidate.num_style_link) return &candidate;
  }
  // Nothing resolved the link, so the abstract numbering keeps whatever levels it holds itself.
  return abstract;
}

}  // namespace

// Each piece holds the literal before a number and that number's symbol; text after the last
// number becomes the suffix. "%1.%2." at level 1 gives the pieces "" and ".", with the suffix ".".
// Text without a placeholder still yields a pattern made of a suffix alone, while an unset pattern
// means the text could not be resolved.
LevelPattern parse_level_text(std::string_view text, std::uint32_t level, bool legal,
                              const std::map<std::uint32_t, std::string>& formats) {
  LevelPattern out;
  model::NumberingFormat pattern;
  std::string literal;
  bool own_level = false;
  bool in_path_order = true;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // A percent sign at the end of the text or before a non-digit is ordinary text. The length
    // test has to come before the read of the next character.
    if (c != '%' || i + 1 >= text.size() || text[i + 1] < '0' || text[i + 1] > '9') {
      literal += c;
      ++i;
      continue;
    }
    // Takes the whole run of digits, so "%12" names level number 12 and not level 1 followed by a
    // "2".
    std::size_t end = i + 1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    std::uint32_t n = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + i + 1, text.data() + end, n);
    // A number too large for 32 bits, "%0" or a level absent from the table voids the whole
    // pattern and its flags. Zero is tested before the lookup because n - 1 would wrap.
    if (ec != std::errc{} || n == 0 || !formats.contains(n - 1)) return {};
    const std::uint32_t target = n - 1;
    const auto symbol = level_symbol(target, legal, formats);
    if (!symbol) return {};
    pattern.pieces.push_back({std::move(literal), *symbol});
    // A moved-from string has no specified content, so it is emptied before the next literal is
    // gathered.
    literal.clear();
    // Piece k must name level k. In "%2.%1" the first piece has target 1 at position 0, which
    // breaks the order.
    if (target != pattern.pieces.size() - 1) in_path_order = false;
    if (target < level) out.references_lower_level = true;
    if (target == level) own_level = true;
    i = end;
  }
  pattern.suffix = std::move(literal);
  // At level 1, "%1.%2." qualifies: two pieces in order, ending at the level itself. At level 0,
  // "%1." does not, since it refers to no lower level.
  out.whole_path = own_level && in_path_order && out.references_lower_level && pattern.pieces.size() == level + 1;
  if (!pattern.pieces.empty() && !own_level) {
    const auto symbol = level_symbol(level, legal, formats);
    if (!symbol) return {};
    // A pattern with numbers always leads with the level's own when the text leaves it out. "%1"
    // at level 1 becomes two pieces, level 1's symbol and then level 0's.
    pattern.pieces.insert(pattern.pieces.begin(), model::NumberingPiece{"", *symbol});
  }
  out.pattern = std::move(pattern);
  return out;
}

NumberingDefinitions build_numbering_definitions(const DocxNumbering& numbering,
                                                 const CharacterStyleMap& character_styles,
                                                 const ThemeFonts& theme_fonts,
                                                 const std::vector<DocxStyle>* styles) {
  NumberingDefinitions out;
  for (const DocxNumberingInstance& instance : numbering.instances) {
    std::map<std::uint32_t, Record> table;
    const DocxAbstractNumbering* abstract =
        linked_abstract(numbering, find_abstract(numbering, instance.abstract_id), styles);
    if (abstract) {
      std::vector<const DocxLevel*> levels;
      for (const DocxLevel& level : abstract->levels) levels.push_back(&level);
      // The sort is stable, so of two levels with the same index the later one in the list is
      // inserted last and wins.
      std::stable_sort(levels.begin(), levels.end(), [](const DocxLevel* a, const DocxLevel* b) { return a->index < b->index; });
      for (const DocxLevel* level : levels) {
        table.insert_or_assign(level->index, Record{convert_numbering_level(*level, character_styles, theme_fonts)});
      }
    }
    for (const DocxLevelOverride& entry : instance.overrides) {
      if (entry.level) {
        Record record{convert_numbering_level(*entry.level, character_styles, theme_fonts)};
        // A replacement level keeps the start of the level it replaces: with 1 in the abstract
        // numbering and 5 in the replacement, 1 stays. A start override, handled next, can still
        // change it.
        if (const auto old = table.find(entry.index); old != table.end()) {
          record.level.start = old->second.level.start;
          record.level.reserved = old->second.level.reserved;
          record.start_present = true;
        }
        table.insert_or_assign(entry.index, std::move(record));
      }
      if (entry.start_override) {
        if (const auto found = table.find(entry.index); found != table.end()) {
          found->second.level.start = *entry.start_override;
        } else {
          // A start override for a level nobody defined creates a decimal one: index 2 gets the
          // text "%3.".
          Record record;
          record.level.number_format = "decimal";
          // In 64 bits: the largest index must not wrap to "%0.".
          record.level.level_text = "%" + std::to_string(static_cast<std::uint64_t>(entry.index) + 1) + ".";
          record.level.start = *entry.start_override;
          table.insert_or_assign(entry.index, std::move(record));
        }
        // Both branches above leave an entry at this index, so at() cannot throw.
        Record& record = table.at(entry.index);
        record.start_present = true;
        record.restart_on_num_change = true;
      }
    }
    std::map<std::uint32_t, std::string> formats;
    for (const auto& [index, record] : table) formats.emplace(index, record.level.number_format);
    // Lists through one list style count as one list, as Word numbers them.
    NumberingDefinition definition{abstract ? abstract->id : instance.abstract_id, {}};
    for (auto& [index, record] : table) {
      NumberingLevel level;
      const DocxNumberingLevel& source = record.level;
      level.paragraph_style = source.paragraph_style;
      level.list_style.marker_style = source.marker_style;
      level.list_style.marker_alignment = source.marker_alignment;
      // A bullet's text is shown as it stands, without looking for placeholders; an empty one
      // leaves marker_text unset.
      if (source.number_format == "bullet") {
        level.list_style.bullet = true;
        if (!source.level_text.empty()) level.list_style.marker_text = source.level_text;
      } else {
        LevelPattern parsed = parse_level_text(source.level_text, index, source.legal_numbering, formats);
        level.list_style.numbering = std::move(parsed.pattern);
        level.list_style.full_numbering = parsed.whole_path ? 1 : 0;
        level.references_lower_level = parsed.references_lower_level;
      }
      level.level_text = source.level_text;
      level.number_format = source.number_format;
      level.restart_after = source.restart_level;
      level.start = source.start;
      level.start_companion = source.reserved;
      level.start_present = record.start_present;
      level.restart_on_num_change = record.restart_on_num_change;
      level.is_legal = source.legal_numbering;
      definition.levels.emplace(index, std::move(level));
    }
    // Should two instances share an id, the later one replaces the earlier.
    out.insert_or_assign(instance.id, std::move(definition));
  }
  return out;
}

}  // namespace kestrevane::parser::docx::objects
