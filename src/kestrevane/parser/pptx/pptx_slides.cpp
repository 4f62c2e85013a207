#include "kestrevane/parser/pptx/pptx_slides.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <optional>

#include "base/number_parse.h"
#include "kestrevane/model/block.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/pptx/pptx_deck_background.h"
#include "kestrevane/parser/pptx/pptx_deck_charts.h"
#include "kestrevane/parser/pptx/pptx_deck_groups.h"
#include "kestrevane/parser/pptx/pptx_deck_properties.h"
#include "kestrevane/parser/pptx/pptx_deck_smartart.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::pptx {

namespace {

constexpr double kEmuPerPt = 12700.0;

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

bool flag_attr(const xml::Event& tag, std::string_view name) {
  const auto text = attr_value(tag, name);
  return text && (*text == "1" || *text == "true");
}

// A start tag carries its modifiers (lumMod, tint, ...): read through its end tag.
std::optional<model::Rgb> color_of(const DeckContext& deck, xml::Reader& reader, const xml::Event& tag) {
  if (tag.is(xml::EventKind::Start)) return drawingml::read_color(reader, tag, deck.theme, deck.color_map).color;
  return drawingml::color_from_element(tag, deck.theme, deck.color_map);
}

bool is_color_tag(std::string_view name) { return name == "srgbClr" || name == "sysClr" || name == "schemeClr"; }

struct GroupMap {
  GroupTransform transform;
  std::size_t first_element = 0;  // the group's children start here on the page
};

struct Frame {
  double x = 0.0, y = 0.0, cx = 0.0, cy = 0.0, ch_x = 0.0, ch_y = 0.0, ch_cx = 0.0, ch_cy = 0.0;
  bool has_ext = false;
  double rotation = 0.0;
  bool flip_h = false, flip_v = false;
};

// The shape being read: a sp, cxnSp or pic.
struct ShapeState {
  bool picture = false;
  bool placeholder = false;
  std::string ph_type = "body";
  std::optional<std::string> ph_idx;
  Frame frame;
  std::optional<double> rotation;
  std::optional<model::Rgb> fill;
  bool no_fill = false;
  std::optional<model::LineStyle> line;
  bool line_off = false;
  bool ellipse = false;
  std::string blip;
  model::Insets insets{3.6, 7.2, 3.6, 7.2};
  std::uint8_t anchor = 0;
  bool has_text_body = false;
  std::vector<model::Paragraph> paragraphs;
  std::optional<model::Table> table;
  std::string diagram_data;  // relationship id of a SmartArt frame's data part
  std::optional<model::LinkTarget> click;
  std::size_t first_element = 0;
  std::optional<StyleReference> fill_ref, line_ref;
  std::optional<model::Rgb> font_ref_color;
};

std::optional<model::ImageFormat> sniff_image(std::span<const std::uint8_t> data) {
  auto starts = [&](std::string_view magic) {
    return data.size() >= magic.size() && std::memcmp(data.data(), magic.data(), magic.size()) == 0;
  };
  if (starts("\x89PNG")) return model::ImageFormat::Png;
  if (starts("\xFF\xD8\xFF")) return model::ImageFormat::Jpeg;
  if (starts("GIF8")) return model::ImageFormat::Gif;
  if (starts("BM")) return model::ImageFormat::Bmp;
  if (starts("II*") || starts("MM")) return model::ImageFormat::Tiff;
  const std::string_view head(reinterpret_cast<const char*>(data.data()), std::min<std::size_t>(data.size(), 512));
  if (head.find("<svg") != std::string_view::npos) return model::ImageFormat::Svg;
  return std::nullopt;
}

class ShapeTreeWalk {
 public:
  ShapeTreeWalk(const DeckContext& deck, const std::string& part_path, bool layer, model::FixedPage& page,
                std::vector<ConversionWarning>& warnings, std::vector<PlaceholderFrame>* collected,
                const std::vector<PlaceholderFrame>* inherited, const MasterTextSizes& sizes)
      : deck_(deck), part_path_(part_path), layer_(layer), page_(page), warnings_(warnings),
        collected_(collected), inherited_(inherited), sizes_(sizes) {
    if (const auto rels = read_part_text(*deck.archive, relationships_part_path(part_path)))
      rels_ = parse_relationship_map(*rels);
    part_rels_ = load_part_relationships(*deck.archive, part_path, deck.slide_index, deck.current_slide);
  }

