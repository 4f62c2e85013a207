// The shapes of a slide's shape tree as the walker reads them: shape, picture and text
// body elements into one reading state, and the finished paragraphs into blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/block.h"
#include "kestrevane/model/list.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/parser/drawingml/custom_geometry.h"
#include "kestrevane/parser/drawingml/effects_links.h"
#include "kestrevane/parser/drawingml/list_styles.h"
#include "kestrevane/parser/drawingml/shape_elements.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::pptx {

namespace dml = drawingml;

struct ListMarker {
  enum class Kind : std::uint8_t { None, Bullet, Number };
  Kind kind = Kind::None;
  std::optional<model::TextStyle> style;
  std::string character;
  std::optional<model::NumberingFormat> pattern;
  bool start_given = false;
  std::uint32_t start_at = 0;
  std::uint32_t level = 0;
};

struct SlideParagraph {
  model::Paragraph paragraph;
  std::optional<double> end_size;
  ListMarker marker;
};

// Appends, merging into the last run when style and link match.
void push_run(std::vector<model::Run>& runs, model::Run run);
ListMarker paragraph_list_marker(const drawingml::BulletSpec& bullet, std::uint32_t level,
                                 const std::vector<model::Run>& runs, const std::optional<model::TextStyle>& first_own,
                                 const model::TextStyle& end_style, const model::TextStyle& level_style);
// The family of the paragraph mark: the last run's with one, else (without runs) the
// mark's own, else the theme's minor face.
std::optional<std::string> paragraph_mark_font(const model::TextStyle& end_style, const ThemeFonts& fonts,
                                               const std::vector<model::Run>* runs);
void insert_hangul_punctuation_breaks(std::vector<model::Run>& runs);
bool paragraph_has_visible_text(const std::vector<model::Run>& runs);
void restyle_line_break_runs(std::vector<model::Run>& runs, const model::TextStyle& level_style);
// PowerPoint lets the spaces that end a paragraph or a line before a break hang past it:
// they count neither in the line's fit nor in its alignment.
void drop_line_end_spaces(std::vector<model::Run>& runs);
// Runs of a shrunk text body get the scale; line spacing gets the reduction.
void apply_autofit(std::vector<SlideParagraph>& paragraphs, const drawingml::TextBodyProps& props);
// Marked paragraphs in a row become lists.
std::vector<model::Block> paragraphs_to_blocks(std::vector<SlideParagraph> paragraphs);

// The text rectangle of the presets that have one of their own, as insets in points
// (top, right, bottom, left); none for every other preset.
std::optional<model::Insets> preset_text_rect_insets(std::string_view preset, double width, double height,
                                                     const std::vector<double>& adjust);

// What every shape of one shape-tree part shares.
struct ShapeTreeText {
  drawingml::DrawingTheme theme;
  drawingml::LevelStyles default_style;  // shapes that are not placeholders
  const drawingml::PlaceholderContext* placeholders = nullptr;
  drawingml::PartRelationships relationships;
  double default_size = 18.0;
  std::uint64_t slide_number = 0;  // what slide-number fields show
};

// One sp, cxnSp or pic, read element by element.
class ShapeReader {
 public:
  ShapeReader(const ShapeTreeText& context, bool picture);

  // A start tag inside the shape; some elements are read through their end here.
  void on_start(xml::Reader& reader, const xml::Event& tag);
  void on_empty(const xml::Event& tag);
  void on_end(std::string_view local_name);
  void on_text(const xml::Event& event);

  drawingml::ShapeReadState& state() { return state_; }
  const drawingml::ShapeReadState& state() const { return state_; }
  std::vector<SlideParagraph>& paragraphs() { return paragraphs_; }
  const std::vector<model::SubPath>& custom_paths() const { return custom_paths_; }
  const std::optional<dml::TextRect>& custom_text_rect() const { return custom_text_rect_; }
  // The shape gives a custGeom, whether or not any of its paths could be read.
  bool custom_geometry_read() const { return custom_geometry_read_; }
  const std::optional<model::LinkTarget>& shape_link() const { return shape_link_; }
  std::optional<double> rotation() const { return rotation_; }
  std::optional<double> text_xfrm_rotation() const { return text_rotation_; }
  bool flip_h() const { return flip_h_; }
  bool flip_v() const { return flip_v_; }
  const std::optional<drawingml::LevelStyles>& own_list_style() const { return own_list_style_; }
  const std::optional<drawingml::BodyPrValues>& first_body() const { return first_body_; }
  std::optional<std::int64_t> fill_ref_index() const { return fill_ref_index_; }
  std::optional<std::int64_t> line_ref_index() const { return line_ref_index_; }
  std::optional<std::int64_t> effect_ref_index() const { return effect_ref_index_; }
  bool has_text_body() const { return has_text_body_; }

 private:
  void start_text_body();
  void start_paragraph();
  void start_run(const model::TextStyle& base);
  void end_run();
  void end_paragraph();
  void color_start(xml::Reader& reader, const xml::Event& tag);
  void end_solid_fill();
  void link_click(const xml::Event& tag);
  void read_own_transform(const xml::Event& tag);

  const ShapeTreeText& context_;
  drawingml::ShapeReadState state_;
  std::vector<SlideParagraph> paragraphs_;
  std::vector<model::SubPath> custom_paths_;
  std::optional<dml::TextRect> custom_text_rect_;
  bool custom_geometry_read_ = false;
  std::optional<model::LinkTarget> shape_link_;
  std::optional<model::LinkTarget> run_link_;
  std::optional<model::TextStyle> first_run_own_;
  std::optional<double> rotation_;
  std::optional<double> text_rotation_;
  bool flip_h_ = false;
  bool flip_v_ = false;
  std::optional<drawingml::LevelStyles> own_list_style_;
  std::optional<drawingml::BodyPrValues> first_body_;
  std::optional<std::int64_t> fill_ref_index_;
  std::optional<std::int64_t> line_ref_index_;
  std::optional<std::int64_t> effect_ref_index_;
  // The open solidFill's target until a colour reaches it.
  dml::ColorTarget uncoloured_fill_ = dml::ColorTarget::None;
  std::string run_text_;
  std::optional<std::string> field_type_;
  std::optional<std::string> run_symbol_font_;  // the run's sym typeface
  bool in_text_ = false;
  bool in_line_break_ = false;
  bool has_text_body_ = false;
};

}  // namespace kestrevane::parser::pptx
