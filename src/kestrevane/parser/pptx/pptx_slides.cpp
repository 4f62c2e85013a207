/*
 * Turns one slide, with the layout and master beneath it, into a page of placed elements and link
 * areas. read_pptx_slide settles the background first, because shapes may paint with it, then has
 * the master, the layout and the slide walked in that order. A walk is one pass over the XML
 * events: it gathers one shape at a time, emits it at its end tag, and moves a group's elements
 * when the group closes. Boxes, fills and text styles of placeholders flow from the lower walks
 * into the slide's. Layer walks are kept for later slides when neither slide number nor background
 * would change them.
 */
#include "kestrevane/parser/pptx/pptx_slides.h"
#include "kestrevane/parser/pptx/pptx_slide_layers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <tuple>
#include <optional>

#include "base/number_parse.h"
#include "kestrevane/model/block.h"
#include "kestrevane/model/budget.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/drawingml/pattern_fills.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/pptx/pptx_deck_background.h"
#include "kestrevane/parser/pptx/pptx_deck_charts.h"
#include "kestrevane/parser/pptx/pptx_deck_groups.h"
#include "kestrevane/parser/pptx/pptx_group_fill.h"
#include "kestrevane/parser/pptx/pptx_deck_properties.h"
#include "kestrevane/parser/pptx/pptx_deck_smartart.h"
#include "kestrevane/parser/pptx/pptx_picture_element.h"
#include "kestrevane/parser/pptx/pptx_pictures.h"
#include "kestrevane/parser/pptx/pptx_preset_geometry.h"
#include "kestrevane/parser/pptx/pptx_text.h"
#include "kestrevane/parser/drawingml/picture_shapes.h"
#include "kestrevane/parser/drawingml/theme_parts.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::pptx {

namespace {

// DrawingML lengths are in EMU, 914400 to the inch; with 72 pt to the inch that makes 12700 EMU to
// the point.
constexpr double kEmuPerPt = 12700.0;

// Reads an EMU length as points: "914400" gives 72. A missing attribute and one that is not a
// whole number both give none, so the caller picks the default.
std::optional<double> emu_pt(const xml::Event& tag, std::string_view name) {
  const auto text = attr_value(tag, name);
  if (!text) return std::nullopt;
  const auto value = qv::base::parse_i64(*text);
  if (!value) return std::nullopt;
  return static_cast<double>(*value) / kEmuPerPt;
}

std::optional<std::int64_t> int_attr(const xml::Event& tag, std::string_view name) {
  const auto text = attr_value(tag, name);
  if (!text) return std::nullopt;
  return qv::base::parse_i64(*text);
}

// An open group whose head has been read. groups_ stacks them from the outermost inwards, and
// paint->owner is an index into that stack.
struct GroupMap {
  GroupTransform transform;
  std::size_t first_element = 0;  // the group's children start here on the page
  std::optional<GroupPaint> paint;  // what its children that name the group's fill take
};

// A group's own fill as its grpSpPr gives it.
enum class GroupFill { None, Own, Parent };

// The offset and size of an xfrm in points, for shapes and groups alike; the ch_ fields are the
// child space of a group. has_ext tells a box that was given from one left at zero, which is what
// decides whether a placeholder inherits its box.
struct Frame {
  double x = 0.0, y = 0.0, cx = 0.0, cy = 0.0, ch_x = 0.0, ch_y = 0.0, ch_cx = 0.0, ch_cy = 0.0;
  bool has_ext = false;
  double rotation = 0.0;
  bool flip_h = false, flip_v = false;
};

// The shape being read: a sp, cxnSp or pic.
struct ShapeState {
  bool picture = false;
  bool use_background_fill = false;  // painted with the slide's background
  bool placeholder = false;
  // A ph without a type counts as body. This goes into the collected frame alone; matching against
  // the layers uses the type the shape's reader kept, which can be absent.
  std::string ph_type = "body";
  std::optional<std::string> ph_idx;
  Frame frame;
  std::optional<model::Table> table;
  // Any non-empty value keeps the frame from being drawn by this walk. A table that could not be
  // read sets "-" here for that purpose.
  std::string diagram_data;  // relationship id of a SmartArt frame's data part
  std::optional<ShapeReader> reader;  // the shape's properties and text
  std::size_t first_element = 0;       // the shape's elements start here on the page
};

// A state machine over the events of one part. It is either skipping a group that is too deep
// (skip_depth_ set), inside a shape (shape_ set), or between shapes, where group tags are handled.
// It keeps references and pointers to the constructor's arguments, so these must outlive it. text_
// points at the walk's own placeholders_, so a copy of the object would still look into the first
// one.
class ShapeTreeWalk {
 public:
  // A null collected means no placeholder frames are gathered, as for the slide itself; a null
  // inherited means there is no layer below, as for the master.
  ShapeTreeWalk(const DeckContext& deck, const std::string& part_path, bool layer, model::FixedPage& page,
                std::vector<ConversionWarning>& warnings, std::vector<PlaceholderFrame>* collected,
                const std::vector<PlaceholderFrame>* inherited, const MasterTextSizes& sizes)
      : deck_(deck), part_path_(part_path), layer_(layer), page_(page), warnings_(warnings),
        collected_(collected), inherited_(inherited) {
    // A part without relationships leaves the index empty and the walk goes on.
    if (const auto rels = read_part_text(*deck.archive, relationships_part_path(part_path)))
      text_.relationships.relationships = drawingml::index_relationships(*rels);
    text_.theme.colors = deck.theme->colors;
    text_.theme.color_map = deck.color_map;
    text_.theme.fonts = deck.theme->fonts();
    text_.default_style = sizes.other_style;
    text_.default_size = deck.default_size;
    // The folder of the part, without the closing slash: "ppt/slides/slide1.xml" gives
    // "ppt/slides", and a path with no slash gives an empty folder.
    const std::size_t slash = part_path.rfind('/');
    text_.relationships.base_folder = slash == std::string::npos ? "" : part_path.substr(0, slash);
    text_.relationships.slide_index = deck.slide_index;
    text_.relationships.slide_count = deck.slide_count;
    text_.relationships.current_slide = deck.current_slide;
    text_.slide_number = deck.slide_number;
    // Layout placeholders and master placeholders, in the order the layers were read.
    if (inherited) {
      // The entry lists and the frame lists grow in step, so the index of a matched entry is also
      // the index of its frame. The frames are kept as pointers into the caller's vector, which
      // must not change while the walk lives.
      for (const auto& frame : *inherited) {
        drawingml::LayoutPlaceholder entry;
        entry.type = frame.raw_type;
        entry.idx = frame.idx;
        entry.list_style = frame.list_style;
        entry.body_properties = frame.body_properties;
        (frame.from_master ? placeholders_.master : placeholders_.layout).push_back(std::move(entry));
        (frame.from_master ? master_frames_ : layout_frames_).push_back(&frame);
      }
    }
    // Text styles are inherited by the slide's shapes only. A layout's walk also receives the
    // master's frames, but uses them for boxes and looks, since its placeholders other than
    // pictures draw nothing.
    if (inherited && !layer) {
      placeholders_.title_style = sizes.title_style;
      placeholders_.body_style = sizes.body_style;
      placeholders_.other_style = sizes.other_style;
      text_.placeholders = &placeholders_;
    }
    // Built last because it takes the relationships filled in above.
    pictures_.emplace(*deck.archive, part_path_, text_.relationships.relationships, deck.picture_cache, warnings_);
  }

  // Reads the part to its end and emits shapes on the way. On an error the elements emitted so far
  // stay on the page, so the caller has to drop that page or pass the error on.
  ConvertOutcome<void> run(const std::string& text) {
    xml::Reader reader(text);
    reader_ = &reader;
    while (true) {
      auto event = reader.next();
      if (!event) return ConvertError::parse("XML error in slide: " + event.error());
      const xml::Event& e = event.value();
      if (e.is(xml::EventKind::Eof)) break;
      const auto& open = reader.open_elements();
      // The reader has already taken an element off the open list when its End arrives, hence the
      // + 1: a group opened as the 40th element ends with 39 open. Groups inside it end with 40 or
      // more open and do not stop the skip.
      if (skip_depth_ != 0) {
        // Inside a group too deep to read: wait for its end.
        if (e.is(xml::EventKind::End) && open.size() + 1 == skip_depth_) skip_depth_ = 0;
        continue;
      }
      if (e.opens()) on_open(e, open);
      else if (e.is(xml::EventKind::End)) on_end(e, open);
      else if (e.is(xml::EventKind::Text) || e.is(xml::EventKind::CData)) on_text(e);
      if (auto over = count_paragraph_text(e); !over.ok()) return over;
    }
    return {};
  }

