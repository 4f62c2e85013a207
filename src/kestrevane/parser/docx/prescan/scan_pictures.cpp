/*
 * Walks a part's XML once and builds one record for each w:drawing it reads, filling in crop,
 * placement, hidden flag and outline as the elements go by. `UnreadDrawingSubtrees` drops events
 * first, then `AnchorScan` keeps a stack of open elements and recognises each one by its namespace
 * and its nearest ancestors. Values held in text, such as an offset, are noted at the opening tag
 * and filled in by the next text event. Records are later taken by position with no check, so one
 * record too many or too few would shift all that follow.
 */
#include "kestrevane/parser/docx/prescan/scan_pictures.h"

#include <cmath>

#include "base/number_parse.h"
#include "base/trim.h"
#include "kestrevane/parser/docx/prescan/scan_paragraphs.h"
#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/drawingml/shape_elements.h"
#include "kestrevane/parser/hex_color.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/mentions.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::docx::inline prescan {
namespace {

// Strict documents name the same elements in their own namespaces: Word reads both.
constexpr std::string_view kWpNamespace = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr std::string_view kANamespace = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kPicNamespace = "http://schemas.openxmlformats.org/drawingml/2006/picture";
constexpr std::string_view kWpNamespaceStrict = "http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing";
constexpr std::string_view kANamespaceStrict = "http://purl.oclc.org/ooxml/drawingml/main";
constexpr std::string_view kPicNamespaceStrict = "http://purl.oclc.org/ooxml/drawingml/picture";

enum class Ns : std::uint8_t { Other, W, Wp, A, Pic };

// Elements are compared by namespace, not by prefix, so a document may bind any prefix.
// Transitional and strict names fall together here, and the rest of the scan need not tell them
// apart.
Ns namespace_of(const xml::Resolved& resolved) {
  if (resolved.is(kWordprocessingMlTransitional) || resolved.is(kWordprocessingMlStrict)) return Ns::W;
  if (resolved.is(kWpNamespace) || resolved.is(kWpNamespaceStrict)) return Ns::Wp;
  if (resolved.is(kANamespace) || resolved.is(kANamespaceStrict)) return Ns::A;
  if (resolved.is(kPicNamespace) || resolved.is(kPicNamespaceStrict)) return Ns::Pic;
  return Ns::Other;
}

struct OpenElement {
  Ns ns = Ns::Other;
  std::string_view local;  // into the part's text
};

// `index` points into the records and `depth` is the stack size once the drawing's own tag is
// pushed, which is how `on_end` knows its closing tag.
struct OpenDrawing {
  std::size_t index = 0;
  std::size_t depth = 0;
};

enum class Capture : std::uint8_t { Align, Offset };

// Holds an index and not a pointer, since the records vector may move its items when it grows.
struct PendingCapture {
  std::size_t record = 0;
  bool horizontal = true;
  Capture what = Capture::Align;
};

// Converts EMU to points, 12700 to the point: "114300" gives 9. A missing, unreadable or
// non-finite value counts as no distance.
double anchor_distance(const xml::Event& tag, std::string_view name) {
  const auto text = read_attr_trimmed(tag, name);
  const auto value = text ? drawingml::parse_drawing_f64(*text) : std::nullopt;
  if (!value || !std::isfinite(*value)) return 0.0;
  return *value / 12700.0;
}

std::optional<std::uint32_t> stack_height(const std::optional<std::string>& text) {
  return text ? qv::base::parse_u32(*text) : std::nullopt;
}

// Writes `code` only when it returns true. `kWrapBehind` is not among the results: behindDoc is
// kept apart, in `behind_text`.
bool is_wrap(std::string_view local, std::uint8_t& code) {
  if (local == "wrapNone") code = kWrapNone;
  else if (local == "wrapTight" || local == "wrapThrough") code = kWrapTight;
  else if (local == "wrapSquare") code = kWrapSquare;
  else if (local == "wrapTopAndBottom") code = kWrapTopAndBottom;
  else return false;
  return true;
}

std::uint8_t wrap_side_code(const std::optional<std::string>& keyword) {
  if (keyword == "left") return model::kWrapLeftSide;
  if (keyword == "right") return model::kWrapRightSide;
  if (keyword == "largest") return model::kWrapLargestSide;
  return model::kWrapBothSides;
}

// Keeps the state of the walk. `open_` holds the ancestors only while an element is examined,
// since its own tag is pushed afterwards, so depths stored for an element being opened are
// `open_.size() + 1`.
class AnchorScan {
 public:
  AnchorScan(DrawingCursor<PictureAnchorInfo>& out, xml::Reader& reader, const ThemeColorMap& theme)
      : records_(out.items), reader_(reader), theme_(theme) {}

