// One slide with its master and layout layers as a fixed page.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/page.h"
#include "kestrevane/parser/drawingml/line_fill.h"
#include "kestrevane/parser/drawingml/list_styles.h"
#include "kestrevane/parser/theme_colors.h"
#include "kestrevane/parser/theme_fonts.h"
#include "zip/archive.h"

namespace kestrevane::parser::pptx {

struct DeckContext {
  const qv::zip::Archive* archive = nullptr;
  ThemeColorMap theme;
  ColorMap color_map;  // bg1, tx1, ... to theme slot names
  double width = 720.0;
  double height = 540.0;
  double default_size = 18.0;
  ThemeFonts fonts;
  std::vector<drawingml::ThemeLineStyle> line_styles;  // the theme's, for lnRef
  // Slide part path to its output position, for links between slides.
  std::map<std::string, std::uint64_t> slide_index;
  std::uint64_t slide_count = 0;
  std::map<std::string, std::uint64_t> slide_numbers;  // 1-based, in the deck's own order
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