 private:
  // Paragraphs are bounded as Word's are: the engine's layout of one grows faster than
  // its text.
  ConvertOutcome<void> count_paragraph_text(const xml::Event& e) {
    // The total runs from one opening p to the next and adds up text and CDATA events, so
    // splitting a paragraph into many runs does not get it under the limit.
    if (e.opens() && e.local_name() == "p") paragraph_bytes_ = 0;
    if (!e.is(xml::EventKind::Text) && !e.is(xml::EventKind::CData)) return {};
    const auto text = e.text();
    if (text) paragraph_bytes_ += text->view().size();
    if (paragraph_bytes_ <= model::budget::kMaxCharactersPerParagraph) return {};
    return ConvertError::parse("A paragraph has more than " +
                               std::to_string(model::budget::kMaxCharactersPerParagraph) +
                               " characters, exceeding the safety limit.");
  }

  // The local name of the ancestor `n` levels up (0 the parent) of the current event.
  static std::string_view ancestor(const std::vector<std::string_view>& open, std::size_t n, bool self_open) {
    // For a Start event the reader already lists the element itself.
    const std::size_t skip = self_open ? 1 : 0;
    // An empty name for an ancestor that does not exist makes the callers' comparisons fail
    // without a check of their own. For the Start of xfrm in grpSpPr the list ends "grpSpPr,
    // xfrm", and n = 0 with skip 1 gives grpSpPr; for an empty element the list ends with the
    // parent itself.
    if (open.size() < skip + n + 1) return {};
    return xml::local_name(open[open.size() - skip - n - 1]);
  }

  // Sends an opening element to the group head, the table reader or the shape's reader. Groups and
  // shapes are entered on a Start event alone: an empty element has no End event to follow, so it
  // would leave the walk stuck in that state.
  void on_open(const xml::Event& e, const std::vector<std::string_view>& open) {
    const std::string_view name = e.local_name();
    const bool self = e.is(xml::EventKind::Start);
    const std::string_view parent = ancestor(open, 0, self);
    const std::string_view grand = ancestor(open, 1, self);
    if (!shape_) {
      if (name == "grpSp" && self) {
        // groups_ holds the groups whose head has been read and pending_groups_ counts those still
        // in their head, so the sum is the depth already reached. Returning before the count goes
        // up means nothing has to be popped when the skip ends.
        if (groups_.size() + pending_groups_ >= kMaxGroupDepth) {
          skip_depth_ = open.size();
          if (!warned_depth_) {
            warned_depth_ = true;
            warnings_.push_back(ConversionWarning::partial_rendering(
                "PPTX", "group shape", "nested more than 32 levels deep; its shapes are omitted"));
          }
          return;
        }
        // These fields are shared by the group heads in turn. Without the reset, a group that
        // gives no xfrm or fill would take those of the group read before it.
        group_frame_ = Frame{};
        group_fill_ = GroupFill::None;
        group_paint_.reset();
        in_group_head_ = true;
        ++pending_groups_;
        return;
      }
      // A group is pushed when its head closes, so groups_ is still empty here just for an
      // outermost group. The target then waits until that group ends. The tree's root has a cNvPr
      // too, but does not set in_group_head_.
      if (in_group_head_ && name == "hlinkClick" && parent == "cNvPr" && groups_.empty()) {
        group_click_ = drawingml::resolve_click_target(text_.relationships, attr_value(e, "r:id"), attr_value(e, "action"));
        return;
      }
      if (in_group_head_ && name == "xfrm" && parent == "grpSpPr") {
        // Angles are in 60000ths of a degree: 5400000 is a quarter turn, 90.
        if (const auto rot = int_attr(e, "rot")) group_frame_.rotation = static_cast<double>(*rot) / 60000.0;
        group_frame_.flip_h = drawingml::parse_bool_attr(attr_value(e, "flipH"));
        group_frame_.flip_v = drawingml::parse_bool_attr(attr_value(e, "flipV"));
        return;
      }
      if (in_group_head_ && parent == "xfrm" && grand == "grpSpPr") {
        read_xfrm_child(e, name, group_frame_);
        return;
      }
      if (in_group_head_ && parent == "grpSpPr") {
        read_group_fill(name, self);
        return;
      }
      if ((name == "sp" || name == "cxnSp" || name == "pic" || name == "graphicFrame") && self) {
        // An empty grpSpPr has no End event that would close the head, so the first shape does it.
        // The group must be on the stack before the shape is read, because the shape's fill may
        // come from it.
        close_group_head();
        shape_.emplace();
        // Remembered so that an element of the same name nested inside the shape does not end it.
        shape_depth_ = open.size();
        // Whatever the page gains from here until the shape ends belongs to this shape; its link
        // area is made from that range.
        shape_->first_element = page_.elements.size();
        shape_->picture = name == "pic";
        shape_->use_background_fill = name == "sp" && drawingml::parse_bool_attr(attr_value(e, "useBgFill"));
        shape_->reader.emplace(text_, shape_->picture);
        return;
      }
      return;
    }
    ShapeState& s = *shape_;
    // There is no return here: the shape's reader sees the ph as well and keeps the type and index
    // used for finding the inherited placeholder. A centred title is recorded as a plain title.
    if (name == "ph") {
      s.placeholder = true;
      if (const auto type = attr_value(e, "type")) s.ph_type = *type == "ctrTitle" ? "title" : *type;
      s.ph_idx = attr_value(e, "idx");
    }
    // The parent check keeps the children of other transforms, such as the text's own, out of the
    // shape's box.
    if (parent == "xfrm" && (grand == "spPr" || grand == "graphicFrame")) read_xfrm_child(e, name, s.frame);
    // True means the element was dealt with there, and the text reader must not see it as well.
    if (name == "tbl" || name == "relIds") {
      if (on_table_open(e, s, name, self, parent)) return;
    }
    if (!s.reader) return;
    if (self) s.reader->on_start(*reader_, e);
    else s.reader->on_empty(e);
  }

  // Tables and diagrams of a graphic frame; false for what the text reader takes.
  bool on_table_open(const xml::Event& e, ShapeState& s, std::string_view name, bool self, std::string_view parent) {
    // Only the first tbl of a frame is taken. Table styles are withheld from the layers by passing
    // null.
    if (name == "tbl" && self && !s.table) {
      const TableContext context{deck_.theme, &deck_.color_map, layer_ ? nullptr : deck_.table_styles, &text_};
      // A table that cannot be read drops its frame.
      if (auto table = read_table(*reader_, context); table.ok()) s.table = std::move(table).value();
      else s.diagram_data = "-";
      return true;
    }
    if (name == "relIds" && parent == "graphicData") {
      if (const auto dm = attr_value(e, "r:dm")) s.diagram_data = *dm;
      return true;
    }
    return false;
  }

  // A coordinate that is missing or unreadable counts as 0. Just ext sets has_ext, so a
  // placeholder whose xfrm has an offset but no size still takes its whole box, offset included,
  // from the layer below.
  void read_xfrm_child(const xml::Event& e, std::string_view name, Frame& frame) {
    if (name == "off") {
      frame.x = emu_pt(e, "x").value_or(0.0);
      frame.y = emu_pt(e, "y").value_or(0.0);
    } else if (name == "ext") {
      frame.cx = emu_pt(e, "cx").value_or(0.0);
      frame.cy = emu_pt(e, "cy").value_or(0.0);
      frame.has_ext = true;
    } else if (name == "chOff") {
      frame.ch_x = emu_pt(e, "x").value_or(0.0);
      frame.ch_y = emu_pt(e, "y").value_or(0.0);
    } else if (name == "chExt") {
      frame.ch_cx = emu_pt(e, "cx").value_or(0.0);
      frame.ch_cy = emu_pt(e, "cy").value_or(0.0);
    }
  }