  // Counts from the innermost open element: 1 is the parent of the element being examined, 2 its
  // grandparent. A stack that is too short is simply no match.
  bool matches(std::size_t from_top, Ns ns, std::string_view local) const {
    if (open_.size() < from_top) return false;
    const OpenElement& e = open_[open_.size() - from_top];
    return e.ns == ns && e.local == local;
  }

  void on_open(const xml::Event& event, Ns ns, std::string_view local) {
    const bool start = event.is(xml::EventKind::Start);
    if (!skipping_) {
      const bool skipped = is_unread_drawing_subtree(local);
      if (skipped) {
        if (!start) return;
        open_.push_back({ns, local});
        skipping_ = true;
        skip_depth_ = open_.size();
        return;
      }
      // A colour read whole has consumed its own end tag.
      if (examine(event, start, ns, local)) return;
    }
    if (start) open_.push_back({ns, local});
  }

  // The capture is cleared before anything else, so it serves one text event at most. An offset of
  // "-63500" becomes -5 pt, and one that cannot be read leaves the axis without an offset.
  void on_text(const xml::Event& event) {
    const auto capture = capture_;
    capture_.reset();
    if (!capture) return;
    auto& placement = records_[capture->record].placement;
    if (!placement) return;
    const auto decoded = event.text();
    if (!decoded) return;
    const std::string_view text = qv::base::trim_white_space(decoded->view());
    AnchorAxis& axis = capture->horizontal ? placement->horizontal : placement->vertical;
    if (capture->what == Capture::Align) {
      axis.align = anchor_align_code(text);
    } else {
      const auto value = drawingml::parse_drawing_f64(text);
      axis.offset = value && std::isfinite(*value) ? std::optional<double>(*value / 12700.0) : std::nullopt;
    }
  }

  // The closing element is still on the stack here, so each stored depth is compared before the
  // pop at the end. Popping first would close the outline and the drawing one level too late.
  void on_end() {
    if (line_ && line_->depth == open_.size()) {
      if (line_->filled) records_[line_->record].outline = line_->line;
      line_.reset();
    }
    if (!drawings_.empty() && drawings_.back().depth == open_.size()) {
      // Nested drawings have added their records by now. If record 0 holds a text box with two
      // drawings, its `subtree_end` becomes 3.
      records_[drawings_.back().index].subtree_end = records_.size();
      records_[drawings_.back().index].anchors_end = anchors_;
      drawings_.pop_back();
    }
    if (skipping_ && skip_depth_ == open_.size()) skipping_ = false;
    capture_.reset();
    if (!open_.empty()) open_.pop_back();
  }

 private:
  bool examine(const xml::Event& event, bool start, Ns ns, std::string_view local) {
    // The innermost open drawing owns what is read, so a drawing in a text box does not write to
    // the one around it.
    PictureAnchorInfo* drawing = drawings_.empty() ? nullptr : &records_[drawings_.back().index];
    if (drawing) {
      // With several pictures in one drawing, the last srcRect decides, even when it cuts nothing
      // and so resets the crop.
      if (ns == Ns::A && local == "srcRect" && matches(1, Ns::Pic, "blipFill") && matches(2, Ns::Pic, "pic")) {
        drawing->crop = read_picture_crop(event);
        return false;
      }
      // Accepts a colour only as the child of a solidFill that is itself a child of the open a:ln.
      // Returning true tells `on_open` not to push the element, because its end tag will not
      // arrive and the stack would stay one too deep.
      if (ns == Ns::A && line_ && drawingml::is_color_element(local) && line_->depth + 1 == open_.size() &&
          matches(1, Ns::A, "solidFill")) {
        if (const auto color = drawingml::read_color(reader_, event, theme_, {}).color) line_->line.color = *color;
        return true;
      }
      if (ns == Ns::A && examine_outline(event, start, local, drawings_.back().index)) return false;
      const bool under_anchor = matches(1, Ns::Wp, "anchor") && matches(2, Ns::W, "drawing");
      // An inline drawing's docPr does not pass this test, so `hidden` stays false for it.
      if (ns == Ns::Wp && local == "docPr" && under_anchor) {
        drawing->hidden = read_hidden_flag(event);
        return false;
      }
      if (ns == Ns::Wp && local == "anchor" && matches(1, Ns::W, "drawing")) {
        PicturePlacement placement;
        const auto behind = read_attr_trimmed(event, "behindDoc");
        placement.behind_text = behind && (*behind == "true" || *behind == "1");
        placement.stack_height = stack_height(read_attr_trimmed(event, "relativeHeight"));
        placement.dist_top = anchor_distance(event, "distT");
        placement.dist_right = anchor_distance(event, "distR");
        placement.dist_bottom = anchor_distance(event, "distB");
        placement.dist_left = anchor_distance(event, "distL");
        drawing->placement = placement;
        ++anchors_;
        return false;
      }
      // The position and wrap elements come inside the anchor, so the placement made from the
      // anchor's tag must already exist. A wrap element without wrapText gets both sides.
      if (ns == Ns::Wp && under_anchor && drawing->placement) {
        std::uint8_t wrap = 0;
        if (is_wrap(local, wrap)) {
          drawing->placement->wrap = wrap;
          drawing->placement->wrap_side = wrap_side_code(read_attr_trimmed(event, "wrapText"));
        } else if (local == "positionH" || local == "positionV") {
          const bool horizontal = local == "positionH";
          AnchorAxis& axis = horizontal ? drawing->placement->horizontal : drawing->placement->vertical;
          axis.relative_from = relative_from_code(read_attr_trimmed(event, "relativeFrom"), horizontal);
        }
        return false;
      }
      // An empty element has no text to wait for, hence the test on `start`. The position element,
      // the anchor and the drawing must be the three nearest ancestors.
      if (ns == Ns::Wp && start && (local == "align" || local == "posOffset") && drawing->placement &&
          matches(2, Ns::Wp, "anchor") && matches(3, Ns::W, "drawing")) {
        const bool horizontal = matches(1, Ns::Wp, "positionH");
        if (horizontal || matches(1, Ns::Wp, "positionV")) {
          capture_ = PendingCapture{drawings_.back().index, horizontal,
                                    local == "align" ? Capture::Align : Capture::Offset};
          return false;
        }
      }
    }
    if (ns == Ns::W && local == "drawing") {
      // The end marks set here are final for an empty drawing tag, which is not pushed on
      // `drawings_`: the first record gets a `subtree_end` of 1. The push may move the records, so
      // `drawing` must not be used after it.
      records_.push_back(PictureAnchorInfo{std::nullopt, std::nullopt, false, records_.size() + 1, anchors_});
      if (start) drawings_.push_back({records_.size() - 1, open_.size() + 1});
    }
    return false;
  }

