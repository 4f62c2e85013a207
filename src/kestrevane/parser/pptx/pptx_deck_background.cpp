/*
 * Reads a part's background, resolves it through the theme and puts it on a page.
 * read_layer_background() tries the part's own fill as gradient, solid colour, picture and pattern
 * in turn, then a bgRef, whose theme entry is wrapped in a bg element and sent through the same
 * readers. Each reader is its own forward pass over the XML that tracks its position with flags.
 * apply_slide_background() then writes colours and gradients to the page and returns patterns and
 * pictures as a page-sized element. The last functions look up theme styles by one-based index.
 */
#include "kestrevane/parser/pptx/pptx_deck_background.h"

#include <cmath>
#include <cstring>

#include "base/number_parse.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/drawingml/theme_parts.h"
#include "kestrevane/parser/pptx/pptx_pictures.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/parser/drawingml/effects_links.h"
#include "kestrevane/parser/drawingml/pattern_fills.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::pptx {

namespace {

// A part's bg stands before its shape tree: a tree reached outside a bg ends the search.
bool ends_search(const xml::Event& e, bool in_bg) {
  return !in_bg && e.is(xml::EventKind::Start) && e.local_name() == "spTree";
}

// Absent and malformed values look alike to callers, which either supply a default or leave their
// value as it was.
std::optional<std::int64_t> background_int_attr(const xml::Event& tag, std::string_view name) {
  const auto text = attr_value(tag, name);
  return text ? qv::base::parse_i64(*text) : std::nullopt;
}

// The background's picture fill: its first blip's id ("" for a blip without one), its
// two tones and whether it is tiled.
std::optional<BackgroundPicture> background_blip(std::string_view xml, const ThemeColorMap& colors,
                                                 const ColorMap& color_map) {
  xml::Reader reader(xml);
  bool in_bg = false, in_pr = false, in_blip_fill = false;
  std::optional<BackgroundPicture> found;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return found;
    const xml::Event& e = *event;
    const std::string_view name = e.local_name();
    if (ends_search(e, in_bg)) return {};
    if (e.is(xml::EventKind::End)) {
      if (name == "bg") return found;
      if (name == "bgPr") in_pr = false;
      if (name == "blipFill") {
        if (found) return found;
        in_blip_fill = false;
      }
      continue;
    }
    if (!e.opens()) continue;
    const bool start = e.is(xml::EventKind::Start);
    if (name == "bg" && start) in_bg = true;
    else if (in_bg && name == "bgPr" && start) in_pr = true;
    else if (in_pr && name == "blipFill" && start) in_blip_fill = true;
    else if (in_blip_fill && name == "blip" && !found) found = BackgroundPicture{{}, attr_value(e, "r:embed").value_or(""), {}, {}};
    else if (in_blip_fill && name == "duotone" && start && found) found->duotone = drawingml::read_duotone(reader, colors, color_map);
    else if (in_blip_fill && name == "tile" && found) found->tile = drawingml::read_picture_tile(e);
  }
}

std::optional<model::PatternFill> background_pattern(std::string_view xml, const drawingml::DrawingTheme& theme) {
  xml::Reader reader(xml);
  bool in_bg = false, in_pr = false;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return std::nullopt;
    const xml::Event& e = *event;
    const std::string_view name = e.local_name();
    if (ends_search(e, in_bg)) return std::nullopt;
    if (e.is(xml::EventKind::End)) {
      if (name == "bg") return std::nullopt;
      if (name == "bgPr") in_pr = false;
      continue;
    }
    if (!e.is(xml::EventKind::Start)) continue;
    if (name == "bg") in_bg = true;
    else if (in_bg && name == "bgPr") in_pr = true;
    else if (in_pr && name == "pattFill") {
      const auto preset = drawingml::parse_pattern_preset(attr_value(e, "prst"));
      if (preset == 255) return std::nullopt;
      return drawingml::read_pattern_fill(preset, reader, theme);
    }
  }
}