  // Moves the group being read onto the stack. It is called at the end of grpSpPr, at the first
  // child shape and at the group's own end; the first of these does the work and the flag makes
  // the later ones harmless.
  void close_group_head() {
    if (!in_group_head_) return;
    in_group_head_ = false;
    --pending_groups_;
    GroupMap map;
    map.transform = GroupTransform{group_frame_.x,    group_frame_.y,     group_frame_.cx,       group_frame_.cy,
                                   group_frame_.ch_x, group_frame_.ch_y,  group_frame_.ch_cx,    group_frame_.ch_cy,
                                   group_frame_.rotation, group_frame_.flip_h, group_frame_.flip_v};
    // None of the group's children has been emitted yet, so the current end of the page is where
    // they begin.
    map.first_element = page_.elements.size();
    // The copy keeps the outer group's box and owner, so a gradient runs on across the nested
    // group instead of starting again in it. If the outer group has no paint, this one has none
    // either.
    if (group_fill_ == GroupFill::Parent && !groups_.empty()) map.paint = groups_.back().paint;
    if (group_fill_ == GroupFill::Own && group_paint_) {
      // The group's gradient spans its own box, which its children's space calls chOff and chExt.
      const bool child_box = group_frame_.ch_cx > 0 && group_frame_.ch_cy > 0;
      map.paint = *group_paint_;
      map.paint->x = child_box ? group_frame_.ch_x : group_frame_.x;
      map.paint->y = child_box ? group_frame_.ch_y : group_frame_.y;
      map.paint->width = child_box ? group_frame_.ch_cx : group_frame_.cx;
      map.paint->height = child_box ? group_frame_.ch_cy : group_frame_.cy;
      // Taken before the push, so it is the index this group is about to get: 1 for a group inside
      // one outer group. group_fill_at climbs the stack down to this index.
      map.paint->owner = groups_.size();
    }
    groups_.push_back(map);
  }

  // Takes one child of grpSpPr, and a later fill replaces an earlier one. start is false for an
  // empty element, which has no content to read on through.
  void read_group_fill(std::string_view name, bool start) {
    if (name == "noFill") {
      group_fill_ = GroupFill::None;
    } else if (name == "grpFill") {
      group_fill_ = GroupFill::Parent;
    } else if (name == "gradFill" && start) {
      group_fill_ = GroupFill::Own;
      // Braced initialisers are evaluated from left to right, so the first stop's colour is copied
      // before the gradient is moved away. A gradient that cannot be read leaves group_paint_
      // empty, and the group then gives its children no paint.
      if (auto gradient = drawingml::read_shape_gradient_fill(*reader_, text_.theme))
        group_paint_ = GroupPaint{gradient->stops.front().color, std::move(gradient)};
    } else if (name == "solidFill") {
      group_fill_ = GroupFill::Own;
      // A solid fill without a colour paints black.
      group_paint_ = GroupPaint{model::Rgb{}, std::nullopt};
      if (start) group_paint_->color = read_solid_fill_color();
    }
  }

  // The colour of the solid fill just opened, read through its end.
  std::optional<model::Rgb> read_solid_fill_color() {
    // Black stands until a colour element is met. depth starts at 1 for the solidFill itself and
    // the loop ends with its End event. A colour element does not raise it, because read_color
    // takes that element together with its modifiers.
    std::optional<model::Rgb> color = model::Rgb{};
    for (int depth = 1; depth > 0;) {
      auto event = reader_->next();
      if (!event || event.value().is(xml::EventKind::Eof)) break;
      const xml::Event& e = event.value();
      if (e.is(xml::EventKind::End)) {
        --depth;
        continue;
      }
      if (!e.opens()) continue;
      const std::string_view name = e.local_name();
      if (drawingml::is_color_element(name)) {
        color = drawingml::read_color(*reader_, e, text_.theme.colors, text_.theme.color_map).color;
      } else if (e.is(xml::EventKind::Start)) {
        ++depth;
      }
    }
    return color;
  }

  // The fill of the group a shape takes with grpFill, at the shape's centre in the
  // innermost group's child space.
  std::optional<model::Rgb> group_fill_at(model::Point centre) const {
    // The paint's box is given in its owner's child space, so the point is carried outwards until
    // it is in that space too. With three open groups and owner 0, it goes through the transforms
    // of groups 2 and 1 and stops. The result is a single flat colour, even where the group has a
    // gradient.
    if (groups_.empty() || !groups_.back().paint) return std::nullopt;
    const GroupPaint& paint = *groups_.back().paint;
    for (std::size_t k = groups_.size() - 1; k > paint.owner; --k) centre = to_parent_space(groups_[k].transform, centre);
    return group_paint_at(paint, centre);
  }

  void on_text(const xml::Event& e) {
    if (shape_ && shape_->reader) shape_->reader->on_text(e);
  }

  // Closes groups and shapes. The reader has already dropped the ended element from open, so the
  // depth comparison below adds 1, as the skip in run does.
  void on_end(const xml::Event& e, const std::vector<std::string_view>& open) {
    const std::string_view name = e.local_name();
    if (!shape_) {
      if (name == "grpSp") {
        // A group with an empty grpSpPr and no shapes still has an open head here. Closing it
        // pushes the group, so the pop below removes this group and not its parent.
        if (in_group_head_) close_group_head();
        if (!groups_.empty()) {
          // The elements from first on still have coordinates in the group's child space. Each
          // group maps them one level out as it ends, so an element two groups deep is mapped by
          // the inner group and then by the outer one.
          const std::size_t first = groups_.back().first_element;
          map_group_elements(groups_.back().transform, page_.elements, first);
          groups_.pop_back();
          // Only a group on the slide itself is clickable; links inside groups give no areas.
          if (groups_.empty() && group_click_)
            push_link_area(page_.links, std::span(page_.elements).subspan(std::min(first, page_.elements.size())),
                           *group_click_);
          if (groups_.empty()) group_click_.reset();
        }
      } else if (name == "grpSpPr" && in_group_head_) {
        // From here on the paint and transform are fixed, before the first child is read.
        close_group_head();
      }
      return;
    }
    ShapeState& s = *shape_;
    if (name == "sp" || name == "cxnSp" || name == "pic" || name == "graphicFrame") {
      if (open.size() + 1 == shape_depth_) {
        // The elements must be on the page before the link area is made, since the area is taken
        // from them.
        finish_shape();
        if (s.reader && s.reader->shape_link() && groups_.empty()) {
          // The bound keeps the offset within the span, as subspan requires; a shape that drew
          // nothing gives an empty range.
          const std::size_t first = std::min(s.first_element, page_.elements.size());
          push_link_area(page_.links, std::span(page_.elements).subspan(first), *s.reader->shape_link());
        }
        // s refers into shape_ and dangles after this, so nothing may use it further down.
        shape_.reset();
        return;
      }
    }
    if (s.reader) s.reader->on_end(name);
  }

  // Emits the shape that just ended. The order matters: the box is inherited first, then the
  // placeholder is recorded with that box, then placeholders of a layer drop out, and only what
  // remains is drawn.
  void finish_shape() {
    ShapeState& s = *shape_;
    if (s.placeholder && !s.frame.has_ext) {
      if (const PlaceholderFrame* found = inherited_frame(s)) {
        s.frame.x = found->x;
        s.frame.y = found->y;
        s.frame.cx = found->width;
        s.frame.cy = found->height;
        s.frame.has_ext = true;
      }
    }
    // Recorded after the box was inherited, so a layout placeholder without a box passes the
    // master's on to the slide. Placeholders inside a group are left out because their coordinates
    // are in the group's child space, not the page's.
    if (collected_ && s.placeholder && s.frame.has_ext && groups_.empty()) {
      PlaceholderFrame frame{s.ph_type, s.ph_idx, s.frame.x, s.frame.y, s.frame.cx, s.frame.cy};
      if (s.reader) {
        const auto& st = s.reader->state();
        frame.raw_type = s.picture ? st.picture_placeholder_type : st.shape_placeholder_type;
        frame.list_style = s.reader->own_list_style();
        frame.body_properties = s.reader->first_body();
        if (st.fill_color) frame.fill = drawingml::DrawingColor{st.fill_color, st.fill_opacity};
        frame.no_fill = st.no_fill;
        frame.preset = st.shape_preset;
        frame.custom_geometry = s.reader->custom_paths();
        // A line without a width gets 12700 EMU, which is 1 pt, and 255 marks a join that was not
        // given. The theme's line style is not consulted here, unlike for a shape that is drawn.
        if (!st.no_line && st.line_color) {
          frame.outline = model::LineStyle{static_cast<double>(st.line_width >= 1 ? st.line_width : 12700) / kEmuPerPt,
                                           *st.line_color, static_cast<model::DashStyle>(st.line_dash),
                                           static_cast<std::uint8_t>(st.line_join == 255 ? 0 : st.line_join),
                                           st.line_cap.value_or(0)};
        }
        frame.shadow = st.shadow;
        frame.inner_shadow = st.inner_shadow;
        frame.soft_edge = st.soft_edge;
      }
      collected_->push_back(std::move(frame));
    }
    // A layer's placeholder serves as a pattern for the slide's; its sample text and paint must
    // not show on the page. A picture element in a placeholder is real content and is still drawn.
    if (layer_ && s.placeholder && !s.picture) return;
    double x = s.frame.x, y = s.frame.y, cx = s.frame.cx, cy = s.frame.cy;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(cx) || !std::isfinite(cy)) return;
    if (s.picture) {
      finish_picture(s, x, y, cx, cy);
      return;
    }
    // Diagrams are placed by the slide's SmartArt pass.
    if (!s.diagram_data.empty()) return;
    if (s.table) {
      scale_column_widths(s.table->column_widths, cx);
      page_.elements.push_back(model::FixedElement{std::move(*s.table), x, y, cx, cy});
      return;
    }
    if (s.reader) finish_drawn_shape(s, *s.reader, x, y, cx, cy);
  }

