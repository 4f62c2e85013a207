/*
 * Turns the XML parts of a Word package into Docx records: body blocks, headers and footers,
 * styles, numbering, hyperlinks and media. One forward-only reader moves through a part and the
 * nested readers share its position, so a handler given a Start event must consume that element
 * through its end before returning. Readers descend from blocks to paragraphs, runs and drawings,
 * whose text boxes lead back to blocks. Faults in a body, header or footer travel up as errors,
 * while styles and numbering keep what was read before the fault. The whole-document reader loads
 * the body first and stops if there is none.
 */
#include "kestrevane/parser/docx/objects/docx_reader.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "base/number_parse.h"
#include "base/trim.h"
#include "kestrevane/parser/docx/objects/endnote_properties.h"
#include "kestrevane/parser/docx/math/omml_capture.h"
#include "kestrevane/parser/docx/objects/symbol_characters.h"
#include "kestrevane/parser/docx/objects/word_bounds.h"
#include "kestrevane/parser/ooxml_length.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/text_helpers.h"
#include "kestrevane/xml/reader.h"
#include "zip/archive.h"

namespace kestrevane::parser::docx::inline objects {

namespace {

using qv::base::Result;
using xml::Event;
using xml::EventKind;

// The pull reader with the depth refusal on every opened element.
class Walker {
 public:
  // `faces` may be null; declared_face then returns names unchanged.
  Walker(std::string_view text, const DocxFaceNames* faces) : reader_(text), faces_(faces) {}

  Result<Event> next() {
    auto event = reader_.next();
    if (!event) return event;
    // The reader's depth does not count an Empty element, so one is added to hold it to the same
    // limit as an opened one. The readers below recurse once or more per level, so this limit also
    // bounds their use of the stack.
    const std::size_t depth = reader_.depth() + (event->is(EventKind::Empty) ? 1 : 0);
    if (event->opens() && depth > kMaxDocxDepth) {
      return qv::base::fail("elements nest deeper than 256 levels");
    }
    return event;
  }

  // For a subtree copied out whole, such as an equation.
  xml::Reader& reader() { return reader_; }

  std::optional<std::string> face(std::optional<std::string> name) const {
    return declared_face(std::move(name), faces_);
  }

