/*
 * Works out which layout and master placeholders a shape inherits from, and builds the text styles
 * and body properties they hand down. read_list_style turns one list style element into a
 * LevelStyles, a general style plus overrides for the levels that were written.
 * placeholder_text_style copies the master text style for the placeholder's kind and lays the
 * matching master and layout entries over it with merge_text_body_style. The apply_font_ref
 * functions change only the levels already present, so their place relative to a merge affects the
 * result.
 */
#include "kestrevane/parser/drawingml/list_styles.h"

#include "kestrevane/parser/drawingml/attributes.h"

namespace kestrevane::parser::drawingml {

namespace {

// These elements do not nest in one another, so the end of any of them ends the read, whichever
// one was opened.
bool is_list_style_end(std::string_view name) {
  return name == "lstStyle" || name == "bodyStyle" || name == "titleStyle" || name == "otherStyle";
}

// "lvl1pPr" to "lvl9pPr" give 0 to 8.
std::optional<std::uint32_t> level_element(std::string_view name) {
  // The exact length keeps "lvl10pPr" out and makes the read of name[3] below valid.
  if (name.size() != 7 || !name.starts_with("lvl") || !name.ends_with("pPr")) return std::nullopt;
  const char digit = name[3];
  if (digit < '1' || digit > '9') return std::nullopt;
  return static_cast<std::uint32_t>(digit - '1');
}

// Where the child elements of the open defPPr or level element are stored. The three pointers are
// set and cleared together, so testing paragraph is enough. They point into the LevelStyles being
// read and must not outlive it.
struct Target {
  model::ParagraphStyle* paragraph = nullptr;
  model::TextStyle* run = nullptr;
  BulletSpec* bullet = nullptr;
  std::uint32_t level = 0;
  explicit operator bool() const { return paragraph != nullptr; }
};

}  // namespace

bool is_title_placeholder_type(const std::optional<std::string>& type) {
  return type == "title" || type == "ctrTitle";
}

// Whatever is neither a title nor one of the three footer types counts as body, a missing type
// included: "ctrTitle" gives "title", "subTitle" gives "body".
std::string placeholder_kind(const std::optional<std::string>& type) {
  if (is_title_placeholder_type(type)) return "title";
  if (type == "dt" || type == "ftr" || type == "sldNum") return *type;
  return "body";
}

// Tries the matches from most to least specific and returns the first entry found, or null. The
// pointer refers into the list, so it holds only while the list is unchanged.
const LayoutPlaceholder* find_inherited_placeholder(const std::vector<LayoutPlaceholder>& list,
                                                    const std::optional<std::string>& type,
                                                    const std::optional<std::string>& idx) {
  // The two title types match each other, so a "title" shape can inherit from a "ctrTitle" entry.
  // If there is no title entry, the search goes on by idx.
  if (is_title_placeholder_type(type)) {
    for (const auto& entry : list)
      if (is_title_placeholder_type(entry.type)) return &entry;
  }
  if (type == "sldNum" || type == "ftr" || type == "dt") {
    for (const auto& entry : list)
      if (entry.type == type) return &entry;
  }
  // A missing idx counts as "0" on both sides, so a shape without one matches an entry with idx
  // "0" or with none.
  const std::string wanted = idx.value_or("0");
  for (const auto& entry : list)
    if (entry.idx.value_or("0") == wanted) return &entry;
  // Last resort: a "body" shape with idx "3" and no such idx in the list takes the first "body"
  // entry.
  if (type) {
    for (const auto& entry : list)
      if (entry.type == type) return &entry;
  }
  return nullptr;
}

// Ignores idx and compares kinds only, so the first entry of the same kind wins even if its exact
// type differs.
const LayoutPlaceholder* find_placeholder_by_kind(const std::vector<LayoutPlaceholder>& list,
                                                  const std::optional<std::string>& type) {
  const std::string kind = placeholder_kind(type);
  for (const auto& entry : list)
    if (placeholder_kind(entry.type) == kind) return &entry;
  return nullptr;
}

// One loop with a little state instead of nested readers: target is the level being filled,
// run_target its run style while defRPr is open, and the flags tell which container a colour,
// spacing value or tab belongs to. End tags undo what the start tags set.
LevelStyles read_list_style(xml::Reader& reader, const DrawingTheme& theme) {
  LevelStyles styles;
  Target target;
  SpacingContext spacing;
  bool in_bullet_color = false;
  model::TextStyle* run_target = nullptr;
  bool in_run_fill = false;
  bool tabs_enabled = false;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const xml::Event& e = *event;
    const std::string_view name = e.local_name();
    const bool start = e.is(xml::EventKind::Start);
    if (e.is(xml::EventKind::End)) {
      if (is_list_style_end(name)) break;
      // Without this, elements between two levels would be stored in the level just closed.
      if (name == "defPPr" || level_element(name)) target = {};
      else if (name == "lnSpc") spacing.line = false;
      else if (name == "spcBef") spacing.before = false;
      else if (name == "spcAft") spacing.after = false;
      else if (name == "buClr") in_bullet_color = false;
      else if (name == "defRPr") run_target = nullptr, in_run_fill = false;
      else if (name == "solidFill") in_run_fill = false;
      else if (name == "tabLst") tabs_enabled = false;
      continue;
    }
    if (!e.opens()) continue;
    if (name == "defPPr") {
      read_paragraph_properties(e, styles.paragraph);
      // Only a start element becomes the target. An empty one has no children, and no end event
      // would come to clear it.
      if (start) target = {&styles.paragraph, &styles.run, &styles.bullet, 0};
      continue;
    }
    if (const auto level = level_element(name)) {
      // The lookup creates the level even when the element has no attributes, so levels holds just
      // the ones that were written.
      LevelStyle& entry = styles.levels[*level];
      read_paragraph_properties(e, entry.paragraph);
      if (start) target = {&entry.paragraph, &entry.run, &entry.bullet, *level};
      continue;
    }
    // Handled ahead of the target check. The run fill is tested before the bullet colour, and a
    // colour in neither place is skipped.
    if (is_color_element(name)) {
      if (run_target && in_run_fill) {
        if (start) {
          const DrawingColor color = read_color(reader, e, theme.colors, theme.color_map);
          run_target->color = color.color;
          run_target->color_opacity = color.alpha;
        } else {
          run_target->color = color_from_element(e, theme.colors, theme.color_map);
          // An opacity is written as a child of the colour, so an empty colour element has none,
          // and a value from an earlier colour must not stay.
          run_target->color_opacity.reset();
        }
      } else if (in_bullet_color && target) {
        std::optional<model::Rgb> color = start ? read_color(reader, e, theme.colors, theme.color_map).color
                                                : color_from_element(e, theme.colors, theme.color_map);
        if (color) target.bullet->color = {BulletColor::Kind::Explicit, *color};
        else target.bullet->color = {};
      }
      continue;
    }
    // Everything below dereferences target, so elements outside defPPr and the levels stop here.
    if (!target) continue;
    if (name == "lnSpc") {
      // Assigning the whole context leaves just one flag on, so the spcPct or spcPts inside
      // reaches the right property.
      if (start) spacing = {true, false, false};
    } else if (name == "spcBef") {
      if (start) spacing = {false, true, false};
    } else if (name == "spcAft") {
      if (start) spacing = {false, false, true};
    } else if (name == "spcPct" || name == "spcPts") {
      apply_spacing_value(e, spacing, *target.paragraph);
    } else if (name == "defRPr") {
      read_run_properties(e, *target.run);
      if (start) run_target = target.run;
    } else if (name == "solidFill" && run_target) {
      if (start) in_run_fill = true;
    } else if ((name == "latin" || name == "ea" || name == "cs") && run_target) {
      apply_typeface(e, *run_target, theme);
    } else if (name == "buClr") {
      if (start) in_bullet_color = true;
    } else if (name == "tabLst") {
      // Creating the list before any tab is read lets an empty tabLst stand for "no tab stops",
      // which differs from not writing one.
      target.paragraph->tab_stops.emplace();
      if (start) tabs_enabled = true;
    } else if (name == "tab") {
      if (tabs_enabled) read_tab_stop(e, *target.paragraph);
    } else {
      // Any element not handled above is offered as a bullet setting.
      apply_bullet_element(e, *target.bullet, target.level, theme);
    }
  }
  return styles;
}

