/*
 * Resolves the document defaults and the paragraph and character styles into finished records, so
 * that a lookup by style id needs no walk up the chain. build_style_table makes a base record from
 * the defaults, orders each chain from its topmost style down, and has apply_style_link lay one
 * style at a time over a copy of its parent's record. Paragraph properties go through
 * merge_paragraph_style, in which the nearer level wins. apply_builtin_doc_defaults changes the
 * DocxStyles that the table is built from, so it has to run first; character_style_map reads the
 * finished table.
 */
#include "kestrevane/parser/docx/objects/style_table.h"

#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrevane/model/budget.h"

namespace kestrevane::parser::docx::inline objects {

namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  // Changes A to Z alone and ignores the locale, so the bytes of multi-byte UTF-8 characters pass
  // through untouched.
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// Word names its contents styles "toc 1" to "toc 9" whatever the document's language.
void mark_named_roles(StyleRecord& record, const DocxStyle& style) {
  // The flags are only ever raised here. A style based on "toc 1" under another name keeps the
  // flag it copied from its parent.
  if (!style.name) return;
  const std::string name = ascii_lower(*style.name);
  // The length test keeps out names such as "toc 10"; it also makes reading name[4] valid.
  if (style.type == DocxStyleType::Paragraph && name.size() == 5 && name.starts_with("toc ") && name[4] >= '1' &&
      name[4] <= '9') {
    record.contents_entry = true;
  }
  if (style.type == DocxStyleType::Character && name == "hyperlink") record.hyperlink_style = true;
}

bool is_empty(const DocxRunProperties& p) {
  return !p.style && !p.vert_align && !p.caps && !p.bold && !p.italic && !p.underline && !p.strike && !p.sz &&
         !p.color && !p.fonts && !p.highlight && !p.character_spacing && !p.kern;
}

bool is_empty(const DocxParagraphProperties& p) {
  return !p.justification && !p.indent && !p.spacing && !p.tabs && !p.borders;
}

std::optional<std::string> theme_slot_family(const DocxRunProperties& properties, const ThemeFonts& theme) {
  if (!properties.fonts) return std::nullopt;
  const DocxFonts& fonts = *properties.fonts;
  // The first slot that is set decides, even when its key is neither minor nor major; the later
  // slots are not tried then. A key such as "minorHAnsi" gives the theme's minor font, which may
  // itself be unset.
  const std::optional<std::string>& key =
      fonts.ascii_theme ? fonts.ascii_theme : (fonts.hi_ansi_theme ? fonts.hi_ansi_theme : fonts.h_ansi_theme);
  if (!key || key->size() < 5) return std::nullopt;
  if (key->starts_with("minor")) return theme.minor;
  if (key->starts_with("major")) return theme.major;
  return std::nullopt;
}

// An optional field, held in place or on the heap.
template <class Optional>
void take(Optional& out, const Optional& direct, const Optional& style) {
  // Presence counts, not value: a direct indent of 0 beats a style's indent of 36.
  out = direct ? direct : style;
}

}  // namespace

void apply_builtin_doc_defaults(DocxStyles& styles, bool has_style_part, const ThemeFonts& theme_fonts) {
  // Any one sign that the document states its own defaults or styles leaves everything as it is.
  if (has_style_part || !is_empty(styles.doc_defaults.run_properties) ||
      !is_empty(styles.doc_defaults.paragraph_properties) || !styles.styles.empty()) {
    return;
  }
  const std::string family = theme_fonts.minor.value_or("Aptos");
  DocxRunProperties run;
  run.fonts = DocxFonts{.ascii = family, .h_ansi = family};
  // Sizes here are in half-points, so 24 is 12 pt.
  run.sz = 24;
  styles.doc_defaults.run_properties = std::move(run);
  DocxParagraphProperties paragraph;
  // With the "auto" rule the line value counts in 240ths of a line: 278 / 240 is about 1.16 lines.
  paragraph.spacing = DocxSpacing{.line = 278, .line_rule = "auto"};
  styles.doc_defaults.paragraph_properties = std::move(paragraph);
}