  // The picture's a:ln: its width, solid colour and dash; without a fill it draws nothing.
  bool examine_outline(const xml::Event& event, bool start, std::string_view local, std::size_t record) {
    if (local == "ln" && matches(1, Ns::Pic, "spPr") && matches(2, Ns::Pic, "pic")) {
      // An empty a:ln has no fill, so there is no outline to keep.
      if (!start) return true;
      model::LineStyle line;
      const auto text = read_attr_trimmed(event, "w");
      const auto width = text ? drawingml::parse_drawing_f64(*text) : std::nullopt;
      // A width of 9525 EMU would give the same 0.75 pt that stands in for a missing, negative or
      // unreadable one. A width of 0 is kept.
      line.width = width && std::isfinite(*width) && *width >= 0 ? *width / 12700.0 : 0.75;
      line_ = OpenLine{record, open_.size() + 1, line, false};
      return true;
    }
    if (!line_) return false;
    // Only direct children of the a:ln count. `filled` decides in `on_end` whether the outline is
    // stored, so a line with a dash but no solidFill is dropped.
    if (line_->depth == open_.size() && matches(1, Ns::A, "ln")) {
      if (local == "solidFill") line_->filled = true;
      if (local == "noFill") line_->filled = false;
      if (local == "prstDash") {
        const std::uint8_t dash = drawingml::parse_preset_dash(read_attr_trimmed(event, "val"));
        // 255 means no known dash, and the line then keeps its default.
        if (dash != 255) line_->line.dash = static_cast<model::DashStyle>(dash);
      }
      return true;
    }
    return false;
  }

  struct OpenLine {
    std::size_t record = 0;
    std::size_t depth = 0;  // of the a:ln element once open
    model::LineStyle line;
    bool filled = false;
  };

  std::optional<OpenLine> line_;
  std::vector<PictureAnchorInfo>& records_;
  xml::Reader& reader_;
  const ThemeColorMap& theme_;
  std::vector<OpenElement> open_;
  std::vector<OpenDrawing> drawings_;
  bool skipping_ = false;
  std::size_t skip_depth_ = 0;
  std::optional<PendingCapture> capture_;
  std::size_t anchors_ = 0;
};

}  // namespace

bool is_unread_drawing_subtree(std::string_view local_name) {
  return is_skipped_subtree(local_name) || local_name == "del" || local_name == "moveFrom";
}