// Levels found only in the overlay are created in base, and levels found only in base stay as they
// are. With 0 and 1 in base and 1 and 2 in the overlay, the result holds 0, 1 and 2.
void merge_text_body_style(LevelStyles& base, const LevelStyles& overlay) {
  overlay_paragraph_style(base.paragraph, overlay.paragraph);
  model::overlay_text_style(base.run, overlay.run);
  merge_bullet_spec(base.bullet, overlay.bullet);
  for (const auto& [level, style] : overlay.levels) {
    LevelStyle& target = base.levels[level];
    overlay_paragraph_style(target.paragraph, style.paragraph);
    model::overlay_text_style(target.run, style.run);
    merge_bullet_spec(target.bullet, style.bullet);
  }
}

std::optional<LevelStyles> placeholder_text_style(const PlaceholderContext* context,
                                                  const std::optional<std::string>& type,
                                                  const std::optional<std::string>& idx) {
  // Only a null context gives no style. When no placeholder matches, the master text style is
  // returned as it is.
  if (!context) return std::nullopt;
  const std::string kind = placeholder_kind(type);
  LevelStyles result = kind == "body"    ? context->body_style
                       : kind == "title" ? context->title_style
                                         : context->other_style;
  // The master goes first so that the layout, which is closer to the shape, is laid over it.
  if (const auto* master = find_placeholder_by_kind(context->master, type); master && master->list_style)
    merge_text_body_style(result, *master->list_style);
  if (const auto* layout = find_inherited_placeholder(context->layout, type, idx); layout && layout->list_style)
    merge_text_body_style(result, *layout->list_style);
  return result;
}