DefaultTextStyle build_document_default_text_style(const DocxDocDefaults& defaults, const ThemeFonts& theme_fonts,
                                                   const model::Kerning& kerning,
                                                   const model::LigatureSet& ligatures) {
  DefaultTextStyle out;
  out.style = read_run_style_json(defaults.run_properties);
  // A family named outright comes first, then the theme's font, then the fixed fallback below.
  if (!out.style.font_family) out.style.font_family = theme_slot_family(defaults.run_properties, theme_fonts);
  take_theme_east_asian_family(out.style, defaults.run_properties, theme_fonts);
  if (!out.style.font_family) out.style.font_family = "Times New Roman";
  if (!out.style.size) {
    out.style.size = 10.0;
    // Records that no default stated this size. build_style_table carries it on as fallback_size,
    // and the first style in a chain with a size of its own clears it.
    out.size_defaulted = true;
  }
  out.style.kerning = kerning;
  out.style.ligatures = ligatures;
  return out;
}

model::ParagraphStyle document_default_paragraph_style(const DocxDocDefaults& defaults) {
  model::ParagraphStyle style;
  const DocxParagraphProperties& p = defaults.paragraph_properties;
  if (p.justification) style.alignment = parse_docx_justification(*p.justification);
  if (p.spacing) {
    const DocxLineSpacing spacing = read_line_spacing_json(*p.spacing);
    style.space_before = spacing.before;
    style.space_after = spacing.after;
    style.space_before_lines = spacing.before_lines;
    style.space_after_lines = spacing.after_lines;
    // Without a rule the line spacing stays unset, so it does not pass for a stated value.
    if (spacing.rule != model::kCodeNotSet) style.line_spacing = model::LineSpacing{spacing.rule, spacing.value};
  }
  // The full conversion serves here for its four flags; the alignment and spacing above are read
  // separately.
  const model::ParagraphStyle flags = convert_docx_paragraph_properties(p);
  style.keep_next = flags.keep_next;
  style.keep_lines = flags.keep_lines;
  style.widow_control = flags.widow_control;
  style.snap_to_grid = flags.snap_to_grid;
  return style;
}

