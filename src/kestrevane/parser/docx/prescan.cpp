/*
 * Reads facts from the parts of a DOCX package in light streaming passes: section settings, theme
 * fonts, the default paragraph style and the core properties. prescan_docx_document opens the
 * archive and gives each part's text to its own scan; the scans share no state, so a missing part
 * leaves only its own fields at their defaults. The section scan is the involved one: it keeps the
 * path of open elements, opens a record at an accepted sectPr, fills it from the children and
 * closes it when the path shrinks back to where it began.
 */
#include "kestrevane/parser/docx/prescan.h"

#include <algorithm>
#include <cmath>

#include "base/number_parse.h"
#include "kestrevane/parser/docx/settings.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::docx {

namespace {

// LIMITS: the first 45 columns of a section.
constexpr std::uint32_t kMaxColumns = 45;

// A missing key, text that is not a number, and an infinite or NaN value all give nullopt, so
// callers need only check signs and ranges.
std::optional<double> finite_number(const AttributeMap& attributes, const std::string& key) {
  const auto found = attributes.find(key);
  if (found == attributes.end()) return std::nullopt;
  const auto value = qv::base::parse_f64(found->second, {.allow_words = false});
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// The pointer refers into the map and is valid only as long as the map is.
const std::string* find(const AttributeMap& attributes, const std::string& key) {
  const auto found = attributes.find(key);
  return found == attributes.end() ? nullptr : &found->second;
}

// State of the sectPr being read. `depth` is the number of elements open around it: inside
// document and body it is 2, the section's children are met with a path of 3, and a col inside
// cols with a path of 4. column_space stays in twentieths of a point until the section closes,
// while widths are stored in points already.
struct OpenSection {
  std::size_t depth = 0;
  SectionPrescan record;
  std::uint32_t column_count = 1;
  double column_space = 720;
  bool equal_width = true;
  bool separator = false;
  std::vector<double> widths;
  bool in_cols = false;
};

SectionPrescan close_section(OpenSection& open) {
  SectionPrescan record = open.record;
  // A single column leaves record.columns empty. With 60 columns and a space of 720 the record
  // gets 45 columns, 36 points apart.
  if (open.column_count >= 2) {
    SectionColumns columns;
    columns.count = std::min(open.column_count, kMaxColumns);
    columns.space = open.column_space / 20.0;
    columns.separator = open.separator;
    // Widths count only when equalWidth was switched off and at least one col gave a number.
    if (!open.equal_width && !open.widths.empty()) {
      if (open.widths.size() > kMaxColumns) open.widths.resize(kMaxColumns);
      columns.widths = open.widths;
    }
    record.columns = std::move(columns);
  }
  return record;
}

// Handles one direct child of the section. A repeated element replaces the earlier record, except
// that cols overwrites only the values whose attributes are present and, for num and space,
// readable.
void read_section_child(OpenSection& open, const xml::Event& event, const AttributeMap& a) {
  const std::string_view name = event.local_name();
  if (name == "vAlign") {
    const std::string* value = find(a, "val");
    // 255 stands for a vAlign whose value is missing or not one of the four known here.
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
    if (const auto distance = finite_number(a, "distance"); distance && *distance >= 0) {
      numbering.distance = *distance / 20.0;
    }
    const std::string* restart = find(a, "restart");
    // 2 is continuous, 1 is newSection, and 0 is everything else, a missing attribute included.
    numbering.restart = restart && *restart == "continuous" ? 2 : (restart && *restart == "newSection" ? 1 : 0);
    open.record.line_numbering = numbering;
  } else if (name == "cols") {
    if (const std::string* v = find(a, "num")) {
      if (const auto count = qv::base::parse_u32(*v)) open.column_count = *count;
    }
    if (const auto space = finite_number(a, "space")) open.column_space = *space;
    // The two switches treat unknown words differently: equalWidth stays true unless it is clearly
    // off, while sep is true only when it is clearly on.
    if (const std::string* v = find(a, "equalWidth")) open.equal_width = !(*v == "0" || *v == "false" || *v == "off");
    if (const std::string* v = find(a, "sep")) open.separator = *v == "1" || *v == "on" || *v == "true";
    // An empty cols has no End to clear the flag and no col children, so only a Start sets it.
    open.in_cols = event.is(xml::EventKind::Start);
  } else if (name == "pgNumType") {
    model::PageNumbering numbering;
    const std::string* format = find(a, "fmt");
    if (format && *format == "lowerRoman") numbering.format = model::PageNumberFormat::LowerRoman;
    if (format && *format == "upperRoman") numbering.format = model::PageNumberFormat::UpperRoman;
    if (format && *format == "lowerLetter") numbering.format = model::PageNumberFormat::LowerLetter;
    if (format && *format == "upperLetter") numbering.format = model::PageNumberFormat::UpperLetter;
    if (const std::string* v = find(a, "start")) {
      // The numbering restarts only when the start value parses; a bad one leaves both fields at
      // their defaults.
      if (const auto start = qv::base::parse_u32(*v)) {
        numbering.start = *start;
        numbering.restart = 1;
      }
    }
    open.record.page_numbering = numbering;
  }
}

// Call it right after reading the element's Start. It consumes everything up to the matching End,
// joining the text of nested elements too, and gives nullopt if the input ends first.
std::optional<std::string> element_text(xml::Reader& reader) {
  std::string text;
  const std::size_t depth = reader.depth();
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return std::nullopt;
    // The depth was taken with the element open, so the End of a nested element does not stop the
    // loop; only the element's own End brings the depth below it.
    if (event->is(xml::EventKind::End) && reader.depth() < depth) return text;
    if (event->is(xml::EventKind::Text) || event->is(xml::EventKind::CData)) {
      if (const auto decoded = event->text()) text += decoded->view();
    }
  }
}

CoreProperties read_core_properties(std::string_view text) {
  CoreProperties core;
  xml::Reader reader(text);
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    // Depth 2 means a direct child of the root. An empty element is skipped, which leaves its
    // property unset.
    if (!event->is(xml::EventKind::Start) || reader.depth() != 2) continue;
    const std::string_view name = event->local_name();
    std::optional<std::string>* slot = nullptr;
    if (name == "title") slot = &core.title;
    if (name == "subject") slot = &core.subject;
    if (name == "creator") slot = &core.creator;
    if (name == "description") slot = &core.description;
    if (name == "created") slot = &core.created;
    if (name == "modified") slot = &core.modified;
    if (!slot) continue;
    *slot = element_text(reader);
  }
  return core;
}