  ConvertOutcome<void> run(const std::string& text) {
    xml::Reader reader(text);
    reader_ = &reader;
    while (true) {
      auto event = reader.next();
      if (!event) return ConvertError::parse("XML error in slide: " + event.error());
      const xml::Event& e = event.value();
      if (e.is(xml::EventKind::Eof)) break;
      const auto& open = reader.open_elements();
      if (skip_depth_ != 0) {
        // Inside a group too deep to read: wait for its end.
        if (e.is(xml::EventKind::End) && open.size() + 1 == skip_depth_) skip_depth_ = 0;
        continue;
      }
      if (e.opens()) on_open(e, open);
      else if (e.is(xml::EventKind::End)) on_end(e, open);
      else if (e.is(xml::EventKind::Text) || e.is(xml::EventKind::CData)) on_text(e);
    }
    return {};
  }

 private:
  // The local name of the ancestor `n` levels up (0 the parent) of the current event.
  static std::string_view ancestor(const std::vector<std::string_view>& open, std::size_t n, bool self_open) {
    // For a Start event the reader already lists the element itself.
    const std::size_t skip = self_open ? 1 : 0;
    if (open.size() < skip + n + 1) return {};
    return xml::local_name(open[open.size() - skip - n - 1]);
  }

  void on_open(const xml::Event& e, const std::vector<std::string_view>& open) {
    const std::string_view name = e.local_name();
    const bool self = e.is(xml::EventKind::Start);
    const std::string_view parent = ancestor(open, 0, self);
    const std::string_view grand = ancestor(open, 1, self);
    if (!shape_) {
      if (name == "grpSp" && self) {
        if (groups_.size() + pending_groups_ >= kMaxGroupDepth) {
          skip_depth_ = open.size();
          if (!warned_depth_) {
            warned_depth_ = true;
            warnings_.push_back(ConversionWarning::partial_rendering(
                "PPTX", "group shape", "nested more than 32 levels deep; its shapes are omitted"));
          }
          return;
        }
        group_frame_ = Frame{};
        in_group_head_ = true;
        ++pending_groups_;
        return;
      }
      if (in_group_head_ && name == "hlinkClick" && parent == "cNvPr" && groups_.empty()) {
        group_click_ = resolve_click_target(part_rels_, attr_value(e, "r:id"), attr_value(e, "action"));
        return;
      }
      if (in_group_head_ && name == "xfrm" && parent == "grpSpPr") {
        if (const auto rot = int_attr(e, "rot")) group_frame_.rotation = static_cast<double>(*rot) / 60000.0;
        group_frame_.flip_h = flag_attr(e, "flipH");
        group_frame_.flip_v = flag_attr(e, "flipV");
        return;
      }
      if (in_group_head_ && parent == "xfrm" && grand == "grpSpPr") {
        read_xfrm_child(e, name, group_frame_);
        return;
      }
      if ((name == "sp" || name == "cxnSp" || name == "pic" || name == "graphicFrame") && self) {
        close_group_head();
        shape_.emplace();
        shape_->first_element = page_.elements.size();
        shape_->picture = name == "pic";
        shape_->line_off = name != "cxnSp";
        return;
      }
      return;
    }
    ShapeState& s = *shape_;
    if (name == "hlinkClick" && parent == "cNvPr") {
      s.click = resolve_click_target(part_rels_, attr_value(e, "r:id"), attr_value(e, "action"));
      return;
    }
    if (name == "ph") {
      s.placeholder = true;
      if (const auto type = attr_value(e, "type")) s.ph_type = *type == "ctrTitle" ? "title" : *type;
      s.ph_idx = attr_value(e, "idx");
    }
    else if (parent == "xfrm" && (grand == "spPr" || grand == "graphicFrame")) read_xfrm_child(e, name, s.frame);
    else if (name == "tbl" && self && !s.table) {
      static const Theme kEmptyTheme;
      const TableContext context{deck_.deck_theme ? deck_.deck_theme : &kEmptyTheme, &deck_.color_map,
                                 layer_ ? nullptr : deck_.table_styles, deck_.default_size, &part_rels_};
      // A table that cannot be read drops its frame.
      if (auto table = read_table(*reader_, context); table.ok()) s.table = std::move(table).value();
      else s.diagram_data = "-";
    }
    else if (name == "relIds" && parent == "graphicData") {
      if (const auto dm = attr_value(e, "r:dm")) s.diagram_data = *dm;
    }
    else if (name == "xfrm" && parent == "spPr") {
      if (const auto rot = int_attr(e, "rot"); rot && *rot != 0) s.rotation = static_cast<double>(*rot) / 60000.0;
    } else if (name == "prstGeom" && parent == "spPr") s.ellipse = attr_value(e, "prst") == std::optional<std::string>("ellipse");
    else if (name == "noFill" && parent == "spPr") s.no_fill = true;
    else if (is_color_tag(name) && parent == "solidFill" && grand == "spPr") s.fill = color_of(deck_, *reader_, e);
    else if (name == "ln" && parent == "spPr") {
      s.line_off = false;
      s.line = model::LineStyle{};
      s.line->width = emu_pt(e, "w").value_or(0.75);
    } else if (name == "noFill" && parent == "ln") s.line_off = true;
    else if (is_color_tag(name) && parent == "solidFill" && grand == "ln") {
      if (!s.line) s.line = model::LineStyle{.width = 0.75};
      if (const auto color = color_of(deck_, *reader_, e)) s.line->color = *color;
    } else if ((name == "fillRef" || name == "lnRef") && parent == "style") {
      auto& ref = name == "fillRef" ? s.fill_ref : s.line_ref;
      ref = StyleReference{int_attr(e, "idx").value_or(0), std::nullopt};
      if (self) ref->color = read_reference_color();
    } else if (name == "fontRef" && parent == "style" && self) {
      s.font_ref_color = read_reference_color();
    } else if (name == "blip") {
      if (const auto id = attr_value(e, "r:embed")) s.blip = *id;
    } else if (name == "txBody") s.has_text_body = true;
    else if (name == "bodyPr") read_body(e, s);
    else if (name == "p" && parent == "txBody") {
      s.paragraphs.emplace_back();
      paragraph_size_.reset();
    } else if (name == "pPr" && parent == "p" && !s.paragraphs.empty()) {
      const auto algn = attr_value(e, "algn");
      if (algn == std::optional<std::string>("ctr")) s.paragraphs.back().style.alignment = 1;
      else if (algn == std::optional<std::string>("r")) s.paragraphs.back().style.alignment = 2;
      else if (algn == std::optional<std::string>("just")) s.paragraphs.back().style.alignment = 3;
      else if (algn == std::optional<std::string>("l")) s.paragraphs.back().style.alignment = 0;
    } else if ((name == "r" || name == "fld") && parent == "p" && !s.paragraphs.empty()) {
      run_.emplace();
      run_->style.size = default_size(s);
    } else if (name == "br" && parent == "p" && !s.paragraphs.empty()) {
      model::Run brk;
      brk.text = "\u000B";
      brk.style.size = default_size(s);
      s.paragraphs.back().runs.push_back(std::move(brk));
    } else if ((name == "rPr" || name == "endParaRPr") && (run_ || name == "endParaRPr")) {
      if (name == "endParaRPr") {
        if (const auto size = int_attr(e, "sz"); size && *size > 0 && *size <= 400000)
          paragraph_size_ = static_cast<double>(*size) / 100.0;
        return;
      }
      read_run_properties(e, run_->style);
    } else if (run_ && name == "latin" && parent == "rPr") {
      if (const auto face = attr_value(e, "typeface"); face && !face->empty()) {
        // Theme references name the theme's heading or body font.
        if ((*face)[0] != '+') run_->style.font_family = *face;
        else if (deck_.deck_theme)
          if (auto resolved = resolve_theme_font_ref(deck_.deck_theme->fonts(), *face); resolved && !resolved->starts_with("+"))
            run_->style.font_family = std::move(resolved);
      }
    } else if (run_ && is_color_tag(name) && parent == "solidFill" && grand == "rPr") {
      if (const auto color = color_of(deck_, *reader_, e)) run_->style.color = *color;
    } else if (run_ && name == "hlinkClick" && parent == "rPr") {
      run_->link = resolve_click_target(part_rels_, attr_value(e, "r:id"), attr_value(e, "action"));
    } else if (run_ && name == "t") in_text_ = self;
  }