  // A shape becomes a text box carrying its fill and outline, or a shape under a text
  // box when its paint needs the shape writer.
  void finish_drawn_shape(const ShapeState& s, ShapeReader& reader, double x, double y, double cx, double cy) {
    const drawingml::ShapeReadState& st = reader.state();
    // Both pointers are null for a shape that is not a placeholder, and the inheritance steps
    // below then find nothing.
    const auto [layout_match, master_match] = s.placeholder ? inherited_layers(s) : InheritedLayers{};
    std::optional<model::LineStyle> outline;
    std::optional<double> line_alpha;
    if (!st.no_line) {
      std::optional<model::Rgb> color = st.line_color;
      line_alpha = st.line_opacity;
      // The style reference supplies a colour only when the shape names none, and the opacity then
      // comes from the same source. A reference index of 0, or none, gives no line.
      if (!color && reader.line_ref_index().value_or(0) > 0 && st.line_ref_color) {
        color = st.line_ref_color;
        line_alpha = st.line_ref_alpha;
      }
      if (color) {
        // The theme's line style fills in what the shape's own outline leaves out.
        const auto ref = reader.line_ref_index().value_or(0);
        // The index counts from 1, so 2 is line_styles[1]. An index past the end of the list gives
        // no theme line, and the fixed defaults apply.
        const drawingml::ThemeLineStyle* theme_line =
            ref >= 1 && static_cast<std::uint64_t>(ref) <= deck_.theme->line_styles.size() ? &deck_.theme->line_styles[ref - 1]
                                                                                           : nullptr;
        // The shape's own width comes first, then the theme's, then 1 pt. With no width of its own
        // and a theme line of 6350 EMU, the outline is 0.5 pt wide.
        std::int64_t width = st.line_width;
        if (width < 1) width = theme_line && theme_line->width_emu >= 1 ? theme_line->width_emu : 12700;
        // 255 means not given, in the shape and in the theme alike; 0 is what is left when neither
        // gives a value. The cap below follows the same rule.
        std::uint8_t join = st.line_join;
        if (join == 255) join = theme_line && theme_line->join != 255 ? theme_line->join : 0;
        std::uint8_t cap = st.line_cap.value_or(255);
        if (cap == 255) cap = theme_line && theme_line->cap != 255 ? theme_line->cap : 0;
        outline = model::LineStyle{static_cast<double>(width) / kEmuPerPt, *color,
                                   static_cast<model::DashStyle>(st.line_dash), join, cap};
      }
    }
    std::optional<model::Rgb> fill;
    std::optional<double> fill_alpha;
    // Begins as the shape's own gradient and is replaced below by the theme's or the background's
    // where one of those applies.
    std::optional<std::vector<model::GradientStop>> gradient = st.gradient_stops;
    double gradient_angle = st.gradient_angle;
    std::optional<model::GradientPath> gradient_path = st.gradient_path;
    if (st.fill_color) {
      fill = st.fill_color;
      fill_alpha = st.fill_opacity;
    } else if (st.group_fill) {
      // The group's elements are mapped when it ends, so x and y are still in the innermost
      // group's child space, which is what group_fill_at expects.
      fill = group_fill_at({x + cx / 2.0, y + cy / 2.0});
    } else if (!st.no_fill && !st.gradient_stops && !st.pattern_fill && !st.fill_picture_embed &&
               reader.fill_ref_index().value_or(0) > 0) {
      // The reference's colour is the starting value, used as it is when the theme has no style at
      // that index or the style brings no flat colour.
      fill = st.fill_ref_color;
      fill_alpha = st.fill_ref_alpha;
      // The theme's fill style, its phClr the reference's colour.
      if (const auto themed = theme_fill_style(*deck_.theme, {*reader.fill_ref_index(), st.fill_ref_color}, deck_.color_map)) {
        if (themed->color) fill = themed->color;
        if (themed->gradient) {
          gradient = themed->gradient->stops;
          gradient_angle = themed->gradient->angle;
          gradient_path = themed->gradient->path;
        }
      }
    }
    if (st.no_fill) fill.reset();
    // Replaces whatever fill was worked out above. The colours come from the page being walked,
    // which for a layer is a page holding a copy of the slide's background; a kept layer walk is
    // therefore reusable only over an equal background.
    if (s.use_background_fill) {
      fill = page_.background_color;
      fill_alpha = st.fill_opacity;
      gradient = page_.background_gradient;
      gradient_angle = page_.background_angle;
      gradient_path = page_.background_path;
    }
    // Any statement about the fill counts, an explicit noFill included, and stops the placeholder
    // from inheriting one.
    const bool own_fill = s.use_background_fill || st.fill_color || st.no_fill || st.group_fill || st.gradient_stops ||
                          st.pattern_fill || st.fill_picture_embed ||
                          (reader.fill_ref_index().value_or(0) > 0 && st.fill_ref_color);
    if (s.placeholder && !own_fill) {
      // The layout's fill, else the master's unless the layout says no fill.
      const PlaceholderFrame* from = layout_match && (layout_match->fill || layout_match->no_fill) ? layout_match : master_match;
      if (from && from->fill && !from->no_fill) {
        fill = from->fill->color;
        fill_alpha = from->fill->alpha;
      }
    }
    const auto rotation = reader.rotation();
    // Without an effect list of its own, the shape takes its style's theme shadow.
    std::optional<model::Shadow> shadow = st.shadow;
    // The list being present is what counts, so a shape with an empty effect list gets no shadow
    // from the theme.
    if (!st.effects_listed && !shadow && reader.effect_ref_index())
      shadow = theme_effect_shadow(*deck_.theme, {*reader.effect_ref_index(), st.effect_ref_color}, deck_.color_map);
    // Its bevel too, unless it gives its own 3-D properties.
    std::optional<model::Bevel> bevel = st.bevel;
    if (!st.effects_listed && !st.shape_3d_listed && reader.effect_ref_index())
      bevel = theme_effect_bevel(*deck_.theme, *reader.effect_ref_index());
    // PowerPoint prints a shape it draws in 3-D with hard edges, whatever its soft edge.
    const std::optional<double> soft_edge = bevel ? std::nullopt : st.soft_edge;

    // Left empty when no outline is known, which the steps below treat as the plain box. Paths of
    // the shape's own win over a preset, and a preset over what a placeholder inherits.
    std::optional<model::ShapeGeometry> geometry;
    std::optional<drawingml::TextRect> defined_text_rect;
    if (!reader.custom_paths().empty()) geometry = model::shape_geometry::Custom{reader.custom_paths()};
    else if (st.shape_preset) {
      PresetOutline own = preset_outline(*st.shape_preset, cx, cy, st.head_arrow, st.tail_arrow, st.shape_adjust_values,
                                         st.shape_adjust_formulas);
      geometry = std::move(own.geometry);
      defined_text_rect = own.text_rect;
    } else if (s.placeholder && (fill || outline)) {
      // Only a placeholder with paint shows the outline it inherits.
      for (const PlaceholderFrame* from : {layout_match, master_match}) {
        // A layer without an outline is passed over, and the first one that has one ends the
        // search. An inherited preset is drawn without adjust values, as the frame does not record
        // them.
        if (!from || (from->custom_geometry.empty() && !from->preset)) continue;
        if (!from->custom_geometry.empty()) {
          geometry = model::shape_geometry::Custom{from->custom_geometry};
        } else {
          geometry = preset_outline(*from->preset, cx, cy, false, false, {}, {}).geometry;
        }
        break;
      }
    }
    // A drawing none of whose paths could be read draws nothing; its text still prints.
    if (reader.custom_geometry_read() && reader.custom_paths().empty()) {
      fill.reset();
      outline.reset();
      gradient.reset();
    }
    // Flips mirror the outline in the shape's own box, before its turn.
    if (geometry) mirror_geometry(*geometry, cx, cy, reader.flip_h(), reader.flip_v());
    // A plain box can be painted by the text box itself; other outlines need a shape element under
    // the text.
    const bool plain = !geometry || std::holds_alternative<model::shape_geometry::Rectangle>(*geometry);

    // Captures by reference and so reads the values as they are when called. Steps that change the
    // fill, outline or geometry have to come before the call.
    auto shape_element = [&] {
      model::Shape shape;
      shape.rotation = rotation;
      shape.fill = fill;
      shape.fill_opacity = fill_alpha;
      shape.outline = outline;
      shape.stroke_opacity = line_alpha;
      shape.shadow = shadow;
      shape.inner_shadow = st.inner_shadow;
      shape.soft_edge = soft_edge;
      shape.bevel = bevel;
      if (geometry) shape.geometry = *geometry;
      shape.gradient = gradient;
      shape.gradient_angle = gradient_angle;
      shape.gradient_path = gradient_path;
      if (st.pattern_fill) shape.pattern = st.pattern_fill;
      return model::FixedElement{std::move(shape), x, y, cx, cy};
    };
    std::optional<model::FixedElement> picture;
    // If no picture can be built from the record, picture stays empty and the shape falls back to
    // its other paint.
    if (st.fill_picture_embed && !s.use_background_fill) {
      PictureRecord record;
      record.embed = st.fill_picture_embed;
      record.crop = st.fill_picture_crop;
      record.fill_rect = st.fill_picture_fill_rect;
      record.tile = st.fill_picture_tile;
      record.custom_paths = reader.custom_paths();
      record.opacity = st.fill_picture_opacity;
      record.preset = st.shape_preset;
      // Guides are in 100000ths: 16667 becomes 0.16667. Only the first one is passed on.
      if (!st.shape_adjust_values.empty()) record.adjust = st.shape_adjust_values[0] / 100000.0;
      record.outline = outline;
      record.shadow = shadow;
      record.inner_shadow = st.inner_shadow;
      record.soft_edge = soft_edge;
      record.rotation = rotation;
      record.flip_h = reader.flip_h();
      record.flip_v = reader.flip_v();
      record.grayscale = st.fill_picture_grayscale;
      record.duotone = st.fill_picture_duotone;
      picture = pictures_->build(record, PictureFrame{x, y, cx, cy});
    }

    // A paragraph with a list marker counts as text even when its runs show nothing, because the
    // marker is printed.
    bool has_text = false;
    for (const auto& p : reader.paragraphs())
      if (paragraph_has_visible_text(p.paragraph.runs) || p.marker.kind != ListMarker::Kind::None) has_text = true;
    // Without text there is one element at most: the picture, or else the outline if it has a
    // fill, line, gradient or pattern. A shadow or bevel alone draws nothing.
    if (!has_text) {
      if (picture) page_.elements.push_back(std::move(*picture));
      else if (geometry && (fill || outline || gradient || st.pattern_fill)) page_.elements.push_back(shape_element());
      return;
    }
    // Must run before the next step, which moves the paragraphs out of the reader.
    apply_autofit(reader.paragraphs(), st.text_body_props);
    model::TextBoxShape box;
    box.blocks = paragraphs_to_blocks(std::move(reader.paragraphs()));
    const auto& body = st.text_body_props;
    box.insets = model::Insets{body.inset_top, body.inset_right, body.inset_bottom, body.inset_left};
    box.vertical_anchor = body.vertical ? 1 : body.anchor;
    if (body.vertical) box.text_rotation = body.vertical_angle;
    box.no_clip = body.wrap_none ? 1 : 0;
    // Text that PowerPoint fitted without a scale starts at the top should ours run over.
    box.clamp_slack = body.autofit && !body.font_scale && !body.line_spacing_reduction ? 1 : 0;
    // The text box below is given a flat fill, its opacity, an outline and a rotation. Paint
    // beyond that, including a line that is partly transparent, has to go into an element of its
    // own.
    const bool needs_shape = st.pattern_fill || gradient || shadow || st.inner_shadow || soft_edge || bevel ||
                             (line_alpha && *line_alpha < 1.0);
    if (picture) {
      page_.elements.push_back(std::move(*picture));
      if (!body.vertical) box.rotation = rotation;
    } else if (needs_shape || !plain) {
      // The shape goes in before the box so that the text lies on top. The box itself gets no fill
      // or outline here, or the paint would be drawn twice.
      page_.elements.push_back(shape_element());
      if (!body.vertical) box.rotation = rotation;
      // Text that has a rectangle inside the outline is placed there and the work is done;
      // otherwise it uses the full box or the text transform below.
      if (const auto inner = text_rectangle(reader, defined_text_rect, x, y, cx, cy, rotation)) {
        page_.elements.push_back(model::FixedElement{std::move(box), inner->x, inner->y, inner->width, inner->height});
        return;
      }
    } else {
      box.fill = fill;
      box.fill_opacity = fill_alpha;
      box.outline = outline;
      box.rotation = rotation;
    }
    const auto& tx = st.text_xfrm;
    // Both sides must be at least 1 EMU, so a transform that is absent or has no area leaves the
    // text in the shape's box.
    if (tx.cx >= 1 && tx.cy >= 1) {
      // A text transform of its own: the shape's box keeps the paint, the text moves.
      model::TextBoxShape frame = box;
      frame.blocks.clear();
      page_.elements.push_back(model::FixedElement{std::move(frame), x, y, cx, cy});
      double tx_x = static_cast<double>(tx.x) / kEmuPerPt, tx_y = static_cast<double>(tx.y) / kEmuPerPt;
      double tx_cx = static_cast<double>(tx.cx) / kEmuPerPt, tx_cy = static_cast<double>(tx.cy) / kEmuPerPt;
      box.fill.reset();
      box.fill_opacity.reset();
      box.outline.reset();
      box.geometry.reset();
      const auto turn = reader.text_xfrm_rotation();
      if (turn || rotation) {
        // The text turns with the shape and then by its own angle, brought into 0 to 360: 300 and
        // 90 give 30, and -90 alone gives 270.
        double degrees = std::fmod(turn.value_or(0.0) + rotation.value_or(0.0), 360.0);
        if (degrees < 0) degrees += 360.0;
        box.rotation = degrees;
      }
      if (std::isfinite(tx_x) && std::isfinite(tx_y) && std::isfinite(tx_cx) && std::isfinite(tx_cy))
        page_.elements.push_back(model::FixedElement{std::move(box), tx_x, tx_y, tx_cx, tx_cy});
      return;
    }
    page_.elements.push_back(model::FixedElement{std::move(box), x, y, cx, cy});
  }