// A bg's own fill, whatever its kind; a picture's relationships are those of `part_path`.
std::optional<SlideBackground> direct_background(std::string_view xml, const std::string& part_path,
                                                 const ThemeColorMap& colors, const Theme& theme,
                                                 const ColorMap& color_map) {
  SlideBackground background;
  if (auto gradient = read_background_gradient(xml, colors, color_map)) {
    // The reader returns a gradient only with at least one stop, so front() has an element. Its
    // colour doubles as the plain page colour.
    background.color = gradient->stops.front().color;
    background.gradient = std::move(gradient);
    return background;
  }
  if (const auto color = read_background_color(xml, colors, color_map)) {
    background.color = color;
    return background;
  }
  if (auto blip = background_blip(xml, colors, color_map); blip && !blip->relationship_id.empty()) {
    // Relationship ids have meaning only within one part, so the picture carries the path of the
    // part whose .rels text must be consulted.
    blip->part_path = part_path;
    background.picture = std::move(*blip);
    return background;
  }
  if (auto pattern = background_pattern(xml, drawingml::DrawingTheme{colors, color_map, theme.fonts()})) {
    background.color = pattern->background;
    background.pattern = std::move(pattern);
    return background;
  }
  return std::nullopt;
}

// What a bgRef holds: the index given to background_style_entry() and the colour that replaces
// phClr in the entry found.
struct BackgroundReference {
  std::int64_t idx = 0;
  std::optional<model::Rgb> color;
};

std::optional<BackgroundReference> background_reference(std::string_view xml, const ThemeColorMap& colors,
                                                        const ColorMap& color_map) {
  xml::Reader reader(xml);
  bool in_bg = false;
  std::optional<BackgroundReference> found;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return found;
    const xml::Event& e = *event;
    const std::string_view name = e.local_name();
    if (ends_search(e, in_bg)) return {};
    if (e.is(xml::EventKind::End)) {
      if (name == "bg" || (name == "bgRef" && found)) return found;
      continue;
    }
    if (!e.opens()) continue;
    if (name == "bg" && e.is(xml::EventKind::Start)) {
      in_bg = true;
    } else if (in_bg && name == "bgRef") {
      found = BackgroundReference{background_int_attr(e, "idx").value_or(0), std::nullopt};
      // A self-closing bgRef has no colour child, and going on would take a later colour element
      // in the bg for its own.
      if (e.is(xml::EventKind::Empty)) return found;
    } else if (found && drawingml::is_color_element(name)) {
      found->color = drawingml::read_color(reader, e, colors, color_map).color;
    }
  }
}

}  // namespace

// Follows bg, bgPr and solidFill by flags, so a solidFill outside bgPr is ignored, and returns at
// the first colour element. If that colour does not resolve, the result is nullopt; no other is
// searched for.
std::optional<model::Rgb> read_background_color(std::string_view xml, const ThemeColorMap& colors,
                                                const ColorMap& color_map) {
  xml::Reader reader(xml);
  bool in_bg = false, in_pr = false, in_fill = false;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return std::nullopt;
    const xml::Event& e = *event;
    const std::string_view name = e.local_name();
    if (ends_search(e, in_bg)) return {};
    if (e.is(xml::EventKind::End)) {
      if (name == "bg") return std::nullopt;
      if (name == "bgPr") in_pr = false;
      if (name == "solidFill") in_fill = false;
      continue;
    }
    if (!e.opens()) continue;
    const bool start = e.is(xml::EventKind::Start);
    if (name == "bg" && start) in_bg = true;
    else if (in_bg && name == "bgPr" && start) in_pr = true;
    else if (in_pr && name == "solidFill" && start) in_fill = true;
    else if (in_fill && drawingml::is_color_element(name))
      return drawingml::read_color(reader, e, colors, color_map).color;
  }
}