  // A style reference's colour child, with its modifiers; reads to the reference's end.
  std::optional<model::Rgb> read_reference_color() {
    std::optional<model::Rgb> color;
    while (true) {
      auto next = reader_->next();
      if (!next || next->is(xml::EventKind::Eof) || next->is(xml::EventKind::End)) return color;
      if (next->opens() && is_color_tag(next->local_name())) color = color_of(deck_, *reader_, *next);
    }
  }

  double default_size(const ShapeState& s) const {
    std::optional<double> size = sizes_.other;
    if (s.placeholder) size = s.ph_type == "title" ? sizes_.title : sizes_.body;
    return size.value_or(deck_.default_size);
  }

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

  static void read_body(const xml::Event& e, ShapeState& s) {
    if (const auto v = emu_pt(e, "lIns"); v && *v >= 0) s.insets.left = *v;
    if (const auto v = emu_pt(e, "tIns"); v && *v >= 0) s.insets.top = *v;
    if (const auto v = emu_pt(e, "rIns"); v && *v >= 0) s.insets.right = *v;
    if (const auto v = emu_pt(e, "bIns"); v && *v >= 0) s.insets.bottom = *v;
    const auto anchor = attr_value(e, "anchor");
    if (anchor == std::optional<std::string>("ctr")) s.anchor = 1;
    else if (anchor == std::optional<std::string>("b")) s.anchor = 2;
  }

