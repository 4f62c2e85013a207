/*
 * Gathers section set-up, theme fonts, style sheet facts, notes, core properties, metafile
 * pictures and SmartArt slots from the XML parts of a Word package. prescan_docx_document drives
 * the work and settles the theme fonts before the notes, which need them. The style sheet is
 * walked several times through each_event, each walk with its own small state, while scan_sections
 * runs a loop of its own because it needs namespaces and element depth. A reader error ends a walk
 * quietly with what it has gathered so far, and an absent part leaves defaults.
 */
#include "kestrevane/parser/docx/prescan/prescan.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/number_parse.h"
#include "base/unicode.h"
#include "kestrevane/pictures/engine_picture.h"
#include "kestrevane/parser/docx/prescan/docx_sections.h"
#include "kestrevane/parser/hex_color.h"
#include "kestrevane/parser/ooxml_length.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/text_helpers.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::docx::inline prescan {

namespace {

constexpr std::uint32_t kMaxColumns = kMaxSectionColumns;

std::optional<double> finite_number(const AttributeMap& attributes, const std::string& key) {
  const auto found = attributes.find(key);
  if (found == attributes.end()) return std::nullopt;
  const auto value = qv::base::parse_f64(found->second, {.allow_words = false});
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// A twips length, also written with a unit.
std::optional<double> twips_length(const AttributeMap& attributes, const std::string& key) {
  const auto found = attributes.find(key);
  if (found == attributes.end()) return std::nullopt;
  return parse_ooxml_length(found->second, kTwipsPerPoint);
}

const std::string* find(const AttributeMap& attributes, const std::string& key) {
  const auto found = attributes.find(key);
  return found == attributes.end() ? nullptr : &found->second;
}

// What has been read of the sectPr being walked. Its columns stay loose here, in mixed units, and
// are put together by close_section, because num, equalWidth and the col children can be judged
// only once all have been seen.
struct OpenSection {
  // Length of the path above the sectPr: its children open at a path length of depth + 1, their
  // children at depth + 2.
  std::size_t depth = 0;
  SectionPrescan record;
  std::uint32_t column_count = 1;
  // In twips, as are the entries of spaces; widths are already in points.
  double column_space = 720;
  bool equal_width = true;
  bool separator = false;
  std::vector<double> widths;
  std::vector<std::optional<double>> spaces;  // each column's own, beside `widths`
  bool in_cols = false;
  bool in_borders = false;
};

// Columns are given only for a count of two or more, and widths only when they are declared
// unequal. With three columns of which just the second names a space, 360 twips, and a section
// space of 720, the gaps come out as 36 and 18 points. The space of the last column is dropped.
SectionPrescan close_section(OpenSection& open) {
  SectionPrescan record = open.record;
  if (open.column_count >= 2) {
    SectionColumns columns;
    columns.count = std::min(open.column_count, kMaxColumns);
    columns.space = open.column_space / 20.0;
    columns.separator = open.separator;
    if (!open.equal_width && !open.widths.empty()) {
      if (open.widths.size() > kMaxColumns) open.widths.resize(kMaxColumns);
      columns.widths = open.widths;
      // Each column names the space after it; one that does not takes the section's.
      for (std::size_t i = 0; i + 1 < open.widths.size(); ++i) {
        columns.gaps.push_back(open.spaces[i].value_or(open.column_space) / 20.0);
      }
    }
    record.columns = std::move(columns);
  } else if (!open.equal_width && open.widths.size() == 1) {
    // A single column makes no column layout, so its own width is passed on apart from it.
    record.lone_column_width = open.widths.front();
  }
  return record;
}

void read_border_side(PageBorderSettings& borders, std::string_view name, const AttributeMap& a) {
  std::optional<PageBorderSide>* side = nullptr;
  double* space = nullptr;
  if (name == "top") side = &borders.top, space = &borders.space_top;
  if (name == "left") side = &borders.left, space = &borders.space_left;
  if (name == "bottom") side = &borders.bottom, space = &borders.space_bottom;
  if (name == "right") side = &borders.right, space = &borders.space_right;
  if (!side) return;
  const auto distance = finite_number(a, "space");
  *space = distance && *distance >= 0 ? *distance : 0.0;
  const std::string* val = find(a, "val");
  // convert_page_borders casts this code straight to model::DashStyle, so the two numberings must
  // agree. A val outside these words leaves the side without a line.
  std::optional<std::uint8_t> style;
  if (val && (*val == "single" || *val == "thick")) style = 0;
  if (val && (*val == "dashed" || *val == "dashSmallGap")) style = 1;
  if (val && *val == "dotted") style = 2;
  if (val && *val == "dotDash") style = 3;
  if (val && *val == "dotDotDash") style = 4;
  if (val && *val == "double") style = 5;
  // Cleared before the checks, so that a repeated element without a usable line also removes the
  // one read earlier.
  side->reset();
  if (!style) return;
  const std::string* sz = find(a, "sz");
  const auto eighths = sz ? qv::base::parse_f64(*sz, {.allow_words = false}) : std::nullopt;
  // sz counts eighths of a point: 12 gives 1.5 pt. Absent or unreadable, it gives 0.5 pt; zero or
  // less gives no line at all.
  const double width = eighths ? *eighths * 0.125 : 0.5;
  if (!std::isfinite(width) || !(width > 0)) return;
  const std::string* color = find(a, "color");
  *side = PageBorderSide{width, (color ? parse_hex_rgb(*color) : std::nullopt).value_or(model::Rgb{0, 0, 0}), *style};
}

// Handles a direct child of the open sectPr. Except for cols, an element writes straight into the
// record and replaces what an earlier one of the same name left there; cols changes just the
// values it can read, and those are turned into columns at the section's end.
void read_section_child(OpenSection& open, const xml::Event& event, const AttributeMap& a) {
  const std::string_view name = event.local_name();
  if (name == "pgBorders") {
    PageBorderSettings borders;
    const std::string* offset = find(a, "offsetFrom");
    borders.offset_from_page = offset && *offset == "page";
    const std::string* order = find(a, "zOrder");
    borders.behind_text = order && *order == "back";
    const std::string* display = find(a, "display");
    // 0 is every page, 1 the first page only, 2 every page but the first; convert_page_borders
    // maps these codes to a tri-state.
    borders.display = display && *display == "firstPage" ? 1 : (display && *display == "notFirstPage" ? 2 : 0);
    open.record.page_borders = borders;
    // An empty pgBorders has no end tag to clear the flag, which would then stay set past the
    // element.
    open.in_borders = event.is(xml::EventKind::Start);
  } else if (name == "vAlign") {
    const std::string* value = find(a, "val");
    std::uint8_t code = 255;
    if (value && *value == "top") code = 0;
    if (value && *value == "center") code = 1;
    if (value && *value == "bottom") code = 2;
    if (value && *value == "both") code = 3;
    open.record.vertical_alignment = code;
  } else if (name == "lnNumType") {
    model::LineNumbering numbering;
    if (const std::string* v = find(a, "countBy")) numbering.count_by = qv::base::parse_u32(*v).value_or(0);
    // The model counts from an unsigned start: a negative one is 0, never ~4 billion.
    if (const std::string* v = find(a, "start")) {
      numbering.start = static_cast<std::uint32_t>(std::max<std::int32_t>(qv::base::parse_i32(*v).value_or(0), 0));
    }
    if (const auto distance = twips_length(a, "distance"); distance && *distance >= 0) {
      numbering.distance = *distance / 20.0;
    }
    const std::string* restart = find(a, "restart");
    numbering.restart = restart && *restart == "continuous" ? 2 : (restart && *restart == "newSection" ? 1 : 0);
    open.record.line_numbering = numbering;
  } else if (name == "cols") {
    if (const std::string* v = find(a, "num")) {
      if (const auto count = qv::base::parse_u32(*v)) open.column_count = *count;
    }
    if (const auto space = twips_length(a, "space")) open.column_space = *space;
    if (const std::string* v = find(a, "equalWidth")) open.equal_width = !(*v == "0" || *v == "false" || *v == "off");
    if (const std::string* v = find(a, "sep")) open.separator = *v == "1" || *v == "on" || *v == "true";
    open.in_cols = event.is(xml::EventKind::Start);
  } else if (name == "pgNumType") {
    open.record.page_numbering = read_page_number_type(event);
  }
}

std::optional<std::string> attr_local(const xml::Event& event, std::string_view local) {
  for (const xml::Attribute& attribute : event.attributes()) {
    if (attribute.name != local && attribute.local_name() != local) continue;
    const auto value = attribute.value();
    if (!value) return std::nullopt;
    return value->str();
  }
  return std::nullopt;
}

// Walks the style sheet once per pass, as each pass stops or ends on its own terms.
template <class Each>
void each_event(std::string_view text, Each&& each) {
  // A reader error and the end of the text stop the walk alike, so a damaged sheet gives what was
  // read up to that point. The callback returns false to stop early.
  xml::Reader reader(text, {.trim_text = true});
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return;
    if (!each(*event, reader)) return;
  }
}

// Finds the id of the first paragraph style marked as default. The search ends there even if that
// style has no id, so the result can be none although such a style exists.
std::optional<std::string> default_paragraph_style(std::string_view text) {
  std::optional<std::string> found;
  each_event(text, [&](const xml::Event& event, const xml::Reader&) {
    if (!event.opens() || event.local_name() != "style") return true;
    std::optional<std::string> id;
    std::optional<std::string> type;
    bool is_default = false;
    for (const xml::Attribute& attribute : event.attributes()) {
      const auto value = attribute.value();
      if (!value) continue;
      if (attribute.local_name() == "styleId") id = value->str();
      if (attribute.local_name() == "type") type = value->str();
      if (attribute.local_name() == "default") is_default = *value == "true" || *value == "1";
    }
    if (type != "paragraph" || !is_default) return true;
    found = std::move(id);
    return false;
  });
  return found;
}

// Calls `visit(style_id, event)` for each element opened inside the paragraph properties of
// a paragraph style of the style sheet.
template <class Visit>
void each_paragraph_style_property(std::string_view text, Visit visit) {
  // style is set just while inside a paragraph style that has an id, and in_ppr just inside that
  // style's pPr, so the visitor can rely on having an id.
  std::optional<std::string> style;
  bool in_ppr = false;
  each_event(text, [&](const xml::Event& event, const xml::Reader&) {
    const std::string_view name = event.local_name();
    if (event.is(xml::EventKind::End)) {
      if (name == "pPr") in_ppr = false;
      if (name == "style") {
        style.reset();
        in_ppr = false;
      }
    } else if (event.is(xml::EventKind::Start) && name == "style") {
      const auto type = attr_local(event, "type");
      const auto id = attr_local(event, "styleId");
      style = type == "paragraph" && id ? id : std::nullopt;
    } else if (event.is(xml::EventKind::Start) && name == "pPr") {
      in_ppr = style.has_value();
    } else if (event.opens() && in_ppr) {
      visit(*style, event);
    }
    return true;
  });
}

void scan_style_shading(std::string_view text, std::map<std::string, model::Rgb>& out) {
  each_paragraph_style_property(text, [&](const std::string& style, const xml::Event& event) {
    if (event.local_name() != "shd") return;
    const auto fill = attr_local(event, "fill");
    if (const auto colour = fill ? parse_hex_rgb(*fill) : std::nullopt) out.insert_or_assign(style, *colour);
  });
}


// Takes the language of the reference style if its tag parses, else that of the document defaults.
// The decision waits until after the walk, since the defaults and the style can come in either
// order. Styles on which the reference style is based are not consulted.
std::optional<model::DocumentLanguage> scan_language(std::string_view text,
                                                     const std::optional<std::string>& default_style) {
  // Without a marked default, the style with the id Normal stands in for it.
  const std::string reference = default_style.value_or("Normal");
  std::vector<std::string> path;
  bool in_default = false;
  std::optional<std::string> defaults_language;
  std::optional<std::string> style_language;
  // path holds the ancestors of the element at hand, not the element itself, which is pushed after
  // the tests.
  const auto is_path = [&](std::initializer_list<std::string_view> expected) {
    return std::equal(path.begin(), path.end(), expected.begin(), expected.end());
  };
  each_event(text, [&](const xml::Event& event, const xml::Reader&) {
    if (event.is(xml::EventKind::End)) {
      // Tested before the pop, while the closing element is still on the path: exactly styles and
      // style means the style itself is ending.
      if (path.size() == 2 && path[0] == "styles" && path[1] == "style") in_default = false;
      if (!path.empty()) path.pop_back();
      return true;
    }
    if (!event.opens()) return true;
    const std::string_view name = event.local_name();
    if (name == "style" && is_path({"styles"})) {
      in_default = event.is(xml::EventKind::Start) && attr_local(event, "type") == "paragraph" &&
                   attr_local(event, "styleId") == reference;
    } else if (name == "lang" && is_path({"styles", "docDefaults", "rPrDefault", "rPr"})) {
      if (auto value = attr_local(event, "val")) defaults_language = std::move(value);
    } else if (name == "lang" && in_default && is_path({"styles", "style", "rPr"})) {
      if (auto value = attr_local(event, "val")) style_language = std::move(value);
    }
    if (event.is(xml::EventKind::Start)) path.emplace_back(name);
    return true;
  });
  if (style_language) {
    if (auto language = parse_language_tag(*style_language)) return language;
  }
  if (defaults_language) return parse_language_tag(*defaults_language);
  return std::nullopt;
}

// Reads a value made of up to four words in a fixed order, the first in lower case and the later
// ones capitalised. For standardContextual, standard matches and is cut off, then Contextual
// matches and nothing is left. contextualStandard is refused: standard is tried before contextual
// and not again, so Standard is left over. A refused value gives an empty optional, whereas the
// word none gives a default set.
std::optional<model::LigatureSet> parse_ligatures(std::string_view value) {
  if (value == "all") return model::LigatureSet{true, true, true, true};
  if (value == "none") return model::LigatureSet{};
  static constexpr std::string_view kWords[] = {"standard", "contextual", "historical", "discretional"};
  model::LigatureSet set;
  bool* flags[] = {&set.standard, &set.contextual, &set.historical, &set.discretionary};
  bool first = true;
  for (std::size_t i = 0; i < 4 && !value.empty(); ++i) {
    std::string word(kWords[i]);
    if (!first) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    if (!value.starts_with(word)) continue;
    *flags[i] = true;
    value.remove_prefix(word.size());
    first = false;
  }
  if (first || !value.empty()) return std::nullopt;
  return set;
}

// Kerning and ligatures of the defaults and of every style; a paragraph mark's run
// properties (inside pPr) do not count.
void scan_kerning_and_ligatures(std::string_view text, StylePrescan& out) {
  bool in_defaults = false;
  bool in_run_defaults = false;
  bool in_ppr = false;
  std::optional<std::string> style;
  each_event(text, [&](const xml::Event& event, const xml::Reader&) {
    const std::string_view name = event.local_name();
    if (event.is(xml::EventKind::End)) {
      if (name == "docDefaults") in_defaults = false;
      if (name == "rPrDefault") in_run_defaults = false;
      if (name == "pPr") in_ppr = false;
      if (name == "style") style.reset();
      return true;
    }
    if (!event.opens()) return true;
    const bool start = event.is(xml::EventKind::Start);
    // Assigning start rather than true leaves the flags off for an empty element, which has no end
    // tag to clear them.
    if (name == "docDefaults") in_defaults = start;
    if (name == "rPrDefault") in_run_defaults = start;
    if (name == "pPr") in_ppr = start;
    if (name == "style") style = attr_local(event, "styleId");
    if (in_ppr) return true;
    const bool defaults = in_defaults && in_run_defaults;
    if (name == "kern") {
      const auto value = attr_local(event, "val");
      if (!value) return true;
      const auto number = qv::base::parse_f64(*value, {.allow_words = false, .trim = qv::base::Trim::unicode});
      // Off is recorded also for zero, negative or unreadable values, so the style has a setting
      // of its own; only a missing val records nothing. The value is in half-points: 28 becomes a
      // threshold of 14.
      model::Kerning setting = model::kerning::Off{};
      // An infinite threshold would reach the markup: it counts as not parsed.
      if (number && std::isfinite(*number) && *number * 0.5 > 0) setting = model::kerning::From{*number * 0.5};
      if (defaults) {
        out.default_kerning = setting;
      } else if (style) {
        out.style_kerning.insert_or_assign(*style, setting);
      }
    } else if (name == "ligatures") {
      const auto value = attr_local(event, "val");
      const auto flags = value ? parse_ligatures(*value) : std::nullopt;
      if (!flags) return true;
      if (defaults) {
        out.default_ligatures = *flags;
      } else if (style) {
        out.style_ligatures.insert_or_assign(*style, *flags);
      }
    }
    return true;
  });
}

void scan_style_word_wrap(std::string_view text, std::map<std::string, bool>& out) {
  each_paragraph_style_property(text, [&](const std::string& style, const xml::Event& event) {
    if (event.local_name() != "wordWrap") return;
    const auto value = attr_local(event, "val");
    out.insert_or_assign(style, !(value == "false" || value == "off" || value == "0"));
  });
}

// Answers a wider question than default_paragraph_style: a style with the id Normal is enough,
// whatever its type or default mark. So this can be true while that finds no id.
bool defines_default_paragraph_style(std::string_view text) {
  bool found = false;
  each_event(text, [&](const xml::Event& event, const xml::Reader&) {
    if (!event.opens() || event.local_name() != "style") return true;
    const auto is_default = attr_local(event, "default");
    found = (attr_local(event, "type") == "paragraph" && (is_default == "true" || is_default == "1")) ||
            attr_local(event, "styleId") == "Normal";
    return !found;
  });
  return found;
}

// Runs the passes one after another over the same text. None reads another's result, so their
// order does not matter, but scan_language takes the default style's id and must be called after
// this.
void scan_style_sheet(std::string_view text, StylePrescan& out) {
  out.has_style_part = true;
  out.default_paragraph_style_id = default_paragraph_style(text);
  scan_style_shading(text, out.style_shading);
  scan_style_word_wrap(text, out.style_word_wrap);
  out.default_paragraph_style_defined = defines_default_paragraph_style(text);
  scan_kerning_and_ligatures(text, out);
}

// Collects the WMF and EMF pictures of the main document, converted to SVG and keyed by
// relationship id. A picture that cannot be read, or that converts to anything but SVG, is left
// out without a warning.
std::map<std::string, model::Image> read_metafile_pictures(const OpenedPackage& package) {
  std::map<std::string, model::Image> out;
  for (const Relationship& relationship : package.relationships("word/document.xml")) {
    // The suffix is compared because the namespace before it differs between the strict and
    // transitional forms of the format.
    if (!relationship.rel_type || !std::string_view(*relationship.rel_type).ends_with("/image")) continue;
    std::string lower = relationship.target;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (!lower.ends_with(".wmf") && !lower.ends_with(".emf")) continue;
    // Targets are relative to the word folder unless they begin with a slash: media/image1.wmf
    // becomes word/media/image1.wmf, while /word/media/image1.wmf just loses its slash.
    const std::string path = relationship.target.starts_with('/') ? strip_leading_slashes(relationship.target)
                                                                  : "word/" + relationship.target;
    auto bytes = package.archive().read_bytes(path, kMaxPartBytes);
    if (!bytes) continue;
    // Recognised by content as the media list is: the SVG it gives is bounded as any other.
    auto svg = pictures::picture_for_engine(*bytes);
    if (!svg || svg->format != model::ImageFormat::Svg) continue;
    model::Image image;
    image.data = std::move(svg->bytes);
    image.format = model::ImageFormat::Svg;
    image.text_families = std::move(svg->text_families);
    out.insert_or_assign(relationship.id, std::move(image));
  }
  return out;
}

}  // namespace