// Collects stops while inside gsLst and hands back the gradient only at the end of bg, so text
// that breaks off earlier gives nullopt even with stops read. Elements are matched against the
// flags of their parents, which keeps colours outside a stop out of the list.
std::optional<BackgroundGradient> read_background_gradient(std::string_view xml, const ThemeColorMap& colors,
                                                           const ColorMap& color_map) {
  xml::Reader reader(xml);
  bool in_bg = false, in_pr = false, in_grad = false, in_list = false;
  std::optional<double> stop_at;
  BackgroundGradient gradient;
  drawingml::GradientPathReader path;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return std::nullopt;
    const xml::Event& e = *event;
    const std::string_view name = e.local_name();
    if (ends_search(e, in_bg)) return {};
    if (e.is(xml::EventKind::End)) {
      // Callers take the first stop without a check, so a gradient without stops must not leave
      // here.
      if (name == "bg" && gradient.stops.empty()) return std::nullopt;
      if (name == "bg") {
        gradient.path = path.path();
        return gradient;
      }
      if (name == "bgPr") in_pr = false;
      if (name == "gradFill") in_grad = false;
      if (name == "gsLst") in_list = false;
      // Clearing the position ends the stop: colour elements count only while stop_at has a value.
      if (name == "gs") stop_at.reset();
      continue;
    }
    if (!e.opens()) continue;
    const bool start = e.is(xml::EventKind::Start);
    if (name == "bg" && start) {
      in_bg = true;
    } else if (in_bg && name == "bgPr" && start) {
      in_pr = true;
    } else if (in_pr && name == "gradFill" && start) {
      in_grad = true;
    } else if (in_grad && name == "gsLst" && start) {
      in_list = true;
    } else if (in_list && name == "gs" && start) {
      // Positions are thousandths of a percent: 50000 gives 0.5, and a missing pos counts as 0.
      stop_at = static_cast<double>(background_int_attr(e, "pos").value_or(0)) / 100000.0;
    } else if (stop_at && drawingml::is_color_element(name)) {
      if (const auto color = drawingml::read_color(reader, e, colors, color_map).color)
        gradient.stops.push_back({*stop_at, *color});
    } else if (in_grad && name == "lin") {
      // Angles are in 60000ths of a degree: 5400000 gives 90.
      if (const auto ang = background_int_attr(e, "ang")) gradient.angle = static_cast<double>(*ang) / 60000.0;
    } else if (in_grad) {
      path.on_element(e);
    }
  }
}

std::optional<FillBackground> background_from_fill_style(std::string_view fill_xml,
                                                         const std::optional<model::Rgb>& reference,
                                                         const Theme& theme, const ColorMap& color_map) {
  ThemeColorMap colors = theme.colors;
  // phClr is the placeholder that theme styles use for the colour supplied by the reference. The
  // map is a copy, so the theme keeps its own entries.
  if (reference) colors["phClr"] = *reference;
  // The readers look for bg and bgPr by local name, so this wrapper lets them read a bare fill
  // from the theme.
  const std::string text = "<p:bg><p:bgPr>" + std::string(fill_xml) + "<a:effectLst/></p:bgPr></p:bg>";
  FillBackground result;
  result.gradient = read_background_gradient(text, colors, color_map);
  result.color = read_background_color(text, colors, color_map);
  if (!result.color && !result.gradient) return std::nullopt;
  if (!result.color) result.color = result.gradient->stops.front().color;
  return result;
}