model::ParagraphStyle merge_paragraph_style(const model::ParagraphStyle& direct,
                                            const std::optional<std::vector<model::TabStop>>& direct_tabs,
                                            const StyleRecord* style) {
  static const model::ParagraphStyle kNone;
  // With no style an empty one stands in, so the fields below need no null checks.
  const model::ParagraphStyle& s = style ? style->paragraph_style : kNone;
  model::ParagraphStyle out;
  take(out.indent_left, direct.indent_left, s.indent_left);
  take(out.indent_right, direct.indent_right, s.indent_right);
  take(out.first_line_indent, direct.first_line_indent, s.first_line_indent);
  take(out.text_edges, direct.text_edges, s.text_edges);
  // A space in points or in lines: whichever the nearer level states.
  const bool direct_before = direct.space_before || direct.space_before_lines;
  // Points and lines are taken as a pair from one level. A direct space of 1 line over a style's
  // 12 pt gives 1 line with the points unset, where merging field by field would leave both set.
  out.space_before = direct_before ? direct.space_before : s.space_before;
  out.space_before_lines = direct_before ? direct.space_before_lines : s.space_before_lines;
  const bool direct_after = direct.space_after || direct.space_after_lines;
  out.space_after = direct_after ? direct.space_after : s.space_after;
  out.space_after_lines = direct_after ? direct.space_after_lines : s.space_after_lines;
  take(out.default_tab_width, direct.default_tab_width, s.default_tab_width);
  take(out.line_spacing, direct.line_spacing, s.line_spacing);
  take(out.shading, direct.shading, s.shading);
  // Alignment and the flags below have a "not set" value instead of an optional. A stated Off
  // therefore still beats a style's On.
  out.alignment = direct.alignment != model::kCodeNotSet ? direct.alignment : s.alignment;
  out.tri_state = direct.tri_state != model::TriState::NotSet ? direct.tri_state : s.tri_state;
  for (model::TriState model::ParagraphStyle::*flag :
       {&model::ParagraphStyle::keep_next, &model::ParagraphStyle::keep_lines, &model::ParagraphStyle::widow_control,
        &model::ParagraphStyle::snap_to_grid}) {
    out.*flag = direct.*flag != model::TriState::NotSet ? direct.*flag : s.*flag;
  }
  // Borders and their spacing travel together, so one level's borders never get another level's
  // distances.
  if (direct.borders) {
    out.borders = direct.borders;
    out.border_spacing = direct.border_spacing;
  } else if (s.borders) {
    out.borders = s.borders;
    out.border_spacing = s.border_spacing;
  }
  out.right_to_left = direct.right_to_left;
  // Heading levels count from 0 and outline levels from 1: heading_level 0 becomes outline level
  // 1, and 5 becomes 6.
  if (style && style->heading_level) out.outline_level = static_cast<std::uint8_t>(*style->heading_level + 1);

  std::optional<std::vector<model::TabStop>> style_stops;
  // The record's own stop list goes before the one in its paragraph style; merging it into an
  // empty list applies the rules of merge_tab_stops to it as well.
  if (style && style->tab_stops) {
    style_stops.emplace();
    merge_tab_stops(*style_stops, *style->tab_stops);
  } else if (s.tab_stops) {
    style_stops = s.tab_stops;
  }
  // direct_tabs are changes laid over the style's stops, whereas direct.tab_stops is a finished
  // list that replaces them. A merge that ends up empty is still stored as a set, empty list.
  if (direct_tabs) {
    std::vector<model::TabStop> stops = style_stops.value_or(std::vector<model::TabStop>{});
    merge_tab_stops(stops, *direct_tabs);
    out.tab_stops = std::move(stops);
  } else if (direct.tab_stops) {
    out.tab_stops = direct.tab_stops;
  } else if (style_stops && !style_stops->empty()) {
    out.tab_stops = std::move(style_stops);
  }
  return out;
}

// A stated space before or after says whether it is automatic; an unstated one leaves the
// chain's word.
void take_automatic_spacing(StyleRecord& record, const std::optional<DocxSpacing>& spacing) {
  if (!spacing) return;
  if (spacing->before) record.before_automatic = spacing->before_automatic;
  if (spacing->after) record.after_automatic = spacing->after_automatic;
}