bool UnreadDrawingSubtrees::skip(const xml::Event& event) {
  // Every start tag inside is counted, whatever its name, so the matching end tag brings the depth
  // back to 0. That last event still returns true, which hides the closing tag from the caller
  // just as the opening one was.
  if (depth_ > 0) {
    if (event.is(xml::EventKind::Start)) ++depth_;
    if (event.is(xml::EventKind::End)) --depth_;
    return true;
  }
  const std::string_view name = event.local_name();
  if (event.is(xml::EventKind::End)) {
    if (name == "AlternateContent" && !choice_taken_.empty()) choice_taken_.pop_back();
    return false;
  }
  if (!event.opens()) return false;
  // An empty AlternateContent gets no entry, since no end tag would come to remove it.
  if (name == "AlternateContent" && event.is(xml::EventKind::Start)) {
    choice_taken_.push_back(false);
    return false;
  }
  bool unread = is_unread_drawing_subtree(name);
  // For a choice, its place alone decides. Of three choices the first finds false and is read, and
  // the other two find true and are passed over. The flag sits on a stack so that nested alternate
  // content does not disturb the outer one.
  if (name == "Choice" && !choice_taken_.empty()) {
    unread = choice_taken_.back();
    choice_taken_.back() = true;
  }
  if (!unread) return false;
  if (event.is(xml::EventKind::Start)) depth_ = 1;
  return true;
}

std::uint8_t anchor_align_code(std::string_view text) {
  if (text == "left" || text == "top") return 0;
  if (text == "center") return 1;
  if (text == "right" || text == "bottom") return 2;
  return kAnchorCodeNotSet;
}

// "column" has a code only on the horizontal axis. Other bases, such as "paragraph", come back as
// not set.
std::uint8_t relative_from_code(const std::optional<std::string>& value, bool horizontal) {
  if (!value) return kAnchorCodeNotSet;
  if (*value == "page") return 0;
  if (*value == "margin") return 1;
  if (*value == "column" && horizontal) return 2;
  return kAnchorCodeNotSet;
}

// The first attribute of that name settles it: if its value cannot be decoded, the result is none.
// A value of white space alone gives an empty string, not none.
std::optional<std::string> read_attr_trimmed(const xml::Event& tag, std::string_view name) {
  for (const xml::Attribute& a : tag.attributes()) {
    if (a.name != name) continue;
    const auto value = a.value();
    if (!value) return std::nullopt;
    return std::string(qv::base::trim_white_space(value->view()));
  }
  return std::nullopt;
}

bool read_hidden_flag(const xml::Event& tag) {
  for (const xml::Attribute& a : tag.attributes()) {
    if (a.name != "hidden") continue;
    const std::string_view raw = qv::base::trim_ascii_white_space(a.raw_value);
    return raw == "true" || raw == "1";
  }
  return false;
}

// Two notations give the same fraction: "25%" and "25000" both become 0.25. An unreadable side is
// passed over and keeps its 0, while the other sides still count.
std::optional<PictureCrop> read_picture_crop(const xml::Event& tag) {
  PictureCrop crop;
  for (const xml::Attribute& a : tag.attributes()) {
    if (a.name.size() != 1) continue;
    const auto decoded = a.value();
    if (!decoded) continue;
    const std::string_view text = qv::base::trim_white_space(decoded->view());
    std::optional<double> value;
    if (text.ends_with('%')) {
      const auto percent = drawingml::parse_drawing_f64(qv::base::trim_white_space(text.substr(0, text.size() - 1)));
      if (percent) value = *percent / 100.0;
    } else if (const auto units = qv::base::parse_i32(text, {.allow_plus = true})) {
      value = static_cast<double>(*units) / 100000.0;
    }
    if (!value || !std::isfinite(*value)) continue;
    switch (a.name.front()) {
      case 'l': crop.left = *value; break;
      case 't': crop.top = *value; break;
      case 'r': crop.right = *value; break;
      case 'b': crop.bottom = *value; break;
      default: break;
    }
  }
  // A crop of four zeros is reported as none, so callers need not test for it.
  if (crop == PictureCrop{}) return std::nullopt;
  return crop;
}

DrawingCursor<PictureAnchorInfo> scan_picture_anchors(const std::string* part_xml, const std::string* theme_xml) {
  DrawingCursor<PictureAnchorInfo> cursor;
  // A plain search of the text spares parts without drawings the theme and the whole read.
  if (!part_xml || !xml::may_hold_element(*part_xml, "drawing")) return cursor;
  const ThemeColorMap theme = theme_xml ? parse_theme_color_scheme(*theme_xml) : ThemeColorMap{};
  xml::Reader reader(*part_xml, {.resolve_namespaces = true});
  AnchorScan scan(cursor, reader, theme);
  UnreadDrawingSubtrees unread;
  while (true) {
    auto event = reader.next();
    // A read error ends the walk like the end of the text, and the records made so far are kept.
    if (!event || event->is(xml::EventKind::Eof)) break;
    if (unread.skip(*event)) continue;
    if (event->opens()) {
      scan.on_open(*event, namespace_of(reader.resolve_element(*event)), event->local_name());
    } else if (event->is(xml::EventKind::Text)) {
      scan.on_text(*event);
    } else if (event->is(xml::EventKind::End)) {
      scan.on_end();
    }
  }
  return cursor;
}

}  // namespace kestrevane::parser::docx::prescan