model::PageBorders convert_page_borders(const std::optional<PageBorderSettings>& borders) {
  model::PageBorders out;
  if (!borders) return out;
  const auto side = [](const std::optional<PageBorderSide>& s) -> std::optional<model::LineStyle> {
    if (!s) return std::nullopt;
    model::LineStyle line;
    line.width = s->width;
    line.color = s->color;
    line.dash = static_cast<model::DashStyle>(s->style);
    return line;
  };
  // Both lists run top, bottom, left, right and must keep the same order, so that each spacing
  // belongs to its side.
  out.sides = {side(borders->top), side(borders->bottom), side(borders->left), side(borders->right)};
  out.spacings = {borders->space_top, borders->space_bottom, borders->space_left, borders->space_right};
  out.offset_from_page_edge = borders->offset_from_page ? 1 : 0;
  out.behind_text = borders->behind_text ? 1 : 0;
  // On means the first page only, Off every page but the first, NotSet all pages.
  out.display = borders->display == 1 ? model::TriState::On
                                      : (borders->display == 2 ? model::TriState::Off : model::TriState::NotSet);
  return out;
}

// Follows the open elements in path and recognises a section's parts by depth. For a sectPr under
// document and body, depth is 2: cols is met with three elements on the path and col with four.
// After the pop at an end tag, a length of 3 means a child has closed, so both flags go off, and a
// length of 2 means the sectPr itself has closed and its record is stored.
std::vector<SectionPrescan> scan_sections(std::string_view text) {
  std::vector<SectionPrescan> out;
  xml::Reader reader(text, {.resolve_namespaces = true});
  std::vector<std::string_view> path;
  std::optional<OpenSection> open;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    if (event->is(xml::EventKind::End)) {
      if (!path.empty()) path.pop_back();
      if (open && path.size() == open->depth + 1) open->in_cols = open->in_borders = false;
      if (open && path.size() == open->depth) {
        out.push_back(close_section(*open));
        open.reset();
      }
      continue;
    }
    if (!event->opens()) continue;
    const std::string_view name = event->local_name();
    const bool in_w = is_wordprocessingml_namespace(reader.resolve_element(*event));
    // Local names alone decide the ancestors, while the sectPr itself must be in the
    // WordprocessingML namespace. A second sectPr inside an open one is not taken up.
    if (name == "sectPr" && in_w && !open && !path.empty() && (path.back() == "body" || path.back() == "pPr") &&
        std::none_of(path.begin(), path.end(), [](std::string_view p) {
          return p == "tc" || p == "txbxContent" || p == "sectPrChange";
        })) {
      if (event->is(xml::EventKind::Empty)) {
        // An empty sectPr is still a section and needs its entry, or the later entries would shift
        // against the sections they describe.
        out.push_back({});
        continue;
      }
      open = OpenSection{};
      open->depth = path.size();
    } else if (open && in_w) {
      // The former properties inside a sectPrChange lie deeper than the levels tested here, so
      // they do not overwrite the current ones.
      if (path.size() == open->depth + 1) {
        read_section_child(*open, *event, collect_w_attributes(*event, reader.namespaces()));
      } else if (open->in_borders && path.size() == open->depth + 2 && open->record.page_borders) {
        read_border_side(*open->record.page_borders, name, collect_w_attributes(*event, reader.namespaces()));
      } else if (open->in_cols && path.size() == open->depth + 2 && name == "col") {
        const AttributeMap column = collect_w_attributes(*event, reader.namespaces());
        // A col without a readable width is dropped together with its space, which keeps widths
        // and spaces the same length.
        if (const auto width = twips_length(column, "w")) {
          open->widths.push_back(*width / 20.0);
          open->spaces.push_back(twips_length(column, "space"));
        }
      }
    }
    // Empty elements get no end event, so pushing one would put every later depth out by one.
    if (event->is(xml::EventKind::Start)) path.push_back(name);
  }
  return out;
}