  static void read_run_properties(const xml::Event& e, model::TextStyle& style) {
    // Sizes are hundredths of a point; the format caps them at 4000 pt.
    if (const auto size = int_attr(e, "sz"); size && *size > 0 && *size <= 400000)
      style.size = static_cast<double>(*size) / 100.0;
    if (attr_value(e, "b")) style.bold = flag_attr(e, "b") ? model::TriState::On : model::TriState::Off;
    if (attr_value(e, "i")) style.italic = flag_attr(e, "i") ? model::TriState::On : model::TriState::Off;
    if (const auto u = attr_value(e, "u")) style.underline = *u == "none" ? model::TriState::Off : model::TriState::On;
    if (const auto strike = attr_value(e, "strike"))
      style.strike = *strike == "noStrike" ? model::TriState::Off : model::TriState::On;
  }

  void close_group_head() {
    if (!in_group_head_) return;
    in_group_head_ = false;
    --pending_groups_;
    GroupMap map;
    map.transform = GroupTransform{group_frame_.x,    group_frame_.y,     group_frame_.cx,       group_frame_.cy,
                                   group_frame_.ch_x, group_frame_.ch_y,  group_frame_.ch_cx,    group_frame_.ch_cy,
                                   group_frame_.rotation, group_frame_.flip_h, group_frame_.flip_v};
    map.first_element = page_.elements.size();
    groups_.push_back(map);
  }

  void on_text(const xml::Event& e) {
    if (!in_text_ || !run_) return;
    const auto text = e.text();
    if (text) run_->text += text->view();
  }