std::optional<SlideBackground> read_layer_background(std::string_view xml, const std::string& part_path,
                                                     const Theme& theme, const ColorMap& color_map) {
  // A fill in the part's own bgPr takes precedence; the theme reference is read only when no such
  // fill was found.
  if (auto own = direct_background(xml, part_path, theme.colors, theme, color_map)) return own;
  const auto reference = background_reference(xml, theme.colors, color_map);
  if (!reference) return std::nullopt;
  const std::string* entry = background_style_entry(theme, reference->idx);
  if (!entry) return std::nullopt;
  ThemeColorMap colors = theme.colors;
  if (reference->color) colors["phClr"] = *reference->color;
  const std::string text = "<p:bg><p:bgPr>" + *entry + "<a:effectLst/></p:bgPr></p:bg>";
  // The path passed on is the theme's, because a picture in the style entry is named by a
  // relationship of the theme part, not of the slide.
  return direct_background(text, theme.part_path, colors, theme, color_map);
}

// Colour and gradient go straight to the page, while a pattern or picture comes back as an element
// at 0, 0 with the page's size. A nullopt therefore does not mean that nothing was applied.
std::optional<model::FixedElement> apply_slide_background(const qv::zip::Archive& archive,
                                                          const SlideBackground& background,
                                                          model::FixedPage& page,
                                                          std::map<std::string, drawingml::LoadedPicture>* picture_cache,
                                                          std::map<std::string, drawingml::LoadedPicture>& own_pictures,
                                                          std::vector<ConversionWarning>& warnings) {
  page.background_color = background.color;
  if (background.gradient) {
    page.background_gradient = background.gradient->stops;
    page.background_angle = std::isfinite(background.gradient->angle) ? background.gradient->angle : 0.0;
    page.background_path = background.gradient->path;
  }
  if (background.pattern) {
    model::Shape shape;
    shape.pattern = background.pattern;
    return model::FixedElement{std::move(shape), 0.0, 0.0, page.width, page.height};
  }
  if (!background.picture) return std::nullopt;
  const auto rels = read_part_text(archive, relationships_part_path(background.picture->part_path));
  // A missing .rels part, id or archive entry drops the picture without a warning; only a picture
  // of unknown kind adds one below.
  if (!rels) return std::nullopt;
  const RelationshipMap map = parse_relationship_map(*rels);
  const auto target = map.find(background.picture->relationship_id);
  if (target == map.end()) return std::nullopt;
  const std::string path = resolve_part_target(background.picture->part_path, target->second);
  if (!archive.find(path)) return std::nullopt;
  const drawingml::LoadedPicture& picture = cached_engine_picture(archive, path, picture_cache, own_pictures);
  if (picture.kind == drawingml::kUnknownImageKind) {
    warnings.push_back(ConversionWarning::skipped("PPTX", "background picture " + path + " omitted: " + picture.failure));
    return std::nullopt;
  }
  model::Image image;
  image.data = picture.bytes;
  // The cast relies on picture kinds and image formats sharing their numbers; the unknown kind has
  // been turned away above.
  image.format = static_cast<model::ImageFormat>(picture.kind);
  if (const auto& tones = background.picture->duotone; tones && image.format != model::ImageFormat::Svg) {
    // Page points over 72 give inches: a width of 720 points is 10 inches, so 10 *
    // kBakedPictureDpi pixels.
    const drawingml::ShownPixels shown{page.width / 72.0 * drawingml::kBakedPictureDpi,
                                       page.height / 72.0 * drawingml::kBakedPictureDpi};
    if (auto toned = drawingml::apply_image_duotone(picture.bytes, (*tones)[0], (*tones)[1], shown)) {
      image.data = std::move(*toned);
      image.format = model::ImageFormat::Png;
    }
  }
  // The natural size is taken from the picture as loaded, not from the toned copy. Without a size,
  // the tile layout stays unset.
  if (background.picture->tile)
    if (const auto natural = drawingml::picture_natural_size(picture.bytes))
      image.tile = drawingml::lay_out_tiles(*background.picture->tile, *natural, page.width, page.height);
  image.width = page.width;
  image.height = page.height;
  return model::FixedElement{std::move(image), 0.0, 0.0, page.width, page.height};
}