// One link of a style chain laid over what the links above it gave.
void apply_style_link(StyleRecord& record, const DocxStyle& link, bool paragraph, const ThemeFonts& theme_fonts,
                      const StylePrescan& prescan) {
  // A link without run properties is read as one that states none, which leaves the inherited text
  // style to show through.
  const DocxRunProperties run = link.run_properties.value_or(DocxRunProperties{});
  model::TextStyle text = read_docx_run_properties(run);
  if (!text.font_family) text.font_family = theme_slot_family(run, theme_fonts);
  take_theme_east_asian_family(text, run, theme_fonts);
  if (const auto k = prescan.style_kerning.find(link.id); k != prescan.style_kerning.end()) text.kerning = k->second;
  if (const auto l = prescan.style_ligatures.find(link.id); l != prescan.style_ligatures.end()) {
    text.ligatures = l->second;
  }
  // Taken after the kerning and ligatures from the pre-scan are in, so a style that states nothing
  // but kerning still counts as having run formatting.
  const bool own_run = text != model::TextStyle{};
  model::overlay_text_style(record.text_style, text);
  if (text.size) record.fallback_size = false;
  if (run.position) record.position = run.position;
  lay_complex_script(record.complex, run, theme_fonts);
  // A character style ends here: its record gets no paragraph values.
  if (!paragraph) return;
  const DocxParagraphProperties properties = link.paragraph_properties.value_or(DocxParagraphProperties{});
  if (properties.page_break_before) record.page_break_before = properties.page_break_before;
  model::ParagraphStyle converted = convert_docx_paragraph_properties(properties);
  if (const auto shading = prescan.style_shading.find(link.id); shading != prescan.style_shading.end()) {
    converted.shading = shading->second;
  }
  if (const auto wrap = prescan.style_word_wrap.find(link.id); wrap != prescan.style_word_wrap.end()) {
    // A style absent from the map leaves the state at NotSet, and the merge below then keeps the
    // inherited one.
    converted.tri_state = wrap->second ? model::TriState::On : model::TriState::Off;
  }
  // These flags look at this link's own values, before the merge mixes in inherited ones, and once
  // raised stay raised down the chain. Spacing that comes from the document defaults alone leaves
  // them false.
  record.states_space_after =
      record.states_space_after || converted.space_after.has_value() || converted.space_after_lines.has_value();
  record.states_line_spacing = record.states_line_spacing || converted.line_spacing.has_value();
  record.states_space_before =
      record.states_space_before || converted.space_before.has_value() || converted.space_before_lines.has_value();
  record.states_indent_left = record.states_indent_left || converted.indent_left.has_value();
  record.states_indent_right = record.states_indent_right || converted.indent_right.has_value();
  record.states_first_line = record.states_first_line || converted.first_line_indent.has_value();
  take_automatic_spacing(record, properties.spacing);
  std::optional<std::vector<model::TabStop>> tabs;
  if (properties.tabs) tabs = convert_docx_tab_stops(*properties.tabs);
  StyleRecord accumulated = record;
  // With this list cleared, the merge takes the inherited stops from paragraph_style, where the
  // links above left their result.
  accumulated.tab_stops.reset();
  model::ParagraphStyle merged = merge_paragraph_style(converted, tabs, &accumulated);
  // The merge derived this from the inherited heading level, before this link's own is known.
  // heading_level stays the single source, and a later merge against the record derives the
  // outline level afresh.
  merged.outline_level.reset();
  record.paragraph_style = std::move(merged);
  // A link with no outline level, or with one of 6 or more, keeps the inherited heading level. A
  // style based on heading 1 that only adds bold thus stays at level 0 and raises heading_run.
  if (link.outline_level && *link.outline_level < 6) {
    record.heading_level = static_cast<std::uint8_t>(*link.outline_level);
    record.heading_run = record.heading_run || own_run;
  } else if (record.heading_level) {
    record.heading_run = record.heading_run || own_run;
  }
}

// A style's parent in its chain: the style it is based on, when that exists and is of
// its own type.
const DocxStyle* chain_parent(const DocxStyle& style, const StyleIndex& by_id) {
  // A missing parent or one of another type ends the chain, making this style its top.
  if (!style.based_on) return nullptr;
  const auto parent = by_id.find(*style.based_on);
  if (parent == by_id.end() || parent->second->type != style.type) return nullptr;
  return parent->second;
}

// What is remembered of a resolved style, so that styles based on it need not walk the chain
// again. A style without a parent has depth 1.
struct ChainState {
  bool cyclic = false;  // the chain comes back on itself: the style stands alone
  std::size_t depth = 1;
};

