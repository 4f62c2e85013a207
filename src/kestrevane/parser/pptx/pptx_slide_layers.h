// What every slide over one layout takes from that layout and its master, read once.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/page.h"
#include "kestrevane/parser/pptx/pptx_deck_background.h"
#include "kestrevane/parser/pptx/pptx_deck_theme.h"
#include "kestrevane/parser/pptx/pptx_slides.h"

namespace kestrevane::parser::pptx {

// The placed shapes of the master and layout layers, walked over one page background.
struct WalkedLayers {
  std::optional<model::Rgb> background_color;
  std::optional<std::vector<model::GradientStop>> background_gradient;
  double background_angle = 0.0;
  std::optional<model::GradientPath> background_path;
  std::vector<model::FixedElement> elements;  // the master's, then the layout's
  std::vector<model::LinkArea> links;
  std::vector<PlaceholderFrame> frames;  // the layout's, then the master's
  std::vector<ConversionWarning> warnings;

  bool walked_over(const model::FixedPage& page) const {
    return background_color == page.background_color && background_gradient == page.background_gradient &&
           background_angle == page.background_angle && background_path == page.background_path;
  }
};

struct SlideLayers {
  std::optional<std::string> master_path;
  std::optional<std::string> layout_xml, master_xml;
  ColorMap master_color_map = identity_color_map();
  std::optional<ColorMap> layout_color_map;
  std::optional<SlideBackground> layout_background, master_background;
  MasterTextSizes sizes;
  // Text fields and slide jumps read the slide's own number and place: layers holding
  // them are walked again for every slide. Known after the first slide over them.
  std::optional<bool> same_for_every_slide;
  std::optional<WalkedLayers> walked;
};

// By layout part path.
using SlideLayerCache = std::map<std::string, SlideLayers>;

// Whether two walks of the same layers came out alike.
bool same_layers(const WalkedLayers& a, const WalkedLayers& b);

}  // namespace kestrevane::parser::pptx
