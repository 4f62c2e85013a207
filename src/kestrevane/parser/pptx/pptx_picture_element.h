// The image element of a picture (p:pic) or of a shape's picture fill: which of its
// parts to show, and the effects and clips baked into the bytes the engine is given.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/fixed_element.h"
#include "kestrevane/parser/drawingml/picture_shapes.h"
#include "kestrevane/parser/drawingml/picture_tile.h"
#include "kestrevane/parser/drawingml/theme_parts.h"
#include "zip/archive.h"

namespace kestrevane::parser::pptx {

struct PictureRecord {
  std::optional<std::string> svg_embed;  // the SVG variant, shown before the raster blip
  std::optional<std::string> embed;
  std::vector<std::string> layers;  // further candidates, in their order
  std::optional<drawingml::RectFractions> crop;
  std::optional<drawingml::RectFractions> fill_rect;
  std::optional<drawingml::PictureTile> tile;
  std::optional<double> opacity;
  std::optional<std::string> preset;
  std::optional<double> adjust;  // the preset's first adjust value as a fraction
  std::vector<model::SubPath> custom_paths;
  std::optional<model::LineStyle> outline;
  std::optional<model::Shadow> shadow;
  std::optional<model::Shadow> inner_shadow;
  std::optional<double> soft_edge;  // pt
  std::optional<double> rotation;
  bool flip_h = false;
  bool flip_v = false;
  bool grayscale = false;
  std::optional<std::array<model::Rgb, 2>> duotone;  // the tones of black and of white
  bool live_feed = false;
};

struct PictureFrame {
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;  // pt
};

// Builds the picture elements of one shape-tree part, reading each picture part once.
class PictureElementBuilder {
 public:
  PictureElementBuilder(const qv::zip::Archive& archive, const std::string& part_path,
                        const std::unordered_map<std::string, drawingml::IndexedRelationship>& relationships,
                        std::map<std::string, drawingml::LoadedPicture>* deck_cache,
                        std::vector<ConversionWarning>& warnings);

  // None when no candidate part can be shown: with a warning naming the parts when the
  // picture has some, silently when it names none that exist.
  std::optional<model::FixedElement> build(const PictureRecord& record, const PictureFrame& frame);

 private:
  struct Candidate {
    std::string path;
    const drawingml::LoadedPicture* picture = nullptr;
  };
  std::optional<Candidate> load(const std::optional<std::string>& id);
  void warn_unsupported_layers(const PictureRecord& record);
  std::optional<Candidate> choose(const PictureRecord& record);
  // Grey and fading, baked into a raster.
  void bake_tones(model::Image& image, const PictureRecord& record, const Candidate& source,
                  const drawingml::ShownPixels& shown);
  void clip_to_outline(model::Image& image, const PictureRecord& record, const drawingml::ImagePlacement& whole,
                       const drawingml::ShownPixels& shown, const PictureFrame& frame);

  const qv::zip::Archive& archive_;
  const std::string& part_path_;
  const std::unordered_map<std::string, drawingml::IndexedRelationship>& relationships_;
  std::map<std::string, drawingml::LoadedPicture>* deck_cache_;
  std::vector<ConversionWarning>& warnings_;
  std::map<std::string, drawingml::LoadedPicture> own_pictures_;
  std::map<std::tuple<std::string, double, long long>, std::optional<std::vector<std::uint8_t>>> faded_;
};

// The outline a picture's preset gives when it is neither a rectangle nor one of the
// outlines the image writer clips itself (ellipse, rounded rectangle): closed sub-paths
// in fractions of the frame; empty for those.
std::vector<model::SubPath> picture_preset_paths(const std::optional<std::string>& preset,
                                                 std::optional<double> adjust, double width, double height);

}  // namespace kestrevane::parser::pptx