  struct Rect {
    double x, y, width, height;
  };

  // Where the text of a shape with a text rectangle of its own goes: the inner box, its
  // centre turned with the shape.
  static std::optional<Rect> text_rectangle(const ShapeReader& reader, const std::optional<drawingml::TextRect>& defined,
                                            double x, double y, double cx, double cy, std::optional<double> rotation) {
    const auto& st = reader.state();
    if (!st.shape_preset) return std::nullopt;
    // fmod folds full turns away, so 360 counts as 0 and -540 as -180. At any angle other than
    // none or a half turn the result is none and the text keeps the shape's whole box.
    const double turn = std::fmod(rotation.value_or(0.0), 360.0);
    const bool upright = std::fabs(turn) <= 1e-9 || std::fabs(std::fabs(turn) - 180.0) <= 1e-9;
    if (!upright) return std::nullopt;
    std::optional<model::Insets> insets;
    const auto& custom = reader.custom_text_rect();
    const std::optional<drawingml::TextRect>& rect = reader.custom_paths().empty() ? defined : custom;
    // The rectangle holds left, top, right and bottom as fractions of the box. With cx 200 and a
    // rectangle from 0.1 to 0.9 across, the left and right insets are 20 each and the text is 160
    // wide. The preset insets are asked for when no rectangle is known and the shape has no paths
    // of its own.
    if (rect && (!reader.custom_paths().empty() || defined))
      insets = model::Insets{cy * (*rect)[1], cx * (1.0 - (*rect)[2]), cy * (1.0 - (*rect)[3]), cx * (*rect)[0]};
    else if (reader.custom_paths().empty())
      insets = preset_text_rect_insets(*st.shape_preset, cx, cy, st.shape_adjust_values);
    if (!insets) return std::nullopt;
    // Insets larger than the box give a width or height of 0, not a negative one.
    const double width = std::max(cx - insets->left - insets->right, 0.0);
    const double height = std::max(cy - insets->top - insets->bottom, 0.0);
    double centre_x = x + insets->left + width / 2.0, centre_y = y + insets->top + height / 2.0;
    // A half turn carries the inner box to the opposite side: in a box from 0 to 100, a centre at
    // 30 moves to 70. The element is then rotated about its own centre, so the text lands where
    // the turned shape has its room.
    if (std::fabs(std::fabs(turn) - 180.0) <= 1e-9) {
      centre_x = 2.0 * (x + cx / 2.0) - centre_x;
      centre_y = 2.0 * (y + cy / 2.0) - centre_y;
    }
    const Rect inner{centre_x - width / 2.0, centre_y - height / 2.0, width, height};
    if (!std::isfinite(inner.x) || !std::isfinite(inner.y) || !std::isfinite(inner.width) || !std::isfinite(inner.height))
      return std::nullopt;
    return inner;
  }