namespace {

// The script a font scheme files a language's East Asian face under.
std::string_view east_asian_script(std::string_view language) {
  // Lower case and hyphens come first, so zh_TW and zh-tw are the same tag. The tags for Hans are
  // tested before the general zh- prefix, which takes the remaining ones as Hant.
  std::string tag = qv::base::to_lower(language);
  std::replace(tag.begin(), tag.end(), '_', '-');
  if (tag == "zh" || tag.starts_with("zh-cn") || tag.starts_with("zh-sg") || tag.starts_with("zh-hans")) return "Hans";
  if (tag.starts_with("zh-")) return "Hant";
  if (tag == "ja" || tag.starts_with("ja-")) return "Jpan";
  if (tag == "ko" || tag.starts_with("ko-")) return "Hang";
  return {};
}

std::optional<std::string> typeface_of(const xml::Event& event) {
  const auto typeface = event.attributes().find_local("typeface");
  if (!typeface) return std::nullopt;
  const auto value = typeface->value();
  if (!value || value->view().empty()) return std::nullopt;
  return bounded_family_name(value->view());
}

// The script tag a theme's font list names a language's face by ("th-TH" gives "Thai").
std::string_view theme_script_of_language(std::string_view language) {
  const std::string_view code = language.substr(0, language.find('-'));
  constexpr std::pair<std::string_view, std::string_view> kScripts[] = {
      {"ar", "Arab"}, {"fa", "Arab"}, {"ur", "Arab"}, {"ps", "Arab"}, {"sd", "Arab"}, {"ug", "Arab"},
      {"he", "Hebr"}, {"yi", "Hebr"}, {"th", "Thai"}, {"lo", "Laoo"}, {"km", "Khmr"}, {"hi", "Deva"},
      {"mr", "Deva"}, {"ne", "Deva"}, {"sa", "Deva"}, {"bn", "Beng"}, {"as", "Beng"}, {"pa", "Guru"},
      {"gu", "Gujr"}, {"or", "Orya"}, {"ta", "Taml"}, {"te", "Telu"}, {"kn", "Knda"}, {"ml", "Mlym"},
      {"si", "Sinh"}, {"dv", "Thaa"}, {"syr", "Syrc"},
  };
  for (const auto& [prefix, script] : kScripts) {
    if (qv::base::to_lower(code) == prefix) return script;
  }
  return {};
}

// The complex-script language Word resolves the theme's fonts for: the settings'
// themeFontLang "bidi".
std::string theme_bidi_language(const std::string* settings_xml) {
  if (!settings_xml) return {};
  xml::Reader reader(*settings_xml);
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    if (!event->opens() || event->local_name() != "themeFontLang") continue;
    if (const auto bidi = event->attributes().find_local("bidi")) {
      if (const auto value = bidi->value()) return std::string(value->view());
    }
    break;
  }
  return {};
}

}  // namespace