StyleTable build_style_table(const DocxStyles& styles, const ThemeFonts& theme_fonts, const StylePrescan& prescan) {
  const DefaultTextStyle defaults = build_document_default_text_style(
      styles.doc_defaults, theme_fonts, prescan.default_kerning, prescan.default_ligatures);
  StyleRecord base;
  base.text_style = defaults.style;
  base.paragraph_style = document_default_paragraph_style(styles.doc_defaults);
  base.fallback_size = defaults.size_defaulted;
  lay_complex_script(base.complex, styles.doc_defaults.run_properties, theme_fonts);
  take_automatic_spacing(base, styles.doc_defaults.paragraph_properties.spacing);

  StyleTable table;
  // Holds the bare defaults under the reserved id, until a known default paragraph style replaces
  // them at the end.
  table.emplace(std::string(kDocDefaultsStyleId), base);

  const StyleIndex by_id = index_styles(styles);

  // Each style rests on its parent's finished record, so a chain of any length costs one
  // step per style; a chain that loops leaves each of its styles alone, and links past
  // the deepest allowed are ignored.
  std::map<std::string_view, ChainState> chains;
  std::vector<const DocxStyle*> path;
  for (const auto& [id, indexed] : by_id) {
    const DocxStyle& start = *indexed;
    // Table and numbering styles get no entry, so a lookup of their ids finds nothing.
    if (start.type != DocxStyleType::Paragraph && start.type != DocxStyleType::Character) continue;
    path.clear();
    // The keys are views of the ids inside styles, which must outlive these maps.
    std::map<std::string_view, std::size_t> on_path;
    const DocxStyle* at = &start;
    std::optional<ChainState> above;
    while (at != nullptr) {
      // An ancestor resolved in an earlier round ends the walk. "at" stays on it, so its record
      // can be copied below.
      if (const auto known = chains.find(at->id); known != chains.end()) {
        above = known->second;
        break;
      }
      if (const auto seen = on_path.find(at->id); seen != on_path.end()) {
        // Marks the whole path, including styles that merely lead into the loop: with A on B, B on
        // C and C on B, all three stand alone.
        above = ChainState{true, 0};
        break;
      }
      on_path.emplace(at->id, path.size());
      path.push_back(at);
      at = chain_parent(*at, by_id);
    }
    // Runs from the top of the chain down to the starting style, so a parent's record is finished
    // before its child copies it.
    for (std::size_t i = path.size(); i-- > 0;) {
      const DocxStyle& style = *path[i];
      const bool paragraph = style.type == DocxStyleType::Paragraph;
      // The topmost style on the path has a parent only if the walk stopped at a known or repeated
      // style instead of running out.
      const bool has_parent = i + 1 < path.size() || (above && at != nullptr);
      ChainState state;
      if (has_parent && above) {
        state.cyclic = above->cyclic;
        state.depth = above->depth + 1;
      }
      // The depth keeps counting past the limit, so styles further down also stand alone.
      const bool stands_alone = state.cyclic || state.depth > model::budget::kMaxStyleChain;
      StyleRecord record = paragraph ? base : StyleRecord{};
      // chain_parent admits only parents of the same type, so the parent already has a table
      // entry. A paragraph style standing alone keeps the document defaults from base, and a
      // character style starts blank.
      if (has_parent && !stands_alone) record = table.at(i + 1 < path.size() ? path[i + 1]->id : at->id);
      apply_style_link(record, style, paragraph, theme_fonts, prescan);
      mark_named_roles(record, style);
      table.insert_or_assign(style.id, std::move(record));
      chains.insert_or_assign(style.id, state);
      above = state;
    }
  }
  if (prescan.default_paragraph_style_id) {
    const auto found = table.find(*prescan.default_paragraph_style_id);
    if (found != table.end()) {
      // Works on a copy because the style's own entry must stay intact. An unknown id leaves the
      // bare defaults in place.
      StyleRecord copy = found->second;
      table.insert_or_assign(std::string(kDocDefaultsStyleId), std::move(copy));
    }
  }
  return table;
}

CharacterStyleMap character_style_map(const DocxStyles& styles, const StyleTable& table) {
  CharacterStyleMap out;
  for (const DocxStyle& style : styles.styles) {
    if (style.type != DocxStyleType::Character) continue;
    const auto found = table.find(style.id);
    // Takes text already resolved through the chain, so the result includes what a style inherits.
    if (found != table.end()) out.insert_or_assign(style.id, found->second.text_style);
  }
  return out;
}

}  // namespace kestrevane::parser::docx::objects