  // Pointers into the frames handed to the constructor; either may be null.
  struct InheritedLayers {
    const PlaceholderFrame* layout = nullptr;
    const PlaceholderFrame* master = nullptr;
  };

  // The layout placeholder a slide placeholder matches, and the master's of that one's
  // kind (of the slide placeholder's own kind without a layout match).
  InheritedLayers inherited_layers(const ShapeState& s) const {
    if (!inherited_ || !s.reader) return {};
    const auto& st = s.reader->state();
    const auto& type = s.picture ? st.picture_placeholder_type : st.shape_placeholder_type;
    const auto& idx = s.picture ? st.picture_placeholder_idx : st.shape_placeholder_idx;
    InheritedLayers found;
    const auto* layout = drawingml::find_inherited_placeholder(placeholders_.layout, type, idx);
    // The distance of the match from the start of its list is its index, which the frame list
    // shares. Sorting or filtering one list without the other would pair placeholders with the
    // wrong frames.
    if (layout) found.layout = layout_frames_[static_cast<std::size_t>(layout - placeholders_.layout.data())];
    // A slide placeholder may carry an index and no type. The matched layout entry then tells the
    // kind to look for in the master.
    const auto& kind_type = layout && layout->type ? layout->type : type;
    if (const auto* master = drawingml::find_placeholder_by_kind(placeholders_.master, kind_type))
      found.master = master_frames_[static_cast<std::size_t>(master - placeholders_.master.data())];
    return found;
  }

  // The layout's match first, then the master's of that kind, then the master's of the
  // shape's own kind.
  const PlaceholderFrame* inherited_frame(const ShapeState& s) const {
    // A frame found here has a box for certain, since finish_shape collects no placeholder without
    // one. The caller can copy it without a further check.
    if (!inherited_ || !s.reader) return nullptr;
    const auto& st = s.reader->state();
    const auto& type = s.picture ? st.picture_placeholder_type : st.shape_placeholder_type;
    const auto& idx = s.picture ? st.picture_placeholder_idx : st.shape_placeholder_idx;
    auto frame_of = [](const std::vector<drawingml::LayoutPlaceholder>& list,
                       const std::vector<const PlaceholderFrame*>& frames,
                       const drawingml::LayoutPlaceholder* found) -> const PlaceholderFrame* {
      return found ? frames[static_cast<std::size_t>(found - list.data())] : nullptr;
    };
    const auto* layout = drawingml::find_inherited_placeholder(placeholders_.layout, type, idx);
    if (layout) return frame_of(placeholders_.layout, layout_frames_, layout);
    const auto* master = drawingml::find_placeholder_by_kind(placeholders_.master, type);
    return frame_of(placeholders_.master, master_frames_, master);
  }

  void finish_picture(const ShapeState& s, double x, double y, double cx, double cy) {
    if (!s.reader) return;
    const drawingml::ShapeReadState& st = s.reader->state();
    PictureRecord record;
    record.svg_embed = st.picture_svg_embed;
    record.embed = st.picture_embed;
    record.crop = st.picture_crop;
    record.fill_rect = st.picture_fill_rect;
    record.tile = st.picture_tile;
    record.custom_paths = s.reader->custom_paths();
    record.live_feed = st.picture_live_feed;
    record.opacity = st.picture_opacity;
    record.preset = st.picture_preset;
    record.adjust = st.picture_adjust;
    // A picture's outline needs both a colour and a width that was given; no theme line steps in.
    // A join or cap of 255 means not given and becomes 0.
    if (st.picture_line_color && st.picture_line_width >= 0)
      record.outline = model::LineStyle{static_cast<double>(st.picture_line_width) / kEmuPerPt, *st.picture_line_color,
                                        static_cast<model::DashStyle>(st.picture_line_dash),
                                        static_cast<std::uint8_t>(st.picture_line_join == 255 ? 0 : st.picture_line_join),
                                        static_cast<std::uint8_t>(st.picture_line_cap == 255 ? 0 : st.picture_line_cap)};
    record.shadow = st.shadow;
    record.inner_shadow = st.inner_shadow;
    record.soft_edge = st.soft_edge;
    record.rotation = s.reader->rotation();
    record.flip_h = s.reader->flip_h();
    record.flip_v = s.reader->flip_v();
    record.grayscale = st.picture_grayscale;
    record.duotone = st.picture_duotone;
    record.layers = st.picture_layers;
    // Comes after the picture's own properties are in the record, because it fills only the gaps
    // they leave.
    if (s.placeholder) inherit_placeholder_look(s, record);
    if (auto element = pictures_->build(record, PictureFrame{x, y, cx, cy})) page_.elements.push_back(std::move(*element));
  }

  // A picture in a picture placeholder takes the placeholder's geometry, outline and
  // effects wherever its own properties leave them out; an effect list of its own, even
  // an empty one, replaces all of the placeholder's effects.
  void inherit_placeholder_look(const ShapeState& s, PictureRecord& record) const {
    const drawingml::ShapeReadState& st = s.reader->state();
    const auto [layout_match, master_match] = inherited_layers(s);
    // The layout is asked first, and the first layer that offers a geometry, outline or effect
    // ends the loop, even if the picture had its own value for it. The looks of the two layers are
    // therefore not mixed.
    for (const PlaceholderFrame* from : {layout_match, master_match}) {
      if (!from) continue;
      if (!st.picture_preset && record.custom_paths.empty()) {
        if (!from->custom_geometry.empty()) record.custom_paths = from->custom_geometry;
        else if (from->preset) record.preset = from->preset;
      }
      if (!record.outline && !st.picture_line_color && from->outline) record.outline = from->outline;
      const bool effects = from->shadow || from->inner_shadow || from->soft_edge;
      if (!st.effects_listed && effects) {
        record.shadow = from->shadow;
        record.inner_shadow = from->inner_shadow;
        record.soft_edge = from->soft_edge;
      }
      if (from->preset || !from->custom_geometry.empty() || from->outline || effects) break;
    }
  }

  const DeckContext& deck_;
  xml::Reader* reader_ = nullptr;  // the walk's own, for colours that read their modifiers
  const std::string& part_path_;
  bool layer_;
  model::FixedPage& page_;
  std::vector<ConversionWarning>& warnings_;
  std::vector<PlaceholderFrame>* collected_;
  const std::vector<PlaceholderFrame>* inherited_;
  std::optional<PictureElementBuilder> pictures_;
  // Outermost group first; empty means that coordinates are already the page's.
  std::vector<GroupMap> groups_;
  GroupFill group_fill_ = GroupFill::None;  // of the group head being read
  std::optional<GroupPaint> group_paint_;
  // Groups opened whose head has not closed yet; they count towards the depth limit although they
  // are not in groups_.
  std::size_t pending_groups_ = 0;
  Frame group_frame_;
  bool in_group_head_ = false;
  std::optional<model::LinkTarget> group_click_;
  // Depth of the group being skipped, counted with the group itself; 0 when nothing is skipped.
  std::size_t skip_depth_ = 0;
  std::uint64_t paragraph_bytes_ = 0;
  bool warned_depth_ = false;
  std::optional<ShapeState> shape_;
  std::size_t shape_depth_ = 0;
  // Filled once by the constructor and handed to the reader of each shape in the part.
  ShapeTreeText text_;
  drawingml::PlaceholderContext placeholders_;
  std::vector<const PlaceholderFrame*> layout_frames_, master_frames_;  // beside placeholders_'s lists
};