// Walks the major and minor font lists with three pointers that aim at the fields of the list
// being read and are null outside both. The latin and complex faces are written as they are met;
// the East Asian one is settled at the list's end, from the ea element or else the face listed for
// the language's script. With ja-JP and an empty ea, the font entry marked Jpan is used.
ThemeFonts read_theme_fonts(std::string_view text, std::string_view east_asian_language,
                            std::string_view bidi_script) {
  ThemeFonts fonts;
  const std::string_view script = east_asian_script(east_asian_language);
  xml::Reader reader(text);
  std::optional<std::string>* slot = nullptr;
  std::optional<std::string>* east_asian = nullptr;
  std::optional<std::string> scheme_east_asian;
  std::optional<std::string> script_face;
  std::optional<std::string>* complex = nullptr;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    if (event->is(xml::EventKind::End)) {
      const std::string_view name = event->local_name();
      if ((name == "majorFont" || name == "minorFont") && east_asian) {
        // An empty East Asian face leaves the choice to the text's language.
        *east_asian = scheme_east_asian ? scheme_east_asian : script_face;
      }
      if (name == "majorFont" || name == "minorFont") slot = east_asian = complex = nullptr;
      continue;
    }
    if (!event->opens()) continue;
    const std::string_view name = event->local_name();
    if (name == "majorFont" || name == "minorFont") {
      const bool major = name == "majorFont";
      slot = major ? &fonts.major : &fonts.minor;
      east_asian = major ? &fonts.major_east_asian : &fonts.minor_east_asian;
      complex = major ? &fonts.major_complex : &fonts.minor_complex;
      // Cleared for each list, or the first list's faces would carry over into the second.
      scheme_east_asian.reset();
      script_face.reset();
    }
    if (!slot || !event->is(xml::EventKind::Empty)) continue;
    // Handled before the skip of empty typefaces below, because here an empty value has a meaning:
    // it clears the candidate.
    if (name == "ea") {
      scheme_east_asian = typeface_of(*event);
      continue;
    }
    const auto typeface = event->attributes().find_local("typeface");
    const auto value = typeface ? typeface->value() : std::nullopt;
    if (!value || value->view().empty()) continue;
    if (name == "latin") *slot = bounded_family_name(value->view());
    const auto script_attr = event->attributes().find_local("script");
    const auto script_value = script_attr ? script_attr->value() : std::nullopt;
    const std::string_view listed_script = script_value ? script_value->view() : std::string_view{};
    if (name == "font" && !script.empty() && listed_script == script) {
      script_face = bounded_family_name(value->view());
    }
    // The scheme's own complex-script face, else the one it lists for the language's script.
    if (name == "cs") *complex = bounded_family_name(value->view());
    if (name == "font" && !bidi_script.empty() && !*complex && listed_script == bidi_script) {
      *complex = bounded_family_name(value->view());
    }
  }
  return fonts;
}