  void on_end(const xml::Event& e, const std::vector<std::string_view>& open) {
    const std::string_view name = e.local_name();
    if (!shape_) {
      if (name == "grpSp") {
        if (in_group_head_) close_group_head();
        if (!groups_.empty()) {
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
        close_group_head();
      }
      return;
    }
    ShapeState& s = *shape_;
    const std::string_view parent = ancestor(open, 0, false);
    if (name == "t") in_text_ = false;
    else if ((name == "r" || name == "fld") && parent == "p" && run_) {
      if (!run_->text.empty() && !s.paragraphs.empty()) s.paragraphs.back().runs.push_back(std::move(*run_));
      run_.reset();
    } else if (name == "p" && parent == "txBody" && !s.paragraphs.empty()) {
      auto& paragraph = s.paragraphs.back();
      if (paragraph.runs.empty()) {
        // Keeps the empty line's height.
        model::Run empty;
        empty.text = "\uE000\uE001";
        empty.style.size = paragraph_size_.value_or(default_size(s));
        paragraph.runs.push_back(std::move(empty));
      }
    } else if (name == "sp" || name == "cxnSp" || name == "pic" || name == "graphicFrame") {
      finish_shape();
      if (shape_->click && groups_.empty()) {
        const std::size_t first = std::min(shape_->first_element, page_.elements.size());
        push_link_area(page_.links, std::span(page_.elements).subspan(first), *shape_->click);
      }
      shape_.reset();
    }
  }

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
    if (collected_ && s.placeholder && s.frame.has_ext && groups_.empty())
      collected_->push_back({s.ph_type, s.ph_idx, s.frame.x, s.frame.y, s.frame.cx, s.frame.cy});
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
    std::optional<model::LineStyle> outline;
    if (s.line && !s.line_off) outline = s.line;
    std::optional<model::Rgb> fill = s.no_fill ? std::nullopt : s.fill;
    // The shape's style fills in what its own properties leave open.
    static const Theme kNoTheme;
    const Theme& theme = deck_.deck_theme ? *deck_.deck_theme : kNoTheme;
    if (!fill && !s.no_fill && s.fill_ref) fill = theme_fill_color(theme, *s.fill_ref, deck_.color_map);
    if (!s.line && s.line_ref) outline = theme_line(theme, *s.line_ref);
    if (s.font_ref_color)
      for (auto& paragraph : s.paragraphs)
        for (auto& run : paragraph.runs)
          if (!run.style.color) run.style.color = s.font_ref_color;
    bool has_text = false;
    for (const auto& paragraph : s.paragraphs)
      for (const auto& run : paragraph.runs)
        if (run.text != "\uE000\uE001") has_text = true;
    if (has_text) {
      model::TextBoxShape box;
      box.fill = fill;
      box.outline = outline;
      box.insets = s.insets;
      box.vertical_anchor = s.anchor;
      box.rotation = s.rotation;
      if (s.ellipse) box.geometry = model::shape_geometry::Ellipse{};
      for (auto& paragraph : s.paragraphs) box.blocks.push_back(model::Block{std::move(paragraph)});
      page_.elements.push_back(model::FixedElement{std::move(box), x, y, cx, cy});
      return;
    }
    if (!fill && !outline) return;
    model::Shape shape;
    shape.fill = fill;
    shape.outline = outline;
    shape.rotation = s.rotation;
    if (s.ellipse) shape.geometry = model::shape_geometry::Ellipse{};
    page_.elements.push_back(model::FixedElement{std::move(shape), x, y, cx, cy});
  }

  // By index first, then by type, in the order the layers were read.
  const PlaceholderFrame* inherited_frame(const ShapeState& s) const {
    if (!inherited_) return nullptr;
    if (s.ph_idx)
      for (const auto& frame : *inherited_)
        if (frame.idx == s.ph_idx) return &frame;
    for (const auto& frame : *inherited_)
      if (frame.type == s.ph_type) return &frame;
    return nullptr;
  }