// The part's first relationship whose target holds `kind`, in document order.
std::optional<std::string> related_part(const qv::zip::Archive& archive, const std::string& part,
                                        std::string_view kind) {
  // The test is on the target's text, not on the relationship's type: "slideLayout" is found in
  // "../slideLayouts/slideLayout2.xml". The result is resolved against the part that holds the
  // relationship. A part without relationships gives none.
  const auto rels = read_part_text(archive, relationships_part_path(part));
  if (!rels) return std::nullopt;
  for (const auto& rel : parse_relationships(*rels))
    if (rel.target.find(kind) != std::string::npos) return resolve_part_target(part, rel.target);
  return std::nullopt;
}

// A master's own theme: a deck of several masters gives each its theme. None of its own,
// or no cache to hold it, gives the deck's.
const Theme& master_theme(const DeckContext& deck, const std::string& master_path) {
  // The reference returned points into the cache or at the deck's theme, so it is good for as long
  // as those are. A master without a theme stores a copy of the deck's, which saves looking for it
  // again on the next slide.
  if (!deck.master_themes) return *deck.theme;
  auto found = deck.master_themes->find(master_path);
  if (found == deck.master_themes->end()) {
    std::optional<Theme> theme;
    if (const auto path = related_part(*deck.archive, master_path, "theme"))
      if (const auto text = read_part_text(*deck.archive, *path)) {
        theme = parse_theme(*text);
        theme->part_path = *path;
      }
    found = deck.master_themes->emplace(master_path, theme ? std::move(*theme) : *deck.theme).first;
  }
  return found->second;
}

// The lvl1pPr defRPr sizes of the master's titleStyle, bodyStyle and otherStyle.
MasterTextSizes read_master_text_sizes(const std::string& xml) {
  // target points at the size of the style now open and is null outside the three. A read error
  // ends the scan and returns the sizes found so far.
  MasterTextSizes sizes;
  xml::Reader reader(xml);
  std::optional<double>* target = nullptr;
  while (true) {
    auto event = reader.next();
    if (!event || event.value().is(xml::EventKind::Eof)) return sizes;
    const xml::Event& e = event.value();
    const std::string_view name = e.local_name();
    if (e.is(xml::EventKind::Start)) {
      if (name == "titleStyle") target = &sizes.title;
      else if (name == "bodyStyle") target = &sizes.body;
      else if (name == "otherStyle") target = &sizes.other;
    } else if (e.is(xml::EventKind::End) && (name == "titleStyle" || name == "bodyStyle" || name == "otherStyle")) {
      target = nullptr;
    }
    // The first usable size of a style is kept and later ones are passed over.
    if (!target || !e.opens() || name != "defRPr" || target->has_value()) continue;
    const auto& open = reader.open_elements();
    const std::size_t skip = e.is(xml::EventKind::Start) ? 1 : 0;
    if (open.size() < skip + 1 || xml::local_name(open[open.size() - skip - 1]) != "lvl1pPr") continue;
    // Sizes are in hundredths of a point: 4400 is 44 pt. Values of 0 or less and those above 4000
    // pt are ignored, leaving the size unset.
    if (const auto size = int_attr(e, "sz"); size && *size > 0 && *size <= 400000)
      *target = static_cast<double>(*size) / 100.0;
  }
}

// The master's title, body and other text styles, read whole.
void read_master_text_styles(const DeckContext& deck, const std::string& xml, MasterTextSizes& sizes) {
  // Scheme colours in the styles resolve through the deck passed in, so the caller hands over one
  // that carries the master's own theme and colour map.
  drawingml::DrawingTheme theme{deck.theme->colors, deck.color_map, deck.theme->fonts()};
  xml::Reader reader(xml);
  while (true) {
    auto event = reader.next();
    if (!event || event.value().is(xml::EventKind::Eof)) return;
    const xml::Event& e = event.value();
    if (!e.is(xml::EventKind::Start)) continue;
    const std::string_view name = e.local_name();
    if (name == "titleStyle") sizes.title_style = drawingml::read_list_style(reader, theme);
    else if (name == "bodyStyle") sizes.body_style = drawingml::read_list_style(reader, theme);
    else if (name == "otherStyle") sizes.other_style = drawingml::read_list_style(reader, theme);
  }
}

}  // namespace

// Walks one part and appends its shapes to page, which may already hold others. After a failure
// the page can hold part of the shapes: walk_layers drops such a page and read_pptx_slide returns
// the error.
ConvertOutcome<void> walk_shape_tree(const DeckContext& deck, const std::string& part_path,
                                     const std::string& xml, bool layer, model::FixedPage& page,
                                     std::vector<ConversionWarning>& warnings,
                                     std::vector<PlaceholderFrame>* collected,
                                     const std::vector<PlaceholderFrame>* inherited,
                                     const MasterTextSizes& sizes) {
  ShapeTreeWalk walk(deck, part_path, layer, page, warnings, collected, inherited, sizes);
  return walk.run(xml);
}

namespace {

// A layer's own page, holding only what its shapes read from the slide: the background.
model::FixedPage background_only(const model::FixedPage& page) {
  // A separate page also lets walk_layers throw away what a failed or hidden layer has drawn
  // without touching anything else. Its size stays unset.
  model::FixedPage layer;
  layer.background_color = page.background_color;
  layer.background_gradient = page.background_gradient;
  layer.background_angle = page.background_angle;
  layer.background_path = page.background_path;
  return layer;
}

// The layout's and master's parts and what is read from them alone.
SlideLayers read_slide_layers(const DeckContext& deck, const std::optional<std::string>& layout_path) {
  // The master is reached through the layout, so without a layout path every field stays at its
  // default and the deck's theme is used.
  SlideLayers layers;
  if (layout_path) layers.master_path = related_part(*deck.archive, *layout_path, "slideMaster");
  if (layout_path) layers.layout_xml = read_part_text(*deck.archive, *layout_path);
  if (layers.master_path) layers.master_xml = read_part_text(*deck.archive, *layers.master_path);
  const Theme& theme = layers.master_path ? master_theme(deck, *layers.master_path) : *deck.theme;
  if (layers.master_xml) layers.master_color_map = read_master_color_map(*layers.master_xml);
  // The layout's override is read on top of the master's map, so the master's must be known first.
  // The background below uses the result and relies on this line having set it.
  if (layers.layout_xml) layers.layout_color_map = read_color_map_override(*layers.layout_xml, layers.master_color_map);
  if (layers.layout_xml) {
    layers.layout_background =
        read_layer_background(*layers.layout_xml, *layout_path, theme, *layers.layout_color_map);
  }
  if (layers.master_xml) {
    layers.master_background =
        read_layer_background(*layers.master_xml, *layers.master_path, theme, layers.master_color_map);
  }
  if (layers.master_xml) {
    // The deck's own theme and map may belong to another master; this copy makes the styles read
    // with the right ones.
    DeckContext master_deck = deck;
    master_deck.theme = &theme;
    master_deck.color_map = layers.master_color_map;
    // This assigns the whole struct, so it has to come before the styles, which are written into
    // the same one.
    layers.sizes = read_master_text_sizes(*layers.master_xml);
    read_master_text_styles(master_deck, *layers.master_xml, layers.sizes);
  }
  return layers;
}

// Returns the cached entry, filling it at first use. The reference stays valid while other layouts
// are added, because std::map does not move its entries. What is stored here is shared by the
// slides on this layout, so it must not depend on the slide that happened to come first.
SlideLayers& layers_of(const DeckContext& deck, const std::string& layout_path, SlideLayerCache& cache) {
  auto found = cache.find(layout_path);
  if (found == cache.end()) found = cache.emplace(layout_path, read_slide_layers(deck, layout_path)).first;
  return found->second;
}

// showMasterSp="0" on a part's root: the shapes of the layers under it are not drawn.
bool hides_lower_shapes(std::string_view xml) {
  // The first element that opens is the root, and it alone decides. A missing attribute, or a part
  // that cannot be read, means the lower shapes are shown.
  xml::Reader reader(xml);
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return false;
    if (!event->opens()) continue;
    const auto show = attr_value(*event, "showMasterSp");
    return show && (*show == "0" || *show == "false");
  }
}