std::string scan_east_asian_language(std::string_view text) {
  std::vector<std::string> path;
  std::string language;
  each_event(text, [&](const xml::Event& event, const xml::Reader&) {
    if (event.is(xml::EventKind::End)) {
      if (!path.empty()) path.pop_back();
      return true;
    }
    if (!event.opens()) return true;
    const std::string_view name = event.local_name();
    const std::initializer_list<std::string_view> defaults = {"styles", "docDefaults", "rPrDefault", "rPr"};
    if (name == "lang" && std::equal(path.begin(), path.end(), defaults.begin(), defaults.end())) {
      if (auto value = attr_local(event, "eastAsia")) language = std::move(*value);
    }
    if (event.is(xml::EventKind::Start)) path.emplace_back(name);
    return true;
  });
  return language;
}

// Runs the scans in the order in which their results are needed: theme fonts before notes, and the
// style sheet before the language, which starts from the default style's id. A document_xml given
// by the caller is used as it is; a null one is read from the package, and it may still be null
// when handed on.
DocumentPrescan prescan_docx_document(const OpenedPackage& package, const std::string* document_xml,
                                      const DocxFaceNames* faces) {
  DocumentPrescan prescan;
  if (!document_xml) {
    // The pointer is used long after read goes out of scope, so it relies on part_text returning a
    // reference to text that the package keeps.
    if (const auto& read = package.part_text("word/document.xml")) document_xml = &*read;
  }
  if (document_xml) prescan.sections = scan_sections(*document_xml);
  const auto& theme = package.part_text("word/theme/theme1.xml");
  const auto& styles = package.part_text("word/styles.xml");
  if (theme) {
    const auto& settings = package.part_text("word/settings.xml");
    const std::string bidi = theme_bidi_language(settings ? &*settings : nullptr);
    prescan.theme_fonts = read_theme_fonts(*theme, styles ? scan_east_asian_language(*styles) : "",
                                           theme_script_of_language(bidi));
  }
  if (styles) {
    scan_style_sheet(*styles, prescan.styles);
    prescan.language = scan_language(*styles, prescan.styles.default_paragraph_style_id);
  }
  prescan.scans = scan_docx_part(document_xml, styles ? &*styles : nullptr, theme ? &*theme : nullptr, faces);
  if (prescan.scans.shapes.deep_group_skipped) {
    prescan.warnings.push_back(ConversionWarning::partial_rendering(
        "DOCX", "shape group", "groups nested deeper than 32 levels were skipped"));
  }
  prescan.notes = read_docx_notes(package, prescan.theme_fonts, faces);
  if (const auto& core = package.part_text("docProps/core.xml")) prescan.core = read_core_properties(*core);
  prescan.metafile_pictures = read_metafile_pictures(package);
  SmartArtDrawings smartart = collect_smartart_drawings(package, document_xml);
  prescan.smartart_slots = std::move(smartart.slots);
  for (ConversionWarning& warning : smartart.warnings) prescan.warnings.push_back(std::move(warning));
  return prescan;
}

}  // namespace kestrevane::parser::docx::prescan