  void finish_picture(const ShapeState& s, double x, double y, double cx, double cy) {
    const auto rel = rels_.find(s.blip);
    if (s.blip.empty() || rel == rels_.end()) return;
    const std::string path = resolve_part_target(part_path_, rel->second);
    // Each part is read once per tree, however many pictures name it.
    // The deck's cache when there is one: a master's picture is read once, not once a slide.
    auto& pictures = deck_.picture_cache ? *deck_.picture_cache : pictures_;
    auto cached = pictures.find(path);
    if (cached == pictures.end()) {
      std::vector<std::uint8_t> data;
      if (auto read = deck_.archive->read_bytes(path, kMaxPartBytes)) data.assign(read.value().begin(), read.value().end());
      cached = pictures.emplace(path, std::move(data)).first;
    }
    const std::vector<std::uint8_t>& bytes = cached->second;
    const auto format = sniff_image(bytes);
    if (!format) {
      warnings_.push_back(ConversionWarning::skipped("PPTX", "picture " + path + " could not be read"));
      return;
    }
    model::Image image;
    image.data = bytes;
    image.format = *format;
    image.width = cx;
    image.height = cy;
    image.rotation = s.rotation;
    page_.elements.push_back(model::FixedElement{std::move(image), x, y, cx, cy});
  }

  const DeckContext& deck_;
  xml::Reader* reader_ = nullptr;  // the walk's own, for colours that read their modifiers
  const std::string& part_path_;
  bool layer_;
  model::FixedPage& page_;
  std::vector<ConversionWarning>& warnings_;
  std::vector<PlaceholderFrame>* collected_;
  const std::vector<PlaceholderFrame>* inherited_;
  MasterTextSizes sizes_;
  RelationshipMap rels_;
  PartRelationships part_rels_;
  std::map<std::string, std::vector<std::uint8_t>> pictures_;
  std::vector<GroupMap> groups_;
  std::size_t pending_groups_ = 0;
  Frame group_frame_;
  bool in_group_head_ = false;
  std::optional<model::LinkTarget> group_click_;
  std::size_t skip_depth_ = 0;
  bool warned_depth_ = false;
  std::optional<ShapeState> shape_;
  std::optional<model::Run> run_;
  std::optional<double> paragraph_size_;
  bool in_text_ = false;
};

// The part's first relationship whose target holds `kind`, in document order.
std::optional<std::string> related_part(const qv::zip::Archive& archive, const std::string& part,
                                        std::string_view kind) {
  const auto rels = read_part_text(archive, relationships_part_path(part));
  if (!rels) return std::nullopt;
  for (const auto& rel : parse_relationships(*rels))
    if (rel.target.find(kind) != std::string::npos) return resolve_part_target(part, rel.target);
  return std::nullopt;
}

// The lvl1pPr defRPr sizes of the master's titleStyle, bodyStyle and otherStyle.
MasterTextSizes read_master_text_sizes(const std::string& xml) {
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
    if (!target || !e.opens() || name != "defRPr" || target->has_value()) continue;
    const auto& open = reader.open_elements();
    const std::size_t skip = e.is(xml::EventKind::Start) ? 1 : 0;
    if (open.size() < skip + 1 || xml::local_name(open[open.size() - skip - 1]) != "lvl1pPr") continue;
    if (const auto size = int_attr(e, "sz"); size && *size > 0 && *size <= 400000)
      *target = static_cast<double>(*size) / 100.0;
  }
}

}  // namespace

ConvertOutcome<void> walk_shape_tree(const DeckContext& deck, const std::string& part_path,
                                     const std::string& xml, bool layer, model::FixedPage& page,
                                     std::vector<ConversionWarning>& warnings,
                                     std::vector<PlaceholderFrame>* collected,
                                     const std::vector<PlaceholderFrame>* inherited,
                                     const MasterTextSizes& sizes) {
  ShapeTreeWalk walk(deck, part_path, layer, page, warnings, collected, inherited, sizes);
  return walk.run(xml);
}