std::optional<FillBackground> theme_fill_style(const Theme& theme, const StyleReference& ref, const ColorMap& color_map) {
  // Indices count from 1, so idx 2 reads entry 1, and 0 or less means no style. Testing for that
  // first also keeps a negative value from turning into a huge unsigned one.
  if (ref.idx < 1 || static_cast<std::uint64_t>(ref.idx) > theme.fill_styles.size()) return std::nullopt;
  return background_from_fill_style(theme.fill_styles[static_cast<std::size_t>(ref.idx - 1)], ref.color, theme,
                                    color_map);
}

std::optional<model::Shadow> theme_effect_shadow(const Theme& theme, const StyleReference& ref,
                                                 const ColorMap& color_map) {
  if (ref.idx < 1 || static_cast<std::uint64_t>(ref.idx) > theme.effect_styles.size()) return std::nullopt;
  drawingml::DrawingTheme colors{theme.colors, color_map, theme.fonts()};
  if (ref.color) colors.colors["phClr"] = *ref.color;
  xml::Reader reader(theme.effect_styles[static_cast<std::size_t>(ref.idx - 1)]);
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return std::nullopt;
    if (event->local_name() != "effectLst") continue;
    // A self-closing effectLst holds no effects, and read_effect_list() is meant to go on from a
    // start tag through the children. Either way the first list decides.
    if (!event->is(xml::EventKind::Start)) return std::nullopt;
    return drawingml::read_effect_list(reader, colors).outer_shadow;
  }
}

// Gathers the parts of a bevel in one pass and judges them at the end: a top bevel counts only
// with an orthographicFront camera and a threePt light from direction t. Other settings give
// nullopt, not an approximation.
std::optional<model::Bevel> theme_effect_bevel(const Theme& theme, std::int64_t idx) {
  if (idx < 1 || static_cast<std::uint64_t>(idx) > theme.effect_styles.size()) return std::nullopt;
  xml::Reader reader(theme.effect_styles[static_cast<std::size_t>(idx - 1)]);
  bool in_scene = false, in_shape = false, frontal = false, from_top = false;
  std::optional<model::Bevel> found;
  double rotation = 0.0;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const xml::Event& e = *event;
    const std::string_view name = e.local_name();
    if (e.is(xml::EventKind::End)) {
      if (name == "scene3d") in_scene = false;
      if (name == "sp3d") in_shape = false;
      continue;
    }
    if (!e.opens()) continue;
    const bool start = e.is(xml::EventKind::Start);
    if (name == "scene3d") {
      in_scene = start;
    } else if (name == "sp3d") {
      in_shape = start;
    } else if (in_scene && name == "camera") {
      frontal = attr_value(e, "prst") == "orthographicFront";
    } else if (in_scene && name == "lightRig") {
      from_top = attr_value(e, "rig") == "threePt" && attr_value(e, "dir") == "t";
    } else if (in_scene && name == "rot" && from_top) {
      // The light's rot is wanted here. A camera may hold one too, but it stands before lightRig
      // in a scene3d, when from_top is still false. A rev of 1200000 gives 20 degrees.
      rotation = static_cast<double>(background_int_attr(e, "rev").value_or(0)) / 60000.0;
    } else if (in_shape && name == "bevelT") {
      const auto prst = attr_value(e, "prst");
      // A missing prst counts as circle; another shape is passed over.
      if (prst && *prst != "circle") continue;
      const double width = static_cast<double>(background_int_attr(e, "w").value_or(0)) / 12700.0;
      const double height = static_cast<double>(background_int_attr(e, "h").value_or(0)) / 12700.0;
      // Sizes are in points by now, so a w of 63500 EMU is 5. The rotation is copied at this
      // moment, which works because scene3d comes before sp3d.
      if (width > 0 && height > 0) found = model::Bevel{width, height, rotation};
    }
  }
  if (!found || !frontal || !from_top) return std::nullopt;
  return found;
}

}  // namespace kestrevane::parser::pptx
