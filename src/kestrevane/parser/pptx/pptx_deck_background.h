// Slide, layout and master backgrounds: solid, gradient, picture and theme references.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/fixed_element.h"
#include "kestrevane/model/page.h"
#include "kestrevane/parser/drawingml/picture_shapes.h"
#include "kestrevane/parser/drawingml/picture_tile.h"
#include "kestrevane/parser/pptx/pptx_deck_theme.h"
#include "zip/archive.h"

namespace kestrevane::parser::pptx {

struct BackgroundGradient {
  std::vector<model::GradientStop> stops;
  double angle = 0.0;  // degrees
  std::optional<model::GradientPath> path;
};

struct FillBackground {
  std::optional<model::Rgb> color;
  std::optional<BackgroundGradient> gradient;
};

struct BackgroundPicture {
  std::string part_path;  // the layer, or the theme, whose relationships name the picture
  std::string relationship_id;
  std::optional<drawingml::PictureTile> tile;  // none: stretched over the slide
  std::optional<std::array<model::Rgb, 2>> duotone;  // the tones of black and of white
};

struct SlideBackground {
  std::optional<BackgroundGradient> gradient;
  std::optional<BackgroundPicture> picture;
  std::optional<model::PatternFill> pattern;
  std::optional<model::Rgb> color;
};

std::optional<model::Rgb> read_background_color(std::string_view xml, const ThemeColorMap& colors,
                                                const ColorMap& color_map);

std::optional<BackgroundGradient> read_background_gradient(std::string_view xml, const ThemeColorMap& colors,
                                                           const ColorMap& color_map);

// One theme fill entry read as a background, `reference` standing for phClr.
std::optional<FillBackground> background_from_fill_style(std::string_view fill_xml,
                                                         const std::optional<model::Rgb>& reference,
                                                         const Theme& theme, const ColorMap& color_map);

// fillRef: fill style idx (1-based) read as a background, the reference colour as phClr.
// None for noFill, an idx outside the list or a style that gives nothing.
std::optional<FillBackground> theme_fill_style(const Theme& theme, const StyleReference& ref, const ColorMap& color_map);

// effectRef: the outer shadow of effect style idx (1-based), the reference colour as
// phClr. None for an idx outside the list or a style without one.
std::optional<model::Shadow> theme_effect_shadow(const Theme& theme, const StyleReference& ref,
                                                 const ColorMap& color_map);

// effectRef: the top bevel of effect style idx (1-based), only as a frontal camera under a
// three-point light from the top shows it. None for an idx outside the list or a style
// without one.
std::optional<model::Bevel> theme_effect_bevel(const Theme& theme, std::int64_t idx);

// The background one layer declares; none sends the caller on to the next layer. A theme
// reference (bgRef) takes its entry of the theme's fill lists, of any kind, a picture
// named by the theme part's own relationships.
std::optional<SlideBackground> read_layer_background(std::string_view xml, const std::string& part_path,
                                                     const Theme& theme, const ColorMap& color_map);

// Puts the background's colour and gradient on the page; a picture or a pattern comes
// back as a slide-sized element for the caller to draw lowest.
// A picture that cannot be shown is left out with a warning naming its part.
std::optional<model::FixedElement> apply_slide_background(const qv::zip::Archive& archive,
                                                          const SlideBackground& background,
                                                          model::FixedPage& page,
                                                          std::map<std::string, drawingml::LoadedPicture>* picture_cache,
                                                          std::map<std::string, drawingml::LoadedPicture>& own_pictures,
                                                          std::vector<ConversionWarning>& warnings);

}  // namespace kestrevane::parser::pptx