ConvertOutcome<model::FixedPage> read_pptx_slide(const DeckContext& deck, const std::string& slide_path,
                                                 std::vector<ConversionWarning>& warnings) {
  auto slide_part = read_pptx_part(*deck.archive, slide_path);
  if (!slide_part.ok()) return slide_part.error();
  const std::optional<std::string> slide_xml = std::move(slide_part).value();
  model::FixedPage page;
  page.width = deck.width;
  page.height = deck.height;
  const auto layout_path = related_part(*deck.archive, slide_path, "slideLayout");
  std::optional<std::string> master_path;
  if (layout_path) master_path = related_part(*deck.archive, *layout_path, "slideMaster");
  std::optional<std::string> layout_xml, master_xml;
  if (layout_path) layout_xml = read_part_text(*deck.archive, *layout_path);
  if (master_path) master_xml = read_part_text(*deck.archive, *master_path);

  // Each layer reads its colours through its own map.
  static const Theme kEmptyTheme;
  const Theme& theme = deck.deck_theme ? *deck.deck_theme : kEmptyTheme;
  DeckContext master_deck = deck;
  master_deck.color_map = master_xml ? read_master_color_map(*master_xml) : identity_color_map();
  DeckContext layout_deck = master_deck;
  if (layout_xml) layout_deck.color_map = read_color_map_override(*layout_xml, master_deck.color_map);
  DeckContext slide_deck = master_deck;
  slide_deck.color_map = read_color_map_override(*slide_xml, master_deck.color_map);

  std::optional<SlideBackground> background = read_layer_background(*slide_xml, slide_path, theme, slide_deck.color_map);
  if (!background && layout_xml)
    background = read_layer_background(*layout_xml, *layout_path, theme, layout_deck.color_map);
  if (!background && master_xml)
    background = read_layer_background(*master_xml, *master_path, theme, master_deck.color_map);
  std::optional<model::FixedElement> background_picture;
  if (background) background_picture = apply_slide_background(*deck.archive, *background, page);

  // A layer that fails adds nothing.
  // Layout placeholders come before the master's, so that the layout's box wins.
  std::vector<PlaceholderFrame> master_frames, layout_frames;
  const MasterTextSizes sizes = master_xml ? read_master_text_sizes(*master_xml) : MasterTextSizes{};
  std::vector<ConversionWarning> layer_warnings;
  if (master_xml) {
    model::FixedPage layer;
    if (walk_shape_tree(master_deck, *master_path, *master_xml, true, layer, layer_warnings, &master_frames, nullptr, sizes).ok()) {
      for (auto& element : layer.elements) page.elements.push_back(std::move(element));
      for (auto& link : layer.links) page.links.push_back(std::move(link));
    }
  }
  if (layout_xml) {
    model::FixedPage layer;
    if (walk_shape_tree(layout_deck, *layout_path, *layout_xml, true, layer, layer_warnings, &layout_frames, &master_frames, sizes).ok()) {
      for (auto& element : layer.elements) page.elements.push_back(std::move(element));
      for (auto& link : layer.links) page.links.push_back(std::move(link));
    }
  }
  layout_frames.insert(layout_frames.end(), master_frames.begin(), master_frames.end());
  auto walked = walk_shape_tree(slide_deck, slide_path, *slide_xml, false, page, warnings, nullptr, &layout_frames, sizes);
  if (!walked.ok()) return walked.error();
  for (auto& warning : layer_warnings) warnings.push_back(std::move(warning));
  for (auto& element : read_slide_smartart(slide_deck, slide_path, *slide_xml)) page.elements.push_back(std::move(element));
  for (auto& element : read_slide_charts(*deck.archive, slide_path, *slide_xml, theme, slide_deck.color_map, warnings))
    page.elements.push_back(std::move(element));
  if (background_picture) page.elements.insert(page.elements.begin(), std::move(*background_picture));
  fill_missing_run_families(page, default_run_family(theme));
  return page;
}

}  // namespace kestrevane::parser::pptx