 private:
  xml::Reader reader_;
  // Borrowed, so the map must outlive the walker.
  const DocxFaceNames* faces_ = nullptr;
};

using Status = Result<void>;

// Calls `each` for every child element of the element just opened; for a Start child,
// `each` reads through the child's end. Text and other events are passed to `text`.
// The end of input closes every open element.
template <class Each, class TextFn>
Status children(Walker& walker, Each&& each, TextFn&& text) {
  // The first End seen here belongs to the parent, because `each` has already consumed the End of
  // its own child. A handler that returned early on a Start would make this loop take the child's
  // End for the parent's, and the parent's siblings would then be read as its children.
  while (true) {
    auto event = walker.next();
    if (!event) return std::move(event).take_error();
    switch (event->kind) {
      case EventKind::Eof:
      case EventKind::End:
        return {};
      case EventKind::Start:
      case EventKind::Empty: {
        // After a fault the reader stands somewhere inside the child, so the loop gives up instead
        // of reading on from there.
        Status status = each(*event);
        if (!status) return status;
        break;
      }
      default:
        text(*event);
        break;
    }
  }
}

template <class Each>
Status children(Walker& walker, Each&& each) {
  // Drops text, comments and white space that stand between the elements.
  return children(walker, std::forward<Each>(each), [](const Event&) {});
}

// Recurses so that nested Ends are consumed by the level they belong to. An Empty event has no End
// to wait for; reading on after one would swallow its siblings.
Status skip(Walker& walker, const Event& start) {
  if (!start.is(EventKind::Start)) return {};
  return children(walker, [&](const Event& child) { return skip(walker, child); });
}

// Looks up by local name, so the namespace prefix plays no part. A value that cannot be read
// counts as an absent attribute.
std::optional<std::string> attr(const Event& tag, std::string_view local) {
  const auto found = tag.attributes().find_local(local);
  if (!found) return std::nullopt;
  auto value = found->value();
  if (!value) return std::nullopt;
  return value->str();
}

// Not finite counts as not a number: an "1e999" must never reach the markup.
std::optional<double> attr_f64(const Event& tag, std::string_view local) {
  const auto text = attr(tag, local);
  if (!text) return std::nullopt;
  const auto value = qv::base::parse_f64(*text, {.allow_words = false});
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// A missing attribute and text that parse_int turns down both give nullopt, and the caller picks
// the default. Units are not understood here; attr_twips_int is the one for lengths.
template <class T>
std::optional<T> attr_int(const Event& tag, std::string_view local) {
  const auto text = attr(tag, local);
  if (!text) return std::nullopt;
  return qv::base::parse_int<T>(*text);
}

// Lengths in twips (or half-points), also when written with a unit ("612pt", "1in").
std::optional<double> attr_twips(const Event& tag, std::string_view local) {
  const auto text = attr(tag, local);
  if (!text) return std::nullopt;
  // A bare number is already in twips, while one with a unit is converted: "612pt" gives 612 * 20
  // = 12240.
  return parse_ooxml_length(*text, kTwipsPerPoint);
}

std::optional<double> attr_half_points(const Event& tag, std::string_view local) {
  const auto text = attr(tag, local);
  if (!text) return std::nullopt;
  // At two half-points to the point, "12pt" gives 24, the same as a bare 24.
  return parse_ooxml_length(*text, kHalfPointsPerPoint);
}

template <class T>
std::optional<T> attr_twips_int(const Event& tag, std::string_view local) {
  const auto text = attr(tag, local);
  if (!text) return std::nullopt;
  return parse_ooxml_length_int<T>(*text, kTwipsPerPoint);
}

// 14 points at 20 twips each: 14 * 20 = 280.
constexpr double kAutoSpacingTwips = 280.0;

// A stated flag attribute: "1", "true" or "on".
bool is_on(const std::optional<std::string>& value) { return value == "1" || value == "true" || value == "on"; }

// Absent, or anything but "false", "off" and "0", is on.
bool on_off(const Event& tag) {
  // A missing val compares unequal to all three words, so a bare b element turns bold on and val
  // "0" turns it off. is_on works the other way round: there a missing attribute is off.
  const auto value = attr(tag, "val");
  return !(value == "false" || value == "off" || value == "0");
}

// Word drops automatic space before at the top of the body and of each cell.
void drop_leading_automatic_space(std::vector<DocxBodyElement>& blocks) {
  // Bookmarks and elements of other kinds are passed over until the first paragraph or table. A
  // table in front ends the search, so the paragraph after it keeps its space.
  for (DocxBodyElement& element : blocks) {
    if (element.kind == DocxBodyKind::Table) return;
    if (element.kind != DocxBodyKind::Paragraph) continue;
    auto& spacing = element.paragraph.properties.spacing;
    // Only the amount goes from 280 to 0; before_automatic stays set, so the origin of the value
    // is still known.
    if (spacing && spacing->before_automatic) spacing->before = 0.0;
    return;
  }
}

// Reads attributes only and does not move the reader, so the caller still has to skip the element.
// Numbers keep the units of the file: sz is in eighths of a point, so 4 is half a point, and space
// is in points.
DocxBorder read_border(const Event& tag) {
  DocxBorder border;
  border.val = attr(tag, "val");
  border.size = attr_f64(tag, "sz");
  border.color = attr(tag, "color");
  border.space = attr_f64(tag, "space");
  return border;
}

// Sets only the fields whose elements are present, so an empty field means not stated and a stated
// off is kept as false. `out` is not cleared first; when an element is repeated, the last one
// counts.
Status read_run_properties(Walker& walker, const Event& start, DocxRunProperties& out) {
  if (!start.is(EventKind::Start)) return {};
  return children(walker, [&](const Event& child) -> Status {
    const std::string_view name = child.local_name();
    if (name == "rStyle") {
      out.style = attr(child, "val");
    } else if (name == "vertAlign") {
      out.vert_align = attr(child, "val");
    } else if (name == "caps") {
      out.caps = on_off(child);
    } else if (name == "smallCaps") {
      out.small_caps = on_off(child);
    } else if (name == "b") {
      out.bold = on_off(child);
    } else if (name == "i") {
      out.italic = on_off(child);
    } else if (name == "bCs") {
      out.bold_cs = on_off(child);
    } else if (name == "iCs") {
      out.italic_cs = on_off(child);
    } else if (name == "cs") {
      out.complex_script = on_off(child);
    } else if (name == "rtl") {
      out.right_to_left = on_off(child);
    } else if (name == "szCs") {
      // Stays in half-points here; lay_complex_script halves it into points.
      out.sz_cs = readable_size_count(attr_half_points(child, "val"));
    } else if (name == "u") {
      out.underline = attr(child, "val");
    } else if (name == "strike") {
      out.strike = on_off(child);
    } else if (name == "sz") {
      out.sz = readable_size_count(attr_half_points(child, "val"));
    } else if (name == "color") {
      out.color = attr(child, "val");
    } else if (name == "highlight") {
      out.highlight = attr(child, "val");
    } else if (name == "spacing") {
      // Signed, because condensed text states a negative amount.
      out.character_spacing = attr_twips_int<std::int64_t>(child, "val");
    } else if (name == "kern") {
      out.kern = attr_half_points(child, "val");
    } else if (name == "position") {
      out.position = attr_half_points(child, "val");
    } else if (name == "vanish") {
      out.vanish = on_off(child);
    } else if (name == "rFonts") {
      // A new rFonts replaces the whole record instead of merging into an earlier one. Literal
      // names are bounded and then mapped to declared faces, while theme slots stay as written
      // because the theme is not known here; theme_complex_family resolves cstheme later.
      DocxFonts fonts;
      fonts.ascii = walker.face(bounded_family_name(attr(child, "ascii")));
      fonts.h_ansi = walker.face(bounded_family_name(attr(child, "hAnsi")));
      fonts.east_asia = walker.face(bounded_family_name(attr(child, "eastAsia")));
      fonts.ascii_theme = attr(child, "asciiTheme");
      fonts.h_ansi_theme = attr(child, "hAnsiTheme");
      fonts.east_asia_theme = attr(child, "eastAsiaTheme");
      fonts.complex = walker.face(bounded_family_name(attr(child, "cs")));
      fonts.complex_theme = attr(child, "cstheme");
      fonts.hint = attr(child, "hint");
      out.fonts = std::move(fonts);
    }
    // Elements read through their attributes alone still need this skip, since a Start among them
    // has its End to come.
    return skip(walker, child);
  });
}

// Reads a sectPr from either place it may stand in: inside a paragraph's pPr or directly in the
// body. Lengths are stored in twips, and attributes that are missing leave the page and margin
// fields unset.
Status read_section_properties(Walker& walker, const Event& start, DocxSectionProperties& out) {
  if (!start.is(EventKind::Start)) return {};
  return children(walker, [&](const Event& child) -> Status {
    const std::string_view name = child.local_name();
    if (name == "pgSz") {
      out.page_width = attr_twips(child, "w");
      out.page_height = attr_twips(child, "h");
      out.orientation = attr(child, "orient");
    } else if (name == "pgMar") {
      // Signed, since WordprocessingML allows negative top and bottom margins.
      out.margin_top = attr_twips_int<std::int32_t>(child, "top");
      out.margin_left = attr_twips_int<std::int32_t>(child, "left");
      out.margin_bottom = attr_twips_int<std::int32_t>(child, "bottom");
      out.margin_right = attr_twips_int<std::int32_t>(child, "right");
      out.margin_header = attr_twips_int<std::int32_t>(child, "header");
      out.margin_footer = attr_twips_int<std::int32_t>(child, "footer");
    } else if (name == "cols") {
      // Unlike the page sizes, a missing or unreadable column number or space becomes 0 and cannot
      // be told from a stated 0.
      out.column_count = attr_int<std::uint32_t>(child, "num").value_or(0);
      out.column_space = attr_twips_int<std::uint32_t>(child, "space").value_or(0);
    } else if (name == "titlePg") {
      out.title_page = on_off(child);
    } else if (name == "docGrid") {
      out.grid_line_pitch = attr_f64(child, "linePitch");
      out.grid_type = attr(child, "type");
    } else if (name == "type") {
      const auto value = attr(child, "val");
      // The numbers are codes for how the section starts. A word outside these five leaves
      // out.type as it was.
      if (value == "nextPage") out.type = 0;
      if (value == "nextColumn") out.type = 1;
      if (value == "continuous") out.type = 2;
      if (value == "evenPage") out.type = 3;
      if (value == "oddPage") out.type = 4;
    } else if (name == "endnotePr" && child.is(EventKind::Start)) {
      DocxEndnoteProperties endnotes;
      Status status = children(walker, [&](const Event& property) {
        read_endnote_property(endnotes, property.local_name(), attr(property, "val"));
        return skip(walker, property);
      });
      out.endnotes = std::move(endnotes);
      // children has already consumed endnotePr through its end. Going on to the skip below would
      // eat the elements that follow it, so each branch that runs a nested reader returns at once.
      return status;
    } else if (name == "headerReference" || name == "footerReference") {
      auto id = attr(child, "id");
      // A reference without an id points to no part and is dropped. A missing type means the
      // default header or footer.
      if (id) {
        DocxHeaderFooterReference reference{attr(child, "type").value_or("default"), std::move(*id)};
        (name == "headerReference" ? out.headers : out.footers).push_back(std::move(reference));
      }
    }
    return skip(walker, child);
  });
}

// What a pPr holds beside the helpers' paragraph properties.
struct ParagraphExtras {
  std::optional<std::string> style_id;
  std::optional<DocxNumberingReference> numbering;
  std::optional<DocxFrameProperties> frame;
  // Formatting of the paragraph mark, from the rPr inside pPr; the runs of the paragraph carry
  // their own.
  std::optional<DocxRunProperties> mark_run_properties;
  // Stands on the last paragraph of a section. The final section of the document has its sectPr
  // directly in the body instead.
  std::optional<DocxSectionProperties> section;
  // Counted from zero, so 0 is the top level.
  std::optional<std::uint32_t> outline_level;
};

// Shared by paragraphs, styles, document defaults and list levels. Each caller takes from `extras`
// what it keeps and lets the rest go.
Status read_paragraph_properties(Walker& walker, const Event& start, DocxParagraphProperties& out,
                                 ParagraphExtras& extras) {
  if (!start.is(EventKind::Start)) return {};
  return children(walker, [&](const Event& child) -> Status {
    const std::string_view name = child.local_name();
    if (name == "pStyle") {
      extras.style_id = attr(child, "val");
    } else if (name == "jc") {
      out.justification = attr(child, "val");
    } else if (name == "pageBreakBefore") {
      out.page_break_before = on_off(child);
    } else if (name == "keepNext") {
      out.keep_next = on_off(child);
    } else if (name == "keepLines") {
      out.keep_lines = on_off(child);
    } else if (name == "widowControl") {
      out.widow_control = on_off(child);
    } else if (name == "snapToGrid") {
      out.snap_to_grid = on_off(child);
    } else if (name == "outlineLvl") {
      extras.outline_level = attr_int<std::uint32_t>(child, "val");
    } else if (name == "ind") {
      DocxIndent indent;
      indent.start = attr_twips(child, "start");
      // start and end are the newer names for left and right; the old name is tried only when the
      // new one gives no value.
      if (!indent.start) indent.start = attr_twips(child, "left");
      indent.end = attr_twips(child, "end");
      if (!indent.end) indent.end = attr_twips(child, "right");
      indent.first_line = attr_twips(child, "firstLine");
      indent.hanging = attr_twips(child, "hanging");
      // First-line and hanging indents exclude each other, and hanging wins: firstLine 200 beside
      // hanging 360 keeps only the 360.
      if (indent.hanging) indent.first_line.reset();
      out.indent = indent;
    } else if (name == "spacing") {
      DocxSpacing spacing;
      spacing.before = attr_twips(child, "before");
      spacing.after = attr_twips(child, "after");
      // Counts hundredths of a line, not twips, so 100 is one line.
      spacing.before_lines = attr_f64(child, "beforeLines");
      spacing.after_lines = attr_f64(child, "afterLines");
      // Twips only under the exact and atLeast rules. Under the auto rule the number counts 240ths
      // of a line, so 360 is one and a half lines; it must be read together with line_rule.
      spacing.line = attr_twips(child, "line");
      spacing.line_rule = attr(child, "lineRule");
      // Automatic spacing is Word's 14 pt, whatever the stated value beside it.
      spacing.before_automatic_stated = attr(child, "beforeAutospacing").has_value();
      // Tells an attribute stated as off from one that is not there, which before_automatic and
      // after_automatic alone cannot do.
      spacing.after_automatic_stated = attr(child, "afterAutospacing").has_value();
      if (is_on(attr(child, "beforeAutospacing"))) {
        // Must come after the plain values are read: before 100 beside an automatic flag ends up
        // as 280. drop_leading_automatic_space may later set it to 0.
        spacing.before = kAutoSpacingTwips;
        spacing.before_automatic = true;
      }
      if (is_on(attr(child, "afterAutospacing"))) {
        spacing.after = kAutoSpacingTwips;
        spacing.after_automatic = true;
      }
      out.spacing = spacing;
    } else if (name == "tabs" && child.is(EventKind::Start)) {
      std::vector<DocxTab> tabs;
      Status status = children(walker, [&](const Event& tab) -> Status {
        // A tab whose val is "clear" is kept like the others, because it cancels an inherited stop
        // and the code that merges styles has to see it.
        if (tab.local_name() == "tab") tabs.push_back({attr_twips(tab, "pos"), attr(tab, "val"), attr(tab, "leader")});
        return skip(walker, tab);
      });
      out.tabs = std::move(tabs);
      return status;
    } else if (name == "pBdr" && child.is(EventKind::Start)) {
      DocxParagraphBorders borders;
      Status status = children(walker, [&](const Event& side) -> Status {
        const std::string_view which = side.local_name();
        if (which == "top") borders.top = read_border(side);
        if (which == "bottom") borders.bottom = read_border(side);
        // left and start fill the same field, as do right and end; if a file has both, the later
        // one counts.
        if (which == "left" || which == "start") borders.left = read_border(side);
        if (which == "right" || which == "end") borders.right = read_border(side);
        if (which == "between") borders.between = read_border(side);
        return skip(walker, side);
      });
      out.borders = borders;
      return status;
    } else if (name == "numPr" && child.is(EventKind::Start)) {
      DocxNumberingReference numbering;
      Status status = children(walker, [&](const Event& item) -> Status {
        if (item.local_name() == "ilvl") numbering.level = attr_int<std::uint32_t>(item, "val");
        // A numId of 0 is kept as a stated value: in WordprocessingML it takes inherited numbering
        // away, which an absent numId does not.
        if (item.local_name() == "numId") numbering.num_id = attr_int<std::uint64_t>(item, "val");
        return skip(walker, item);
      });
      extras.numbering = numbering;
      return status;
    } else if (name == "framePr") {
      // All of a frame's settings are attributes, so this branch runs on to the common skip.
      DocxFrameProperties frame;
      frame.width = attr_twips(child, "w");
      frame.height = attr_twips(child, "h");
      frame.h_anchor = attr(child, "hAnchor");
      frame.v_anchor = attr(child, "vAnchor");
      frame.x = attr_twips(child, "x");
      frame.y = attr_twips(child, "y");
      frame.x_align = attr(child, "xAlign");
      frame.y_align = attr(child, "yAlign");
      frame.wrap = attr(child, "wrap");
      frame.h_rule = attr(child, "hRule");
      frame.h_space = attr_twips(child, "hSpace");
      frame.v_space = attr_twips(child, "vSpace");
      frame.drop_cap = attr(child, "dropCap");
      frame.lines = attr_int<std::uint32_t>(child, "lines");
      extras.frame = frame;
    } else if (name == "rPr") {
      // No test for Start is needed: read_run_properties returns at once for an Empty event, and
      // the mark then has a stated but empty set of properties.
      DocxRunProperties mark;
      Status status = read_run_properties(walker, child, mark);
      extras.mark_run_properties = std::move(mark);
      return status;
    } else if (name == "sectPr") {
      DocxSectionProperties section;
      Status status = read_section_properties(walker, child, section);
      extras.section = std::move(section);
      return status;
    }
    return skip(walker, child);
  });
}

// Appends to `out`, since one string may arrive as several Text and CData events. Nested elements
// are skipped together with their text.
Status read_text(Walker& walker, const Event& start, std::string& out) {
  if (!start.is(EventKind::Start)) return {};
  return children(
      walker, [&](const Event& child) { return skip(walker, child); },
      [&](const Event& event) {
        if (!event.is(EventKind::Text) && !event.is(EventKind::CData)) return;
        if (const auto text = event.text()) out += text->view();
      });
}

// Declared ahead because text boxes hold blocks, and blocks lead through paragraphs and runs back
// to drawings.
Status read_block_children(Walker& walker, const Event& start, std::vector<DocxBodyElement>& out,
                           std::optional<DocxSectionProperties>* section);

// The drawing's own picture only: pictures of its text boxes and groups are not it. The
// text of a stand-alone shape's text box is read as body content; group text boxes come
// from the drawing scan.
Status read_drawing_tree(Walker& walker, const Event& tag, DocxDrawing& drawing, std::string_view parent,
                         bool in_picture) {
  const std::string_view name = tag.local_name();
  if (name == "txbxContent") {
    // The kind becomes TextBox only once a txbx is met right under a stand-alone wsp, so inside a
    // group, where the kind stays Group, this content is skipped whole. The last test keeps a
    // second text box from being added to the first.
    if (parent != "txbx" || drawing.kind != DocxDrawingKind::TextBox || !drawing.text_box.empty()) {
      return skip(walker, tag);
    }
    return read_block_children(walker, tag, drawing.text_box, nullptr);
  }
  if ((name == "anchor" || name == "inline") && parent == "drawing") {
    // The drawing element itself is entered with an empty parent, so only its direct children see
    // "drawing" here.
    drawing.floating = name == "anchor";
    const auto in_cell = attr(tag, "layoutInCell");
    drawing.layout_in_cell = in_cell == "1" || in_cell == "true" || in_cell == "on";
  } else if (name == "extent" && (parent == "anchor" || parent == "inline")) {
    // Extents are in EMU, 914400 to the inch. A missing, negative or unreadable value becomes 0.
    drawing.extent_cx = attr_int<std::uint32_t>(tag, "cx").value_or(0);
    drawing.extent_cy = attr_int<std::uint32_t>(tag, "cy").value_or(0);
    drawing.height = drawing.extent_cy;
  } else if (name == "posOffset" && (parent == "positionH" || parent == "positionV")) {
    std::string text;
    Status status = read_text(walker, tag, text);
    const auto offset = qv::base::parse_i32(text);
    // Both branches of alternate content inside a drawing are walked, so a posOffset may follow a
    // percentage that has already put the drawing at the edge. It must not overwrite that offset
    // of 0.
    if (!(parent == "positionH" ? drawing.edge_x : drawing.edge_y)) {
      (parent == "positionH" ? drawing.offset_x : drawing.offset_y) = offset;
    }
    return status;
  } else if ((name == "pctPosHOffset" && parent == "positionH") || (name == "pctPosVOffset" && parent == "positionV")) {
    std::string text;
    Status status = read_text(walker, tag, text);
    // Only a percentage of 0 is taken, since it is the edge itself and needs no page size. Other
    // percentages leave the offset to a posOffset.
    if (qv::base::parse_i32(text) == 0) {
      (parent == "positionH" ? drawing.offset_x : drawing.offset_y) = 0;
      (parent == "positionH" ? drawing.edge_x : drawing.edge_y) = true;
    }
    return status;
  } else if ((name == "sizeRelH" || name == "sizeRelV") && parent == "anchor") {
    (name == "sizeRelH" ? drawing.relative_width : drawing.relative_height) =
        DocxRelativeSize{attr(tag, "relativeFrom").value_or("paragraph"), 0};
  } else if ((name == "pctWidth" && parent == "sizeRelH" && drawing.relative_width) ||
             (name == "pctHeight" && parent == "sizeRelV" && drawing.relative_height)) {
    std::string text;
    // The percentage goes into the record that sizeRelH or sizeRelV made just before, which the
    // condition checks for. The number stays in thousandths of a percent, so 50000 is half, and
    // unreadable text gives 0.
    Status status = read_text(walker, tag, text);
    (name == "pctWidth" ? drawing.relative_width : drawing.relative_height)->percent =
        qv::base::parse_i32(text).value_or(0);
    return status;
  } else if (name == "pic" && parent == "graphicData" && !drawing.holds_picture) {
    drawing.holds_picture = true;
    drawing.kind = DocxDrawingKind::Picture;
    // A by-value parameter, so the flag holds for the subtree of this pic and is gone for its
    // siblings. The branches for blip, svgBlip and xfrm rely on that.
    in_picture = true;
  } else if (parent == "graphicData" && drawing.kind == DocxDrawingKind::Other &&
             (name == "wsp" || name == "wgp" || name == "wpc")) {
    // The test for Other lets the first graphic fix the kind. Shapes inside a group have another
    // parent than graphicData and so do not change it.
    drawing.kind = name == "wsp" ? DocxDrawingKind::Shape : name == "wgp" ? DocxDrawingKind::Group
                                                                          : DocxDrawingKind::Canvas;
  } else if (name == "chart" && parent == "graphicData" && drawing.kind == DocxDrawingKind::Other) {
    drawing.kind = DocxDrawingKind::Chart;
  } else if (name == "txbx" && parent == "wsp" && drawing.kind == DocxDrawingKind::Shape) {
    // Takes a shape one step further, and must happen before the txbxContent below it is reached,
    // as that is read only for the kind TextBox.
    drawing.kind = DocxDrawingKind::TextBox;
  } else if (name == "blip" && in_picture && parent == "blipFill") {
    // blip is met before the svgBlip nested in it, so the raster image is used whenever it has an
    // embed id.
    if (!drawing.image_id) drawing.image_id = attr(tag, "embed");
  } else if (name == "svgBlip" && in_picture && !drawing.image_id) {
    // Word draws the SVG itself; a writer may leave out the raster copy beside it.
    drawing.image_id = attr(tag, "embed");
  } else if (name == "xfrm" && in_picture && parent == "spPr") {
    if (const auto rot = attr_int<std::int64_t>(tag, "rot")) {
      // Angles come in 60000ths of a degree and may be negative. For -5400000 the division gives
      // -90, and (-90 + 360) % 360 is 270, so the result lies in 0 to 359. Parts of a degree are
      // cut off.
      drawing.rotation = static_cast<std::uint16_t>(((*rot / 60000) % 360 + 360) % 360);
    }
  }
  if (!tag.is(EventKind::Start)) return {};
  // Passes this element's name down as the parent; the tests above look one level up and no
  // further.
  return children(walker, [&](const Event& child) { return read_drawing_tree(walker, child, drawing, name, in_picture); });
}

bool is_vml_shape_element(std::string_view name) {
  return name == "shape" || name == "rect" || name == "roundrect" || name == "oval";
}

// The first shape of a w:pict with its style and picture, and the text box of each
// counted shape; a shape nested in one gives its text to the outer one.
Status read_vml_tree(Walker& walker, const Event& tag, DocxVmlShape& shape, bool& found, bool in_shape) {
  const std::string_view name = tag.local_name();
  if (name == "txbxContent") {
    // The content goes to the newest box, and only while that box is empty, so later text boxes in
    // the same shape are skipped. Text outside a shape has no box to go to.
    if (!in_shape || shape.text_boxes.empty() || !shape.text_boxes.back().content.empty()) return skip(walker, tag);
    return read_block_children(walker, tag, shape.text_boxes.back().content, nullptr);
  }
  // An empty rectangle (a horizontal rule) holds no text box, and the VML scan does not count it.
  if (is_vml_shape_element(name) && !in_shape && (name == "shape" || tag.is(EventKind::Start))) {
    // The count and the list grow together, so the second counted shape owns text_boxes[1]. At the
    // uint32 limit both stop growing, so the count does not wrap to 0.
    if (shape.shape_count < UINT32_MAX) {
      ++shape.shape_count;
      DocxVmlTextBox& box = shape.text_boxes.emplace_back();
      box.kind = std::string(name);
      box.arc_size = attr(tag, "arcsize");
      box.stroked = attr(tag, "stroked");
      box.stroke_color = attr(tag, "strokecolor");
      box.stroke_weight = attr(tag, "strokeweight");
    }
    // Holds for this subtree only: shapes nested below are not counted, while shapes beside this
    // one are.
    in_shape = true;
  } else if (name == "stroke" && in_shape && !shape.text_boxes.empty()) {
    // A stroke child overrides the shape's own attributes one by one. What it does not state keeps
    // the value from the shape element.
    DocxVmlTextBox& box = shape.text_boxes.back();
    if (const auto on = attr(tag, "on")) box.stroked = on;
    if (const auto color = attr(tag, "color")) box.stroke_color = color;
    if (const auto weight = attr(tag, "weight")) box.stroke_weight = weight;
  }
  if (name == "textbox" && in_shape && !shape.text_boxes.empty() && !shape.text_boxes.back().inset) shape.text_boxes.back().inset = attr(tag, "inset");
  if (!found && (name == "shape" || name == "rect" || name == "roundrect" || name == "oval")) {
    // The test above has no condition on Start, so an empty rectangle that was not counted still
    // gives its style and fill here. `found` is shared by the whole tree, so later shapes do not
    // replace the first.
    found = true;
    shape.style = attr(tag, "style");
    const std::optional<std::string> filled = attr(tag, "filled");
    // With filled set to off the colour is left unset, even if fillcolor is stated.
    if (!filled || (*filled != "f" && *filled != "false")) shape.fill_color = attr(tag, "fillcolor");
  } else if (name == "imagedata" && found && !shape.image_id) {
    shape.image_id = attr(tag, "id");
  } else if (name == "textpath" && in_shape && shape.text_boxes.size() == 1 && !shape.text_path) {
    // Text path and fill opacity belong to the first counted shape; once a second box exists, the
    // size test keeps later ones out.
    shape.text_path = attr(tag, "string");
    shape.text_path_style = attr(tag, "style");
  } else if (name == "fill" && in_shape && shape.text_boxes.size() == 1 && !shape.fill_opacity) {
    shape.fill_opacity = attr(tag, "opacity");
  }
  if (!tag.is(EventKind::Start)) return {};
  return children(walker, [&](const Event& child) { return read_vml_tree(walker, child, shape, found, in_shape); });
}

// The first choice of alternate content is what Word shows; the fallback repeats it for
// older readers.
Status read_alternate_content(Walker& walker, const Event& tag, DocxRun& run, bool& chosen) {
  const std::string_view name = tag.local_name();
  if (name == "Fallback" || (name == "Choice" && chosen)) return skip(walker, tag);
  // Set before the choice is read and passed by reference, so each later Choice of this element is
  // skipped.
  if (name == "Choice") chosen = true;
  // Drawings are the only thing a choice adds to the run. Other elements are merely walked through
  // in search of them.
  if (name == "drawing") {
    DocxDrawing drawing;
    Status status = read_drawing_tree(walker, tag, drawing, "", false);
    run.children.emplace_back(std::move(drawing));
    return status;
  }
  if (!tag.is(EventKind::Start)) return {};
  return children(walker, [&](const Event& child) { return read_alternate_content(walker, child, run, chosen); });
}

// Children keep the order of the file. An unknown element leaves a DocxOtherRunChild in its place,
// while rPr fills run.properties and adds no child.
Status read_run(Walker& walker, const Event& start, DocxRun& run) {
  if (!start.is(EventKind::Start)) return {};
  return children(walker, [&](const Event& child) -> Status {
    const std::string_view name = child.local_name();
    if (name == "rPr") {
      DocxRunProperties properties;
      Status status = read_run_properties(walker, child, properties);
      run.properties = std::move(properties);
      return status;
    }
    if (name == "t") {
      DocxText text;
      Status status = read_text(walker, child, text.text);
      run.children.emplace_back(std::move(text));
      return status;
    }
    if (name == "instrText") {
      // Field codes get a type of their own, so that they are not taken for visible text.
      DocxInstrText instruction;
      Status status = read_text(walker, child, instruction.text);
      run.children.emplace_back(std::move(instruction));
      return status;
    }
    if (name == "drawing") {
      DocxDrawing drawing;
      Status status = read_drawing_tree(walker, child, drawing, "", false);
      run.children.emplace_back(std::move(drawing));
      return status;
    }
    if (name == "AlternateContent") {
      // Starts afresh for each AlternateContent, since each has a choice of its own.
      bool chosen = false;
      return read_alternate_content(walker, child, run, chosen);
    }
    if (name == "pict" || name == "object") {
      DocxVmlShape shape;
      bool found = false;
      // The last argument says that no shape has been entered yet; read_vml_tree turns it on below
      // the first one it counts.
      Status status = read_vml_tree(walker, child, shape, found, false);
      // An embedded object shows its preview picture; it holds no text box, and the VML
      // scan, which reads text boxes, passes over it.
      if (name == "object") {
        shape.shape_count = 0;
        shape.text_boxes.clear();
      }
      run.children.emplace_back(std::move(shape));
      return status;
    }
    if (name == "footnoteReference" || name == "endnoteReference") {
      const auto id = attr_int<std::uint64_t>(child, "id");
      // A note whose id cannot be read leaves a placeholder, so the run still shows that something
      // stood there.
      if (id) run.children.emplace_back(DocxNoteReference{name == "endnoteReference", *id});
      else run.children.emplace_back(DocxOtherRunChild{});
      return skip(walker, child);
    }
    if (name == "fldChar") {
      // Begin, separate and end marks are only recorded in order, not paired. A mark without a
      // type is kept with an empty string.
      run.children.emplace_back(DocxFieldChar{attr(child, "fldCharType").value_or("")});
    } else if (name == "tab") {
      run.children.emplace_back(DocxTabChar{});
    } else if (name == "br") {
      run.children.emplace_back(DocxBreak{attr(child, "type"), attr(child, "clear")});
    } else if (name == "cr") {
      run.children.emplace_back(DocxCarriageReturn{});
    } else if (name == "sym") {
      // The font and the character code only mean something together, so they are turned into
      // ordinary text here and the font of the symbol is not kept beside it.
      run.children.emplace_back(DocxText{symbol_character_text(attr(child, "font"), attr(child, "char"))});
    } else {
      run.children.emplace_back(DocxOtherRunChild{});
    }
    // Reached only by children read through their attributes or not at all; the branches that ran
    // a nested reader have returned.
    return skip(walker, child);
  });
}

// Inserted, moved-in, custom-markup, smart-tag, simple-field and direction wrappers hold
// runs that show; deleted and moved-out ones do not.
bool is_run_container(std::string_view name) {
  // del and moveFrom are missing on purpose of the rule above: read_paragraph_child then treats
  // them as unknown and skips their runs.
  return name == "ins" || name == "moveTo" || name == "smartTag" || name == "customXml" || name == "fldSimple" ||
         name == "dir" || name == "bdo";
}

// Declared ahead because read_paragraph_child and this function call each other through nested
// wrappers.
Status read_paragraph_children(Walker& walker, const Event& start, std::vector<DocxParagraphChild>& out,
                               const std::optional<std::string>& hyperlink_id);

// One child of a paragraph, or of a wrapper inside it (`in_wrapper`): runs, and the
// wrappers whose runs join the paragraph's children in order.
Status read_paragraph_child(Walker& walker, const Event& child, std::vector<DocxParagraphChild>& out,
                            const std::optional<std::string>& hyperlink_id, bool in_wrapper) {
  const std::string_view name = child.local_name();
  if (name == "r") {
    DocxRun run;
    // The child list is flat, so the id on each run is the only trace left of the hyperlink around
    // it.
    run.hyperlink_id = hyperlink_id;
    Status status = read_run(walker, child, run);
    out.emplace_back(std::move(run));
    return status;
  }
  // The link's own id replaces an outer one. A link without an id, such as one to a bookmark in
  // the same document, gives its runs none.
  if (name == "hyperlink") return read_paragraph_children(walker, child, out, attr(child, "id"));
  if (name == "oMath" || name == "oMathPara") {
    // An Empty element has no subtree, so copying from the reader would take what follows it.
    if (!child.is(EventKind::Start)) return {};
    std::string fragment;
    // The equation leaves the event loop here: its subtree is copied out as XML and converted in
    // one piece. The copy has to read through the end tag, because the code returns without a
    // skip.
    math::serialize_element_xml(fragment, walker.reader(), name);
    std::string typst_math = math::convert_omml_fragment(fragment);
    // An equation that converts to nothing adds no child. The flag tells an oMathPara, set on a
    // line of its own, from an oMath within the text.
    if (!typst_math.empty()) out.emplace_back(DocxMath{std::move(typst_math), name == "oMathPara"});
    return {};
  }
  if (is_run_container(name) || (in_wrapper && name == "sdtContent")) {
    return read_paragraph_children(walker, child, out, hyperlink_id);
  }
  if (name == "sdt" && child.is(EventKind::Start)) {
    // Only sdtContent holds runs; the settings beside it are skipped and leave no placeholder.
    return children(walker, [&](const Event& part) -> Status {
      if (part.local_name() == "sdtContent") return read_paragraph_children(walker, part, out, hyperlink_id);
      return skip(walker, part);
    });
  }
  if (name == "bookmarkStart") {
    out.emplace_back(DocxBookmarkStart{});
  } else if (name == "bookmarkEnd") {
    out.emplace_back(DocxBookmarkEnd{});
  } else if (name == "commentRangeStart") {
    out.emplace_back(DocxCommentRangeStart{});
  } else if (name == "commentRangeEnd") {
    out.emplace_back(DocxCommentRangeEnd{});
  } else if (!in_wrapper || name != "pPr") {
    // Deleted and moved-out runs end up here too, with one placeholder for the whole wrapper. A
    // pPr met inside a wrapper leaves nothing, since it is not content.
    out.emplace_back(DocxOtherParagraphChild{});
  }
  return skip(walker, child);
}

// Runs of a hyperlink, a smart tag or an inline content control join the paragraph's
// children in order.
Status read_paragraph_children(Walker& walker, const Event& start, std::vector<DocxParagraphChild>& out,
                               const std::optional<std::string>& hyperlink_id) {
  if (!start.is(EventKind::Start)) return {};
  return children(walker, [&](const Event& child) -> Status {
    return read_paragraph_child(walker, child, out, hyperlink_id, true);
  });
}

Status read_paragraph(Walker& walker, const Event& start, DocxParagraph& paragraph) {
  if (!start.is(EventKind::Start)) return {};
  // pPr is read first when it comes first, as Word writes it; its position is not checked.
  std::vector<DocxParagraphChild>& out = paragraph.children;
  return children(walker, [&](const Event& child) -> Status {
    if (child.local_name() == "pPr") {
      // Starts empty for each pPr, so a repeated one resets style, numbering, frame, mark and
      // section, while paragraph.properties is only written over where the new one states
      // something.
      ParagraphExtras extras;
      Status status = read_paragraph_properties(walker, child, paragraph.properties, extras);
      paragraph.style_id = std::move(extras.style_id);
      paragraph.numbering = extras.numbering;
      paragraph.frame = extras.frame;
      paragraph.mark_run_properties = std::move(extras.mark_run_properties);
      paragraph.section = std::move(extras.section);
      return status;
    }
    // Runs directly in a paragraph belong to no hyperlink and to no wrapper.
    return read_paragraph_child(walker, child, out, std::nullopt, false);
  });
}

Status read_block_children(Walker& walker, const Event& start, std::vector<DocxBodyElement>& out,
                           std::optional<DocxSectionProperties>* section);


// Declared ahead because a cell holds blocks and a table is itself a block.
Status read_block(Walker& walker, const Event& child, std::vector<DocxBodyElement>& out,
                  std::optional<DocxSectionProperties>* section);

DocxTableWidth read_table_width(const Event& tag) {
  // The number means nothing without its type: 5000 is 250 points as dxa but the full width as
  // pct, which counts fiftieths of a percent. Both are therefore kept.
  const auto text = attr(tag, "w");
  return DocxTableWidth{.w = text ? parse_ooxml_width(*text) : std::nullopt, .type = attr(tag, "type")};
}

// Serves the default margins of a table and the margins of a single cell. Sides that are not named
// stay unset.
Status read_table_margins(Walker& walker, const Event& start, DocxTableMargins& out) {
  if (!start.is(EventKind::Start)) return {};
  return children(walker, [&](const Event& side) -> Status {
    const std::string_view which = side.local_name();
    if (which == "top") out.top = read_table_width(side);
    if (which == "bottom") out.bottom = read_table_width(side);
    if (which == "left" || which == "start") out.left = read_table_width(side);
    if (which == "right" || which == "end") out.right = read_table_width(side);
    return skip(walker, side);
  });
}

// Serves tables and cells alike. insideH and insideV are the lines between rows and between
// columns.
Status read_table_borders(Walker& walker, const Event& start, DocxTableBorders& out) {
  if (!start.is(EventKind::Start)) return {};
  return children(walker, [&](const Event& side) -> Status {
    const std::string_view which = side.local_name();
    if (which == "top") out.top = read_border(side);
    if (which == "bottom") out.bottom = read_border(side);
    if (which == "left" || which == "start") out.left = read_border(side);
    if (which == "right" || which == "end") out.right = read_border(side);
    if (which == "insideH") out.inside_h = read_border(side);
    if (which == "insideV") out.inside_v = read_border(side);
    return skip(walker, side);
  });
}

Status read_cell_properties(Walker& walker, const Event& start, DocxTableCell& cell) {
  if (!start.is(EventKind::Start)) return {};
  return children(walker, [&](const Event& property) -> Status {
    const std::string_view name = property.local_name();
    if (name == "gridSpan") {
      // Stored as written, signed and without a limit; whoever uses it as a count has to bound it
      // first.
      cell.grid_span = attr_int<std::int64_t>(property, "val");
    } else if (name == "vMerge") {
      // A vMerge without val continues the cell above; "restart" begins a new merged cell.
      cell.vertical_merge = attr(property, "val").value_or("continue");
    } else if (name == "tcW") {
      cell.width = read_table_width(property);
    } else if (name == "shd") {
      // Set even when shd has no fill, so that a stated shading can be told from none.
      cell.shading_stated = true;
      cell.shading_fill = attr(property, "fill");
    } else if (name == "vAlign") {
      cell.vertical_align = attr(property, "val");
    } else if (name == "tcMar") {
      // emplace comes first, so an empty tcMar still counts as stated. The nested reader consumes
      // the element, hence the return past the skip.
      return read_table_margins(walker, property, cell.margins.emplace());
    } else if (name == "tcBorders") {
      return read_table_borders(walker, property, cell.borders.emplace());
    }
    return skip(walker, property);
  });
}

Status read_row_properties(Walker& walker, const Event& start, DocxTableRow& row) {
  if (!start.is(EventKind::Start)) return {};
  return children(walker, [&](const Event& property) -> Status {
    const std::string_view name = property.local_name();
    if (name == "trHeight") {
      row.height = attr_twips(property, "val");
      // Kept beside the height because it decides whether the number is exact or a minimum.
      row.height_rule = attr(property, "hRule");
    } else if (name == "cantSplit") {
      row.cant_split = on_off(property);
    } else if (name == "tblHeader") {
      row.header = on_off(property);
    }
    return skip(walker, property);
  });
}

Status read_table_properties(Walker& walker, const Event& start, DocxTable& table) {
  if (!start.is(EventKind::Start)) return {};
  return children(walker, [&](const Event& property) -> Status {
    const std::string_view name = property.local_name();
    if (name == "tblStyle") {
      table.style_id = attr(property, "val");
    } else if (name == "jc") {
      table.justification = attr(property, "val");
    } else if (name == "tblW") {
      table.width = read_table_width(property);
    } else if (name == "bidiVisual") {
      table.bidi_visual = on_off(property);
    } else if (name == "tblInd") {
      const auto type = attr(property, "type");
      // Only twips are taken, and a missing type counts as dxa. Under pct or auto the number has
      // another meaning, so the indent stays unset.
      if (!type || *type == "dxa") table.indent = attr_twips(property, "w");
    } else if (name == "tblpPr") {
      // The record exists as soon as tblpPr does, even without attributes, since the element
      // itself is what makes a table float.
      table.position = DocxTablePosition{.horizontal_anchor = attr(property, "horzAnchor"),
                                         .vertical_anchor = attr(property, "vertAnchor"),
                                         .x_alignment = attr(property, "tblpXSpec"),
                                         .y_alignment = attr(property, "tblpYSpec"),
                                         .x = attr_twips(property, "tblpX"),
                                         .y = attr_twips(property, "tblpY"),
                                         .left_from_text = attr_twips(property, "leftFromText"),
                                         .right_from_text = attr_twips(property, "rightFromText"),
                                         .top_from_text = attr_twips(property, "topFromText"),
                                         .bottom_from_text = attr_twips(property, "bottomFromText")};
    } else if (name == "tblCellSpacing") {
      const auto type = attr(property, "type");
      // Same rule as for tblInd: a number that is not in twips is left out.
      if (!type || *type == "dxa") table.cell_spacing = attr_twips(property, "w");
    } else if (name == "tblCellMar") {
      return read_table_margins(walker, property, table.margins.emplace());
    } else if (name == "tblBorders") {
      return read_table_borders(walker, property, table.borders.emplace());
    }
    return skip(walker, property);
  });
}

// Word wraps whole rows and whole cells in content controls (and custom XML) as it does
// paragraphs: what they hold is read as the rows and cells themselves.
constexpr std::uint32_t kMaxWrapperDepth = 64;

bool is_content_wrapper(std::string_view name) { return name == "sdt" || name == "customXml"; }

// `each` for every child of a wrapper's content, where rows or cells stand in it.
template <class Each>
Status wrapped_children(Walker& walker, const Event& wrapper, Each&& each) {
  if (!wrapper.is(EventKind::Start)) return {};
  // In an sdt the rows or cells stand one level deeper, inside sdtContent, so a second loop runs
  // for them. A customXml holds them directly, next to its customXmlPr.
  return children(walker, [&](const Event& part) -> Status {
    if (wrapper.local_name() == "sdt" && part.local_name() != "sdtContent") return skip(walker, part);
    if (wrapper.local_name() == "sdt") {
      if (!part.is(EventKind::Start)) return {};
      return children(walker, [&](const Event& item) { return each(item); });
    }
    if (part.local_name() == "customXmlPr") return skip(walker, part);
    return each(part);
  });
}

Status read_cell(Walker& walker, const Event& start, DocxTableCell& cell) {
  if (!start.is(EventKind::Start)) return {};
  Status status = children(walker, [&](const Event& item) -> Status {
    if (item.local_name() == "tcPr") return read_cell_properties(walker, item, cell);
    // A cell has no section, so the null pointer makes read_block treat a stray sectPr as an
    // unknown element.
    return read_block(walker, item, cell.content, nullptr);
  });
  // Has to wait until the content is read, because the first paragraph may come after bookmarks.
  drop_leading_automatic_space(cell.content);
  return status;
}

Status read_row_cells(Walker& walker, const Event& item, DocxTableRow& row, std::uint32_t depth) {
  const std::string_view name = item.local_name();
  if (name == "trPr") return read_row_properties(walker, item, row);
  // The cell is added first and filled in place. The reference stays valid while it is filled,
  // since a table nested in the cell adds cells to its own rows, not to this one.
  if (name == "tc") return read_cell(walker, item, row.cells.emplace_back());
  // A wrapper nested deeper than the limit is skipped with the cells in it, which is not a fault.
  if (!is_content_wrapper(name) || depth >= kMaxWrapperDepth) return skip(walker, item);
  // `depth` counts wrappers only, and starts again at 0 for each row.
  return wrapped_children(walker, item, [&](const Event& inner) { return read_row_cells(walker, inner, row, depth + 1); });
}

Status read_table_rows(Walker& walker, const Event& part, DocxTable& table, std::uint32_t depth) {
  const std::string_view name = part.local_name();
  if (name == "tr") {
    // A self-closed tr still counts as a row, one without cells.
    DocxTableRow& row = table.rows.emplace_back();
    if (!part.is(EventKind::Start)) return {};
    return children(walker, [&](const Event& item) { return read_row_cells(walker, item, row, 0); });
  }
  if (!is_content_wrapper(name) || depth >= kMaxWrapperDepth) return skip(walker, part);
  // Rows found inside a wrapper are appended to the same table, so wrapped and plain rows keep
  // their order.
  return wrapped_children(walker, part, [&](const Event& inner) { return read_table_rows(walker, inner, table, depth + 1); });
}

Status read_table(Walker& walker, const Event& start, DocxTable& table) {
  if (!start.is(EventKind::Start)) return {};
  return children(walker, [&](const Event& part) -> Status {
    const std::string_view name = part.local_name();
    if (name == "tblPr") return read_table_properties(walker, part, table);
    if (name == "tblGrid" && part.is(EventKind::Start)) {
      return children(walker, [&](const Event& column) -> Status {
        if (column.local_name() == "gridCol") {
          const auto width = attr_twips(column, "w");
          // A column without a positive width still takes its place as 0, so the columns after it
          // keep their index: 2000, none, 3000 becomes 2000, 0, 3000.
          table.grid.push_back(width && *width > 0 ? *width : 0.0);
        }
        return skip(walker, column);
      });
    }
    // Rows, wrappers around rows and unknown elements all go this way; read_table_rows skips what
    // it does not know.
    return read_table_rows(walker, part, table, 0);
  });
}

Status read_block(Walker& walker, const Event& child, std::vector<DocxBodyElement>& out,
                  std::optional<DocxSectionProperties>* section) {
  const std::string_view name = child.local_name();
  DocxBodyElement element;
  Status status;
  if (name == "p") {
    element.kind = DocxBodyKind::Paragraph;
    status = read_paragraph(walker, child, element.paragraph);
  } else if (name == "tbl") {
    element.kind = DocxBodyKind::Table;
    // The table must exist before read_table fills it; an empty tbl thus gives an empty table, not
    // a missing one.
    element.table.emplace();
    status = read_table(walker, child, **element.table);
  } else if (name == "sdt") {
    element.kind = DocxBodyKind::StructuredDocumentTag;
    if (child.is(EventKind::Start)) {
      status = children(walker, [&](const Event& part) -> Status {
        // The content stays nested in element.content and is not merged into `out`. It gets no
        // section pointer, so a sectPr inside a control is not taken for that of the body.
        if (part.local_name() == "sdtContent") return read_block_children(walker, part, element.content, nullptr);
        return skip(walker, part);
      });
    }
  } else if (name == "sectPr" && section) {
    // Reached only where a section pointer was passed, which the body alone does. The element
    // still leaves an entry of kind Other, and a later sectPr replaces an earlier one.
    element.kind = DocxBodyKind::Other;
    DocxSectionProperties properties;
    status = read_section_properties(walker, child, properties);
    *section = std::move(properties);
  } else {
    if (name == "bookmarkStart") element.kind = DocxBodyKind::BookmarkStart;
    else if (name == "bookmarkEnd") element.kind = DocxBodyKind::BookmarkEnd;
    else if (name == "commentRangeStart") element.kind = DocxBodyKind::CommentRangeStart;
    else if (name == "commentRangeEnd") element.kind = DocxBodyKind::CommentRangeEnd;
    else if (name == "tcPr" || name == "trPr" || name == "tblPr" || name == "tblGrid") return skip(walker, child);
    status = skip(walker, child);
  }
  // Adds one entry for each child, of unknown kinds too. The four table property elements that
  // return above are the exception, as they are not content.
  out.push_back(std::move(element));
  return status;
}

Status read_block_children(Walker& walker, const Event& start, std::vector<DocxBodyElement>& out,
                           std::optional<DocxSectionProperties>* section) {
  if (!start.is(EventKind::Start)) return {};
  // Passes `section` on to direct children; the readers of nested content pass null instead.
  return children(walker, [&](const Event& child) { return read_block(walker, child, out, section); });
}

// Calls `each` for the children of the root element, whatever it is called.
template <class Each>
Status root_children(Walker& walker, Each&& each) {
  // Passes over the XML declaration, comments and white space before the root. End of input or an
  // empty root is a success without children, so a caller that needs content must check for it, as
  // read_docx_document does through has_body.
  while (true) {
    auto event = walker.next();
    if (!event) return std::move(event).take_error();
    if (event->is(EventKind::Eof)) return {};
    if (event->is(EventKind::Empty)) return {};
    // Reading ends with the root's own End; what follows it is not looked at.
    if (event->is(EventKind::Start)) return children(walker, std::forward<Each>(each));
  }
}

Status read_level(Walker& walker, const Event& start, DocxLevel& level) {
  // Read before the test for Start, so that a self-closed lvl gets its index too. A missing ilvl
  // means level 0.
  level.index = attr_int<std::uint32_t>(start, "ilvl").value_or(0);
  if (!start.is(EventKind::Start)) return {};
  return children(walker, [&](const Event& child) -> Status {
    const std::string_view name = child.local_name();
    if (name == "start") {
      level.start = attr_int<std::uint32_t>(child, "val").value_or(0);
    } else if (name == "numFmt") {
      level.format = attr(child, "val");
    } else if (name == "lvlText") {
      level.text = attr(child, "val");
    } else if (name == "lvlRestart") {
      // Kept optional because 0 has a meaning of its own: the level never restarts, while an
      // absent element leaves the usual restart.
      level.restart = attr_int<std::uint32_t>(child, "val");
    } else if (name == "suff") {
      level.suffix = attr(child, "val");
    } else if (name == "lvlJc") {
      level.justification = attr(child, "val");
    } else if (name == "isLgl") {
      const auto value = attr(child, "val");
      // An unknown word is off here, where on_off would take it as on.
      level.is_lgl = !value || value == "1" || value == "on" || value == "true";
    } else if (name == "pPr") {
      DocxParagraphProperties properties;
      // Needed to call the shared reader, then dropped: a level keeps only the paragraph
      // properties.
      ParagraphExtras extras;
      Status status = read_paragraph_properties(walker, child, properties, extras);
      level.paragraph_properties = std::move(properties);
      return status;
    } else if (name == "rPr") {
      DocxRunProperties properties;
      Status status = read_run_properties(walker, child, properties);
      level.run_properties = std::move(properties);
      return status;
    }
    return skip(walker, child);
  });
}

bool type_ends_with(const std::optional<std::string>& type, std::string_view suffix) {
  // Only the tail is compared, because transitional and strict packages use different prefixes for
  // the same relationship type.
  return type && std::string_view(*type).ends_with(suffix);
}

}  // namespace

// Replaces a font name with the one declared for it, ignoring outer white space and ASCII case, so
// " My Face " is looked up as "my face". The keys of `faces` must therefore be trimmed and in
// lower case. A name that is not found comes back as it was written, spaces and capitals included.
std::optional<std::string> declared_face(std::optional<std::string> name, const DocxFaceNames* faces) {
  if (!name || faces == nullptr || faces->empty()) return name;
  std::string key(qv::base::trim_white_space(*name));
  // Bytes outside A to Z pass unchanged, so UTF-8 names stay intact and the result does not depend
  // on the locale.
  for (char& c : key) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const auto found = faces->find(key);
  return found == faces->end() ? std::move(name) : std::optional<std::string>(found->second);
}

Result<DocxBody> read_docx_body(std::string_view document_xml, const DocxFaceNames* faces) {
  DocxBody body;
  Walker walker(document_xml, faces);
  Status status = root_children(walker, [&](const Event& child) -> Status {
    // No return here: the next line sees that this is not the body and skips the element.
    if (child.local_name() == "background") body.background_color = attr(child, "color");
    if (child.local_name() != "body") return skip(walker, child);
    body.has_body = true;
    // The only call that passes a section pointer, since the sectPr directly in the body describes
    // the last section.
    return read_block_children(walker, child, body.children, &body.section);
  });
  if (!status) return std::move(status).take_error();
  // Runs on the finished list, because the first paragraph need not be the first element.
  drop_leading_automatic_space(body.children);
  return body;
}

// The root's children are themselves the blocks, so they go straight to read_block. Unlike the
// body, the list keeps its leading automatic space, and a fault returns the error without the
// blocks read so far.
Result<std::vector<DocxBodyElement>> read_docx_header_footer(std::string_view text, const DocxFaceNames* faces) {
  std::vector<DocxBodyElement> out;
  Walker walker(text, faces);
  Status status = root_children(walker, [&](const Event& child) { return read_block(walker, child, out, nullptr); });
  if (!status) return std::move(status).take_error();
  return out;
}

DocxStyles read_docx_styles(std::string_view styles_xml, const DocxFaceNames* faces) {
  DocxStyles styles;
  Walker walker(styles_xml, faces);
  // A fault keeps what was read before it: styles never fail the document.
  (void)root_children(walker, [&](const Event& child) -> Status {
    const std::string_view name = child.local_name();
    if (name == "docDefaults" && child.is(EventKind::Start)) {
      return children(walker, [&](const Event& group) -> Status {
        if (!group.is(EventKind::Start)) return {};
        return children(walker, [&](const Event& item) -> Status {
          // The group name is tested as well, so that an rPr counts only inside rPrDefault and a
          // pPr only inside pPrDefault.
          if (group.local_name() == "rPrDefault" && item.local_name() == "rPr") {
            // Reads straight into the result, so the values before a fault are kept.
            return read_run_properties(walker, item, styles.doc_defaults.run_properties);
          }
          if (group.local_name() == "pPrDefault" && item.local_name() == "pPr") {
            ParagraphExtras extras;
            // The defaults keep paragraph properties only; what lands in `extras` is dropped.
            return read_paragraph_properties(walker, item, styles.doc_defaults.paragraph_properties, extras);
          }
          return skip(walker, item);
        });
      });
    }
    if (name != "style") return skip(walker, child);
    DocxStyle style;
    style.id = attr(child, "styleId").value_or("");
    const auto type = attr(child, "type");
    // A missing or unknown type leaves style.type as DocxStyle initialises it.
    if (type == "character") style.type = DocxStyleType::Character;
    if (type == "table") style.type = DocxStyleType::Table;
    if (type == "numbering") style.type = DocxStyleType::Numbering;
    const auto is_default = attr(child, "default");
    style.is_default = is_default == "1" || is_default == "true" || is_default == "on";
    Status status;
    if (child.is(EventKind::Start)) {
      status = children(walker, [&](const Event& item) -> Status {
        const std::string_view part = item.local_name();
        // name and basedOn run on to the skip at the end, whereas pPr and rPr return because their
        // readers have consumed them.
        if (part == "name") style.name = attr(item, "val");
        if (part == "basedOn") style.based_on = attr(item, "val");
        if (part == "pPr") {
          DocxParagraphProperties properties;
          ParagraphExtras extras;
          Status inner = read_paragraph_properties(walker, item, properties, extras);
          // Moved before `inner` is returned, so that a fault inside pPr does not lose what was
          // read of it. The rPr branch keeps to the same order.
          style.paragraph_properties = std::move(properties);
          style.outline_level = extras.outline_level;
          style.frame = extras.frame;
          style.numbering = extras.numbering;
          return inner;
        }
        if (part == "rPr") {
          DocxRunProperties properties;
          Status inner = read_run_properties(walker, item, properties);
          style.run_properties = std::move(properties);
          return inner;
        }
        return skip(walker, item);
      });
    }
    // Added before the status is returned: a style cut short by a fault is kept with what it has,
    // and the fault then ends the reading.
    styles.styles.push_back(std::move(style));
    return status;
  });
  return styles;
}

// Follows the same rule as the styles: a fault ends the reading quietly and the entries so far are
// returned.
DocxNumbering read_docx_numbering(std::string_view numbering_xml, const DocxFaceNames* faces) {
  DocxNumbering numbering;
  Walker walker(numbering_xml, faces);
  (void)root_children(walker, [&](const Event& child) -> Status {
    const std::string_view name = child.local_name();
    if (name == "abstractNum") {
      // Added to the result first and filled through the reference, so a fault keeps the part that
      // was read. No other definition is added while the reference is in use.
      DocxAbstractNumbering& abstract = numbering.abstract_numberings.emplace_back();
      abstract.id = attr_int<std::uint64_t>(child, "abstractNumId").value_or(0);
      if (!child.is(EventKind::Start)) return {};
      return children(walker, [&](const Event& item) -> Status {
        if (item.local_name() == "styleLink") abstract.style_link = attr(item, "val");
        // numStyleLink points to a numbering style that holds the levels, while styleLink marks
        // the definition which that style stands for. A definition with numStyleLink may thus have
        // no levels of its own.
        if (item.local_name() == "numStyleLink") abstract.num_style_link = attr(item, "val");
        if (item.local_name() != "lvl") return skip(walker, item);
        // Levels are stored in file order, so a level is found by its index field and not by its
        // place in the list.
        return read_level(walker, item, abstract.levels.emplace_back());
      });
    }
    if (name == "num") {
      DocxNumberingInstance& instance = numbering.instances.emplace_back();
      instance.id = attr_int<std::uint64_t>(child, "numId").value_or(0);
      if (!child.is(EventKind::Start)) return {};
      return children(walker, [&](const Event& item) -> Status {
        if (item.local_name() == "abstractNumId") {
          // Ties the instance to its abstract definition by id. Nothing here checks that the
          // definition exists.
          instance.abstract_id = attr_int<std::uint64_t>(item, "val").value_or(0);
          return skip(walker, item);
        }
        if (item.local_name() != "lvlOverride") return skip(walker, item);
        // An override may state a new start, a whole new level or both; the optional fields tell
        // which. Its index comes from its own ilvl, apart from the one that a nested lvl carries.
        DocxLevelOverride& override_entry = instance.overrides.emplace_back();
        override_entry.index = attr_int<std::uint32_t>(item, "ilvl").value_or(0);
        if (!item.is(EventKind::Start)) return {};
        return children(walker, [&](const Event& part) -> Status {
          if (part.local_name() == "startOverride") {
            override_entry.start_override = attr_int<std::uint32_t>(part, "val");
            return skip(walker, part);
          }
          if (part.local_name() == "lvl") {
            DocxLevel level;
            Status status = read_level(walker, part, level);
            override_entry.level = std::move(level);
            return status;
          }
          return skip(walker, part);
        });
      });
    }
    return skip(walker, child);
  });
  return numbering;
}

Result<DocxDocument> read_docx_document(const OpenedPackage& package, const std::string* document_xml,
                                        const DocxFaceNames* faces) {
  // A caller that already holds the text of the main part passes it in; with null it is taken from
  // the package.
  if (!document_xml) {
    const std::optional<std::string>& read = package.part_text("word/document.xml");
    if (!read) return qv::base::fail("the package has no readable word/document.xml");
    // The pointer is used after this block ends, so part_text has to return a reference to text
    // the package keeps, not a temporary.
    document_xml = &*read;
  }
  auto body = read_docx_body(*document_xml, faces);
  if (!body) return std::move(body).take_error();
  // An empty, non-XML or body-less main part is a damaged file, not a blank document.
  if (!body->has_body) return qv::base::fail("The document is damaged: its main part holds no document body.");

  DocxDocument document;
  document.body = std::move(body->children);
  document.body_section = std::move(body->section);
  document.background_color = std::move(body->background_color);
  // Styles and numbering are optional parts; without them the document keeps its default records.
  if (const auto& styles = package.part_text("word/styles.xml")) document.styles = read_docx_styles(*styles, faces);
  if (const auto& numbering = package.part_text("word/numbering.xml")) {
    document.numbering = read_docx_numbering(*numbering, faces);
  }
  // Sections and runs hold relationship ids only. This loop gathers what hyperlink and image ids
  // stand for; other types are passed over.
  for (const Relationship& relationship : package.relationships("word/document.xml")) {
    if (type_ends_with(relationship.rel_type, "/hyperlink")) {
      // Matches the hyperlink_id that read_paragraph_child puts on runs.
      document.hyperlinks.push_back({relationship.id, relationship.target});
    } else if (type_ends_with(relationship.rel_type, "/image")) {
      // Targets are relative to the main part, so media/image1.png becomes word/media/image1.png.
      DocxMedia media{relationship.id, resolve_part_target("word/document.xml", relationship.target), {}};
      auto bytes = package.archive().read_bytes(media.path, kMaxPartBytes);
      // An image that cannot be read keeps its entry with empty data, so its id is still found and
      // one bad picture does not fail the document.
      if (bytes) media.data = std::move(bytes).value();
      document.media.push_back(std::move(media));
    }
  }
  return document;
}

}  // namespace kestrevane::parser::docx::objects