WalkedLayers walk_layers(const DeckContext& master_deck, const DeckContext& layout_deck, const SlideLayers& layers,
                         const std::optional<std::string>& layout_path, const model::FixedPage& page) {
  // The background is noted with the result because shapes may have been painted with it;
  // walked_over compares it before the walk is used for another slide.
  WalkedLayers walked;
  walked.background_color = page.background_color;
  walked.background_gradient = page.background_gradient;
  walked.background_angle = page.background_angle;
  walked.background_path = page.background_path;
  std::vector<PlaceholderFrame> master_frames, layout_frames;
  if (layers.master_xml) {
    model::FixedPage layer = background_only(page);
    // The master's placeholders are still inherited when its shapes are hidden.
    const bool shown = !layers.layout_xml || !hides_lower_shapes(*layers.layout_xml);
    // The walk stands before the test of shown, so it runs and collects frames even when the
    // shapes are hidden. Warnings go straight to the result and are kept in either case.
    if (walk_shape_tree(master_deck, *layers.master_path, *layers.master_xml, true, layer, walked.warnings,
                        &master_frames, nullptr, layers.sizes)
            .ok() &&
        shown) {
      for (auto& element : layer.elements) walked.elements.push_back(std::move(element));
      for (auto& link : layer.links) walked.links.push_back(std::move(link));
    }
    // Must be set before the layout is walked: the constructor sorts the frames into layout and
    // master lists by this flag.
    for (auto& frame : master_frames) frame.from_master = true;
  }
  if (layers.layout_xml) {
    model::FixedPage layer = background_only(page);
    if (walk_shape_tree(layout_deck, *layout_path, *layers.layout_xml, true, layer, walked.warnings, &layout_frames,
                        &master_frames, layers.sizes)
            .ok()) {
      for (auto& element : layer.elements) walked.elements.push_back(std::move(element));
      for (auto& link : layer.links) walked.links.push_back(std::move(link));
    }
  }
  // Appended after the layout's walk, which holds pointers to the master's frames while it runs.
  layout_frames.insert(layout_frames.end(), master_frames.begin(), master_frames.end());
  walked.frames = std::move(layout_frames);
  return walked;
}

}  // namespace

// Builds the page of one slide. An unreadable slide part is an error for the caller, while a
// missing layout or master only means that nothing comes from it.
ConvertOutcome<model::FixedPage> read_pptx_slide(const DeckContext& deck, const std::string& slide_path,
                                                 std::vector<ConversionWarning>& warnings) {
  auto slide_part = read_pptx_part(*deck.archive, slide_path);
  if (!slide_part.ok()) return slide_part.error();
  const std::optional<std::string> slide_xml = std::move(slide_part).value();
  model::FixedPage page;
  page.width = deck.width;
  page.height = deck.height;
  const auto layout_path = related_part(*deck.archive, slide_path, "slideLayout");
  // Holds the layers for this call when there is no cache or the slide has no layout; layers then
  // refers to it, so it has to live as long as the function.
  SlideLayers own_layers;
  SlideLayers& layers = deck.slide_layers && layout_path ? layers_of(deck, *layout_path, *deck.slide_layers)
                                                         : (own_layers = read_slide_layers(deck, layout_path));
  const std::optional<std::string>& master_path = layers.master_path;

  // Each layer reads its colours through its own map.
  const Theme& theme = master_path ? master_theme(deck, *master_path) : *deck.theme;
  DeckContext master_deck = deck;
  master_deck.theme = &theme;
  master_deck.color_map = layers.master_color_map;
  DeckContext layout_deck = master_deck;
  if (layers.layout_color_map) layout_deck.color_map = *layers.layout_color_map;
  // Starts from the master's context, not the layout's: a colour map override in the layout
  // applies to the layout's shapes and does not reach the slide's.
  DeckContext slide_deck = master_deck;
  slide_deck.color_map = read_color_map_override(*slide_xml, master_deck.color_map);

  // The slide's own background wins, then the layout's, then the master's. It has to be on the
  // page before any layer is walked, because the walks copy it from there.
  std::optional<SlideBackground> background = read_layer_background(*slide_xml, slide_path, theme, slide_deck.color_map);
  if (!background) background = layers.layout_background;
  if (!background) background = layers.master_background;
  std::optional<model::FixedElement> background_picture;
  std::map<std::string, drawingml::LoadedPicture> background_pictures;
  if (background) {
    background_picture =
        apply_slide_background(*deck.archive, *background, page, deck.picture_cache, background_pictures, warnings);
  }

  // A layer that fails adds nothing.
  // Layout placeholders come before the master's, so that the layout's box wins.
  const MasterTextSizes& sizes = layers.sizes;
  WalkedLayers walked_now;
  // A kept walk is usable when the layers were found not to depend on the slide and were walked
  // over an equal background.
  const bool reuse = layers.same_for_every_slide.value_or(false) && layers.walked && layers.walked->walked_over(page);
  if (!reuse) {
    walked_now = walk_layers(master_deck, layout_deck, layers, layout_path, page);
    // Done once for each cached layout, by the first slide over it, at the cost of a second walk.
    // Without a cache there is no later slide to save work for, so the test is left out.
    if (!layers.same_for_every_slide && deck.slide_layers) {
      // The same layers as another slide would see them: a layer that shows the slide's
      // number or jumps relative to it comes out otherwise.
      DeckContext other_master = master_deck, other_layout = layout_deck;
      // Slide 3 is tried as slide 4: if the layers print the number, the two walks differ and
      // later slides walk them anew.
      for (DeckContext* other : {&other_master, &other_layout}) {
        other->slide_number += 1;
        other->current_slide += 1;
      }
      layers.same_for_every_slide =
          same_layers(walked_now, walk_layers(other_master, other_layout, layers, layout_path, page));
    }
    // Only the latest walk is kept, so a slide with another background replaces it. It is copied
    // and not moved because walked_now is still read below.
    if (layers.same_for_every_slide.value_or(false)) layers.walked = walked_now;
  }
  const WalkedLayers& walked = reuse ? *layers.walked : walked_now;
  // Hiding removes the layers' elements and links from this slide. Their frames are still passed
  // to the slide's walk, so its placeholders keep their boxes and styles.
  if (!hides_lower_shapes(*slide_xml)) {
    page.elements.insert(page.elements.end(), walked.elements.begin(), walked.elements.end());
    page.links.insert(page.links.end(), walked.links.begin(), walked.links.end());
  }
  // Appends after the layers' elements, so the slide's shapes lie above them. The walk keeps
  // pointers into walked.frames, which outlives it.
  auto walked_slide =
      walk_shape_tree(slide_deck, slide_path, *slide_xml, false, page, warnings, nullptr, &walked.frames, sizes);
  if (!walked_slide.ok()) return walked_slide.error();
  // Added for a reused walk too, so a slide reports the same warnings whether or not its layers
  // came from the cache.
  warnings.insert(warnings.end(), walked.warnings.begin(), walked.warnings.end());
  // The shape walk leaves diagram frames out, and this pass supplies their elements. They come
  // after the slide's shapes and therefore lie above them, as do the charts that follow.
  for (auto& element : read_slide_smartart(slide_deck, slide_path, *slide_xml)) page.elements.push_back(std::move(element));
  for (auto& element : read_slide_charts(*deck.archive, slide_path, *slide_xml, theme, slide_deck.color_map, warnings))
    page.elements.push_back(std::move(element));
  // Put in front at the very end, so the picture lies under everything the layers and the slide
  // have added.
  if (background_picture) page.elements.insert(page.elements.begin(), std::move(*background_picture));
  // Runs once the page is complete, so that runs from the layers, diagrams and charts are covered
  // as well.
  fill_missing_run_families(page, default_run_family(theme));
  return page;
}

// Warnings are compared by their displayed text. The backgrounds are left out because the two
// walks compared here are made over the same page.
bool same_layers(const WalkedLayers& a, const WalkedLayers& b) {
  const auto same_warnings = [](const ConversionWarning& x, const ConversionWarning& y) {
    return x.display() == y.display();
  };
  return a.elements == b.elements && a.links == b.links &&
         std::equal(a.warnings.begin(), a.warnings.end(), b.warnings.begin(), b.warnings.end(), same_warnings);
}

}  // namespace kestrevane::parser::pptx
