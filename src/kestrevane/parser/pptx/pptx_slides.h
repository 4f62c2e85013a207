// One slide with its master and layout layers as a fixed page.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/page.h"
#include "kestrevane/parser/drawingml/list_styles.h"
#include "kestrevane/parser/pptx/pptx_deck_links.h"
#include "kestrevane/parser/pptx/pptx_deck_tables.h"
#include "kestrevane/parser/pptx/pptx_deck_theme.h"
#include "kestrevane/parser/drawingml/picture_shapes.h"
#include "kestrevane/parser/pptx/pptx_preset_geometry.h"
#include "kestrevane/parser/theme_colors.h"
#include "zip/archive.h"

namespace kestrevane::parser::pptx {

struct SlideLayers;

struct DeckContext {
  const qv::zip::Archive* archive = nullptr;
  const Theme* theme = &empty_theme();  // colours, fonts and style lists
  ColorMap color_map;  // bg1, tx1, ... to theme slot names
  double width = 720.0;
  double height = 540.0;
  double default_size = 18.0;
  const TableStyleMap* table_styles = nullptr;  // none: tables take no deck style
  // Expected page index of each selected slide, for jumps between slides.
  const SlideIndex* slide_index = nullptr;
  std::uint64_t slide_count = 0;  // pages expected
  std::uint64_t current_slide = 0;
  std::uint64_t slide_number = 0;  // the slide's 1-based position in the deck, for its fields
  // Picture part path to its bytes, shared by the slides of one deck.
  std::map<std::string, drawingml::LoadedPicture>* picture_cache = nullptr;
  // Master part path to the theme it names, read once per deck; none: every master takes `theme`.
  std::map<std::string, Theme>* master_themes = nullptr;
  // Layout part path to its layers, read once per deck; none: every slide reads its own.
  std::map<std::string, SlideLayers>* slide_layers = nullptr;
};

// A placeholder's box in a layout or master, for slide placeholders without their own.
struct PlaceholderFrame {
  std::string type;  // "title" also for ctrTitle; "body" when the part gives none
  std::optional<std::string> idx;
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
  std::optional<std::string> raw_type;  // as written
  std::optional<drawingml::LevelStyles> list_style;
  std::optional<drawingml::BodyPrValues> body_properties;
  std::optional<drawingml::DrawingColor> fill;
  bool no_fill = false;
  std::optional<std::string> preset;
  std::vector<model::SubPath> custom_geometry;
  // The outline and effects a picture placed in it takes when it sets none of its own.
  std::optional<model::LineStyle> outline;
  std::optional<model::Shadow> shadow;
  std::optional<model::Shadow> inner_shadow;
  std::optional<double> soft_edge;
  bool from_master = false;
};

// First-level text sizes of a master's text styles.
struct MasterTextSizes {
  std::optional<double> title;
  std::optional<double> body;
  std::optional<double> other;
  drawingml::LevelStyles title_style;
  drawingml::LevelStyles body_style;
  drawingml::LevelStyles other_style;
};

// Groups nested deeper than this are skipped whole.
inline constexpr std::size_t kMaxGroupDepth = 32;

// Appends the placed elements of one shape tree part. `layer` leaves out placeholder
// shapes, as master and layout layers do. A malformed part fails with "XML error in
// slide: {}".
ConvertOutcome<void> walk_shape_tree(const DeckContext& deck, const std::string& part_path,
                                     const std::string& xml, bool layer, model::FixedPage& page,
                                     std::vector<ConversionWarning>& warnings,
                                     std::vector<PlaceholderFrame>* collected = nullptr,
                                     const std::vector<PlaceholderFrame>* inherited = nullptr,
                                     const MasterTextSizes& sizes = {});

// The slide at `slide_path` over its layout and master.
ConvertOutcome<model::FixedPage> read_pptx_slide(const DeckContext& deck, const std::string& slide_path,
                                                 std::vector<ConversionWarning>& warnings);

}  // namespace kestrevane::parser::pptx
