#include "kestrevane/parser/pptx/pptx_picture_element.h"

#include <cmath>

#include "kestrevane/parser/drawingml/picture_svg.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/pptx/pptx_pictures.h"
#include "kestrevane/parser/pptx/pptx_preset_geometry.h"

namespace kestrevane::parser::pptx {
namespace {

constexpr drawingml::ImageKind kSvgKind = 5;

std::string file_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string svg_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<std::uint8_t> svg_bytes(const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

// Pixels of the whole picture where it is shown, for effects baked at the page's resolution.
drawingml::ShownPixels shown_pixels(const drawingml::ImagePlacement& whole, double width, double height) {
  return {whole.width * width * drawingml::kBakedPictureDpi / 72.0, whole.height * height * drawingml::kBakedPictureDpi / 72.0};
}

}  // namespace

std::vector<model::SubPath> picture_preset_paths(const std::optional<std::string>& preset,
                                                 std::optional<double> adjust, double width, double height) {
  if (!preset || *preset == "rect") return {};
  if (drawingml::clip_kind_for_preset(preset, adjust).first != model::CornerShape::None) return {};
  std::vector<double> raw;
  if (adjust && std::isfinite(*adjust)) raw.push_back(*adjust * 100000.0);
  const PresetOutline outline = preset_outline(*preset, width, height, false, false, raw, {});
  std::vector<model::SubPath> paths;
  if (const auto* polygon = std::get_if<model::shape_geometry::Polygon>(&outline.geometry)) {
    paths.push_back(model::SubPath{polygon->points, 1});
  } else if (const auto* custom = std::get_if<model::shape_geometry::Custom>(&outline.geometry)) {
    // Shaded and outline-only paths of a preset lie over its body; they cut nothing out.
    for (const model::SubPath& path : custom->sub_paths)
      if (path.fill == model::PathFill::Normal && path.points.size() >= 3) paths.push_back(path);
  }
  return paths;
}

PictureElementBuilder::PictureElementBuilder(const qv::zip::Archive& archive, const std::string& part_path,
                                             const std::unordered_map<std::string, drawingml::IndexedRelationship>& relationships,
                                             std::map<std::string, drawingml::LoadedPicture>* deck_cache,
                                             std::vector<ConversionWarning>& warnings)
    : archive_(archive), part_path_(part_path), relationships_(relationships), deck_cache_(deck_cache),
      warnings_(warnings) {}

std::optional<PictureElementBuilder::Candidate> PictureElementBuilder::load(const std::optional<std::string>& id) {
  if (!id || id->empty()) return std::nullopt;
  const auto rel = relationships_.find(*id);
  if (rel == relationships_.end()) return std::nullopt;
  std::string path = resolve_part_target(part_path_, rel->second.target);
  // Each part is read and recognised once, however many pictures name it; with the
  // deck's cache a master's picture is read once, not once a slide.
  const drawingml::LoadedPicture& picture = cached_engine_picture(archive_, path, deck_cache_, own_pictures_);
  return Candidate{std::move(path), &picture};
}

void PictureElementBuilder::warn_unsupported_layers(const PictureRecord& record) {
  std::vector<std::string> broken;
  for (const std::string& id : record.layers)
    if (const auto layer = load(id); layer && layer->picture->kind == drawingml::kUnknownImageKind)
      broken.push_back(file_name(layer->path));
  if (!broken.empty())
    warnings_.push_back(ConversionWarning::partial_rendering(
        "PPTX", part_path_ + " picture", "unsupported image layer omitted: " + drawingml::join_with_comma(broken)));
}

std::optional<PictureElementBuilder::Candidate> PictureElementBuilder::choose(const PictureRecord& record) {
  // The SVG variant first, then the raster blip, then the layers: the first one shown wins.
  std::vector<std::optional<std::string>> ids = {record.svg_embed, record.embed};
  ids.insert(ids.end(), record.layers.begin(), record.layers.end());
  std::optional<Candidate> first_named;
  for (const auto& id : ids) {
    const auto candidate = load(id);
    if (!candidate) continue;
    if (candidate->picture->kind != drawingml::kUnknownImageKind) return candidate;
    if (!first_named) first_named = candidate;
  }
  if (first_named)
    warnings_.push_back(ConversionWarning::skipped(
        "PPTX", "picture " + first_named->path + " omitted: " + first_named->picture->failure));
  return std::nullopt;
}

void PictureElementBuilder::bake_tones(model::Image& image, const PictureRecord& record, const Candidate& source,
                                       const drawingml::ShownPixels& shown) {
  const drawingml::LoadedPicture& picture = *source.picture;
  if (picture.kind == kSvgKind) return;
  const bool toned = record.grayscale || record.duotone;
  if (toned) {
    auto baked = record.grayscale ? drawingml::apply_image_grayscale(picture.bytes, shown)
                                  : drawingml::apply_image_duotone(picture.bytes, (*record.duotone)[0],
                                                                   (*record.duotone)[1], shown);
    if (baked) {
      image.data = std::move(*baked);
      image.format = model::ImageFormat::Png;
    }
  }
  if (!record.opacity || *record.opacity >= 1.0) return;
  if (toned && image.format == model::ImageFormat::Png) {
    if (auto faded = drawingml::apply_image_opacity(image.data, *record.opacity, shown)) image.data = std::move(*faded);
    return;
  }
  // Decoded once per part, opacity and shown width, however many pictures repeat it.
  const std::tuple key{source.path, *record.opacity, std::isfinite(shown.width) ? std::llround(shown.width) : -1LL};
  auto faded = faded_.find(key);
  if (faded == faded_.end()) faded = faded_.emplace(key, drawingml::apply_image_opacity(picture.bytes, *record.opacity,
                                                                                        shown)).first;
  if (faded->second) {
    image.data = *faded->second;
    image.format = model::ImageFormat::Png;
  }
}

void PictureElementBuilder::clip_to_outline(model::Image& image, const PictureRecord& record,
                                            const drawingml::ImagePlacement& whole,
                                            const drawingml::ShownPixels& shown, const PictureFrame& frame) {
  const bool svg = image.format == model::ImageFormat::Svg;
  const auto [corner, radius] = record.custom_paths.empty() ? drawingml::clip_kind_for_preset(record.preset,
                                                                                              record.adjust)
                                                            : std::pair{model::CornerShape::None, 0.0};
  const std::vector<model::SubPath> paths =
      record.custom_paths.empty() ? picture_preset_paths(record.preset, record.adjust, frame.width, frame.height)
                                  : record.custom_paths;
  image.corner_shape = corner;
  image.corner_radius = radius;
  if (image.tile) {
    // The tiles are painted inside the outline; nothing is baked into the one tile.
    if (!paths.empty()) image.clip_path = model::clip_path::Custom{paths};
  } else if (!paths.empty()) {
    if (svg) {
      if (auto clipped = drawingml::clip_svg_to_paths(svg_text(image.data), paths, whole)) image.data = svg_bytes(*clipped);
    } else if (auto masked = drawingml::apply_path_mask(image.data, whole, paths, shown)) {
      image.data = std::move(*masked);
      image.format = model::ImageFormat::Png;
    }
  } else if (corner == model::CornerShape::Ellipse && !svg) {
    // An elliptical frame is baked into a raster, so that the generator draws it as it is.
    if (auto masked = drawingml::apply_ellipse_mask(image.data, whole, shown)) {
      image.data = std::move(*masked);
      image.format = model::ImageFormat::Png;
      image.corner_shape = model::CornerShape::None;
    }
  }
  if ((!record.outline && !record.inner_shadow) || image.clip_path) return;
  // The outline and the inner shadow follow the same shape; preset codes 0 rectangle,
  // 1 rounded, 2 ellipse.
  if (!paths.empty()) image.clip_path = model::clip_path::Custom{paths};
  else if (corner != model::CornerShape::None)
    image.clip_path =
        model::clip_path::Preset{static_cast<std::uint8_t>(corner == model::CornerShape::Ellipse ? 2 : 1), radius};
}

std::optional<model::FixedElement> PictureElementBuilder::build(const PictureRecord& record, const PictureFrame& frame) {
  warn_unsupported_layers(record);
  const auto chosen = choose(record);
  if (!chosen) return std::nullopt;
  const drawingml::LoadedPicture& picture = *chosen->picture;
  const bool svg = picture.kind == kSvgKind;
  const double cx = frame.width, cy = frame.height;

  model::Image image;
  image.data = picture.bytes;
  image.format = static_cast<model::ImageFormat>(picture.kind);
  if (record.tile && !svg)
    if (const auto natural = drawingml::picture_natural_size(picture.bytes)) {
      // A crop keeps only part of each tile.
      const drawingml::ImagePlacement visible = drawingml::picture_placement(std::nullopt, record.crop);
      const drawingml::NaturalSize shown_part{natural->width / visible.width, natural->height / visible.height};
      image.tile = drawingml::lay_out_tiles(*record.tile, shown_part, cx, cy);
    }
  const drawingml::ImagePlacement whole = drawingml::picture_placement(image.tile ? std::nullopt : record.fill_rect,
                                                                       record.crop);
  // Effects baked into the pixels are made at the resolution the picture is shown at.
  const drawingml::ShownPixels shown = image.tile ? shown_pixels(whole, image.tile->width, image.tile->height)
                                       : shown_pixels(whole, cx, cy);
  bake_tones(image, record, *chosen, shown);
  // A camera's picture fills its frame as the camera's view would, cut rather than squeezed.
  if (svg && record.live_feed && cx > 0 && cy > 0)
    image.data = svg_bytes(drawingml::fit_svg_to_aspect(svg_text(image.data), cx / cy));
  if (record.crop)
    image.crop = model::CropRect{record.crop->left, record.crop->top, record.crop->right, record.crop->bottom};
  // The edge fades over the radius, measured on the frame, along the outline baked in
  // below; a crop or tiles would put the picture's own edges elsewhere. A small picture
  // is first enlarged to where it is shown, so that its outline and fade are as smooth.
  const bool soft = record.soft_edge && !svg && !image.tile && !record.crop && cx > 0 && cy > 0;
  if (soft) {
    if (auto enlarged = drawingml::enlarge_image_to_shown(image.data, shown)) {
      image.data = std::move(*enlarged);
      image.format = model::ImageFormat::Png;
    }
  }
  clip_to_outline(image, record, whole, shown, frame);
  if (soft) {
    if (auto faded = drawingml::apply_image_soft_edge(image.data, *record.soft_edge / cx, *record.soft_edge / cy, shown)) {
      image.data = std::move(*faded);
      image.format = model::ImageFormat::Png;
    }
  }
  image.outline = record.outline;
  image.shadow = record.shadow;
  image.inner_shadow = record.inner_shadow;
  image.rotation = record.rotation;
  image.flip_horizontal = record.flip_h ? 1 : 0;
  image.flip_vertical = record.flip_v ? 1 : 0;
  // A fill rectangle places a stretched picture inside its frame, which keeps the outline
  // and the shadow; tiles cover the frame.
  const drawingml::ImagePlacement placed = drawingml::picture_placement(image.tile ? std::nullopt : record.fill_rect,
                                                                        std::nullopt);
  if (placed != drawingml::ImagePlacement{})
    image.view_rect = std::array<double, 4>{placed.x, placed.y, 1.0 - placed.x - placed.width,
                                            1.0 - placed.y - placed.height};
  image.width = cx;
  image.height = cy;
  return model::FixedElement{std::move(image), frame.x, frame.y, cx, cy};
}

}  // namespace kestrevane::parser::pptx