void scan_style_sheet(std::string_view text, StylePrescan& out) {
  // Set before any parsing, so it tells that the part exists even when no default style is found
  // in it.
  out.has_style_part = true;
  xml::Reader reader(text);
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    if (!event->opens() || event->local_name() != "style") continue;
    const xml::Attributes attributes = event->attributes();
    const auto type = attributes.find_local("type");
    const auto is_default = attributes.find_local("default");
    const auto id = attributes.find_local("styleId");
    if (!type || type->raw_value != "paragraph" || !is_default || !id) continue;
    if (is_default->raw_value != "1" && is_default->raw_value != "true" && is_default->raw_value != "on") continue;
    // The first default paragraph style whose id decodes wins; later ones do not replace it.
    if (out.default_paragraph_style_id) continue;
    if (const auto value = id->value()) out.default_paragraph_style_id = value->str();
  }
}

}  // namespace

// Returns one record for each accepted sectPr that is closed, in document order.
std::vector<SectionPrescan> scan_sections(std::string_view text) {
  std::vector<SectionPrescan> out;
  xml::Reader reader(text, {.resolve_namespaces = true});
  std::vector<std::string_view> path;
  std::optional<OpenSection> open;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    if (event->is(xml::EventKind::End)) {
      // The path is shortened before the checks below, so they compare the depth that remains
      // after this End. For a section at depth 2, closing cols leaves 3 and closing the section
      // leaves 2.
      if (!path.empty()) path.pop_back();
      if (open && open->in_cols && path.size() == open->depth + 1) open->in_cols = false;
      if (open && path.size() == open->depth) {
        out.push_back(close_section(*open));
        open.reset();
      }
      continue;
    }
    if (!event->opens()) continue;
    const std::string_view name = event->local_name();
    const bool in_w = is_wordprocessingml_namespace(reader.resolve_element(*event));
    // A section's properties sit directly in the body or in a paragraph's pPr. Those within a
    // table cell, a text box or a tracked change are passed over, as they would add a record that
    // matches no section.
    if (name == "sectPr" && in_w && !open && !path.empty() && (path.back() == "body" || path.back() == "pPr") &&
        std::none_of(path.begin(), path.end(), [](std::string_view p) {
          return p == "tc" || p == "txbxContent" || p == "sectPrChange";
        })) {
      if (event->is(xml::EventKind::Empty)) {
        // An empty sectPr still gets a default record; without it the records after it would shift
        // by one against the sections.
        out.push_back({});
        continue;
      }
      open = OpenSection{};
      open->depth = path.size();
    } else if (open && in_w) {
      if (path.size() == open->depth + 1) {
        read_section_child(*open, *event, collect_w_attributes(*event, reader.namespaces()));
      } else if (open->in_cols && path.size() == open->depth + 2 && name == "col") {
        if (const auto width = finite_number(collect_w_attributes(*event, reader.namespaces()), "w")) {
          open->widths.push_back(*width / 20.0);
        }
      }
    }
    if (event->is(xml::EventKind::Start)) path.push_back(name);
  }
  return out;
}

// Takes the latin typeface of the major and the minor font. `slot` is set only between the start
// and end of one of them, so a latin element elsewhere is ignored, and the first typeface that is
// not empty is kept.
ThemeFonts read_theme_fonts(std::string_view text) {
  ThemeFonts fonts;
  xml::Reader reader(text);
  std::optional<std::string>* slot = nullptr;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    if (event->is(xml::EventKind::End)) {
      const std::string_view name = event->local_name();
      if (name == "majorFont" || name == "minorFont") slot = nullptr;
      continue;
    }
    if (!event->opens()) continue;
    const std::string_view name = event->local_name();
    if (name == "majorFont") slot = &fonts.major;
    if (name == "minorFont") slot = &fonts.minor;
    if (name == "latin" && slot && !*slot) {
      if (const auto typeface = event->attributes().find_local("typeface")) {
        if (const auto value = typeface->value(); value && !value->view().empty()) *slot = value->str();
      }
    }
  }
  return fonts;
}

// A package that does not open as an archive gives an empty prescan, not an error.
DocumentPrescan prescan_docx_document(std::span<const std::uint8_t> package) {
  DocumentPrescan prescan;
  auto archive = open_zip_archive(package);
  if (!archive) return prescan;
  const qv::zip::Archive& zip = archive.value();
  if (const auto document = read_part_text(zip, "word/document.xml")) prescan.sections = scan_sections(*document);
  if (const auto theme = read_part_text(zip, "word/theme/theme1.xml")) prescan.theme_fonts = read_theme_fonts(*theme);
  if (const auto styles = read_part_text(zip, "word/styles.xml")) scan_style_sheet(*styles, prescan.styles);
  if (const auto core = read_part_text(zip, "docProps/core.xml")) prescan.core = read_core_properties(*core);
  return prescan;
}

}  // namespace kestrevane::parser::docx