LevelStyles default_text_style(const LevelStyles& shape_tree_default) { return shape_tree_default; }

void inherit_placeholder_body_properties(const PlaceholderContext& context, const std::optional<std::string>& type,
                                         const std::optional<std::string>& idx, TextBodyProps& props) {
  const LayoutPlaceholder* layout = find_inherited_placeholder(context.layout, type, idx);
  // The layout entry's type is preferred because a shape may carry only an idx. If its idx matches
  // a layout entry of type "title", the master title is looked up; the missing type alone would
  // lead to "body".
  const std::optional<std::string>& master_type = layout && layout->type ? layout->type : type;
  const LayoutPlaceholder* master = find_placeholder_by_kind(context.master, master_type);
  // Stands in for a missing entry. low and high may refer to it, so it has to live as long as they
  // do.
  const BodyPrValues none;
  const BodyPrValues& low = master && master->body_properties ? *master->body_properties : none;
  const BodyPrValues& high = layout && layout->body_properties ? *layout->body_properties : none;
  BodyPrValues combined = low;
  if (high.inset_left) combined.inset_left = high.inset_left;
  if (high.inset_right) combined.inset_right = high.inset_right;
  if (high.inset_top) combined.inset_top = high.inset_top;
  if (high.inset_bottom) combined.inset_bottom = high.inset_bottom;
  // 2 here and for wrap, and 255 for anchor, mean the layout sets nothing, so the master's value
  // stays. The angle belongs to the vertical setting and is copied with it.
  if (high.vertical != 2) combined.vertical = high.vertical, combined.vertical_angle = high.vertical_angle;
  if (high.wrap != 2) combined.wrap = high.wrap;
  if (high.anchor != 255) combined.anchor = high.anchor;
  apply_body_properties(combined, props);
}

// The levels carry run colours of their own, so changing only the general style would leave those
// in place. The opacity belonged to the old colour and is cleared with it.
void apply_font_ref_color(LevelStyles& styles, model::Rgb color) {
  styles.run.color = color;
  styles.run.color_opacity.reset();
  for (auto& [level, style] : styles.levels) {
    style.run.color = color;
    style.run.color_opacity.reset();
  }
}

void apply_font_ref_family(LevelStyles& styles, const std::string& family) {
  styles.run.font_family = family;
  for (auto& [level, style] : styles.levels) style.run.font_family = family;
}

}  // namespace kestrevane::parser::drawingml
