/*
 * Collects the pictures of each sheet in an XLSX workbook, as anchors that carry the image bytes
 * and their format. Drawings are scanned for picture anchors, then worksheets for the preview
 * images of embedded objects. Both routes turn a relationship id into a media path and end in the
 * same `add` step, which keeps one image cache and one byte total for the whole workbook. An image
 * that cannot be converted, or that would pass the byte limit, leaves a warning instead of a
 * picture.
 */
#include <algorithm>
#include <cmath>
#include <map>

#include "base/number_parse.h"
#include "kestrevane/pictures/engine_picture.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/package_path.h"
#include "kestrevane/parser/drawingml/picture_shapes.h"
#include "kestrevane/parser/drawingml/theme_parts.h"
#include "kestrevane/parser/drawingml/shape_elements.h"
#include "kestrevane/parser/xlsx/xlsx_sheet_drawings.h"
#include "kestrevane/parser/xlsx/xlsx_sheet_objects.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::xlsx {
namespace {

using xml::EventKind;

// A picture found in a drawing but not yet loaded. `embed_id` has meaning only with the
// relationships of the drawing it came from, and `opacity` is empty when no usable `alphaModFix`
// was read.
struct PendingPicture {
  DrawingAnchor anchor;
  std::string embed_id;
  std::optional<double> opacity;
};

// The first `embed` whose value reads; malformed and repeated attributes are passed over.
std::optional<std::string> read_blip_embed(const xml::Event& e) {
  xml::AttributeCursor cursor(e.content, true);
  while (auto item = cursor.next()) {
    if (item->status != xml::AttributeStatus::ok || item->attribute.local_name() != "embed") continue;
    if (const auto v = item->attribute.normalized_value()) return v->str();
  }
  return std::nullopt;
}

// Gives at most one picture per anchor. `in_picture` stays set from the start of `pic` to the end
// of the anchor, while `embed` and `opacity` collect what the blip says, a later readable value
// replacing an earlier one.
std::vector<PendingPicture> scan_pictures(std::string_view text) {
  std::vector<PendingPicture> out;
  AnchorReader anchors;
  bool in_picture = false;
  bool in_blip = false;
  std::size_t ext_depth = 0;
  std::optional<std::string> embed;
  std::optional<double> opacity;
  xml::Reader reader(text, {.check_end_names = false});
  while (true) {
    auto e = reader.next();
    if (!e || e->is(EventKind::Eof)) break;
    const auto step = anchors.on_event(*e, in_picture);
    const std::string_view name = e->local_name();
    if (step == AnchorReader::Step::AnchorStart) {
      embed.reset();
      opacity.reset();
      in_picture = false;
      continue;
    }
    if (step == AnchorReader::Step::AnchorEnd) {
      // An anchor whose blip had no readable `embed` is dropped here without a warning.
      if (in_picture && embed) out.push_back({anchors.anchor(), std::move(*embed), opacity});
      embed.reset();
      opacity.reset();
      in_picture = false;
      continue;
    }
    if (e->is(EventKind::End)) {
      if (name == "blip") in_blip = false;
      // Only lists inside a blip are counted, but the end of any `extLst` comes through here, so
      // the test keeps the unsigned depth from wrapping below 0.
      if (name == "extLst" && ext_depth > 0) --ext_depth;
      continue;
    }
    if (!e->opens()) continue;
    if (name == "pic" && e->is(EventKind::Start) && anchors.in_anchor()) {
      in_picture = true;
    } else if (name == "blip" && in_picture) {
      // An empty `blip` sends no end event, so setting the flag for it would let later elements
      // pass as its children.
      if (e->is(EventKind::Start)) in_blip = true;
      if (auto id = read_blip_embed(*e)) embed = std::move(id);
    } else if (name == "extLst" && in_blip && e->is(EventKind::Start)) {
      ++ext_depth;
    } else if (name == "alphaModFix" && in_blip && ext_depth == 0) {
      // Reached only at depth 0: the same element inside the blip's extension list does not set
      // the opacity.
      if (const auto a = drawingml::read_alpha_mod_fix(*e)) opacity = a;
    }
  }
  return out;
}

// What a media part gives, read and checked once however many anchors name it.
struct LoadedImage {
  // Missing means the part is not in the archive or could not be read, and its anchors are skipped
  // silently. Omitted means bytes were read but gave no usable picture, and each anchor gets a
  // warning.
  enum class State : std::uint8_t { Missing, Omitted, Usable };
  State state = State::Missing;
  std::vector<std::uint8_t> data;
  model::ImageFormat kind = model::ImageFormat::Png;
};

// The picture bytes one workbook's sheets may carry in all.
constexpr std::uint64_t kMaxPictureBytes = 1'073'741'824;

// The state moves on as each step succeeds, so an early return leaves the right one behind:
// Missing until the bytes are read, Omitted until they are converted, then Usable.
LoadedImage load_image(const qv::zip::Archive& archive, const std::string& path) {
  LoadedImage image;
  if (!archive.find(path)) return image;
  auto read = archive.read_bytes(path, kMaxPartBytes);
  if (!read) return image;
  image.state = LoadedImage::State::Omitted;
  auto picture = pictures::picture_for_engine(read.value());
  if (!picture) return image;
  image.data = std::move(picture->bytes);
  image.kind = picture->format;
  image.state = LoadedImage::State::Usable;
  return image;
}

}  // namespace

DrawingMap<DrawingAnchor> collect_sheet_pictures(std::span<const std::uint8_t> bytes,
                                                 std::vector<ConversionWarning>& warnings) {
  DrawingMap<DrawingAnchor> out;
  auto road = open_drawing_road(bytes);
  if (!road) return out;
  std::map<std::string, LoadedImage> images;
  std::uint64_t total = 0;
  // Moves the anchor out of `picture` on success, so the caller must not use it afterwards. The
  // cache is keyed by part path and serves drawings and object previews alike.
  const auto add = [&](const std::string& sheet, PendingPicture& picture, const std::string& path) {
    auto cached = images.find(path);
    if (cached == images.end()) cached = images.emplace(path, load_image(road->archive, path)).first;
    const LoadedImage& image = cached->second;
    if (image.state == LoadedImage::State::Missing) return;
    // A copy, since fading concerns one anchor and the cached bytes must serve the next one
    // unchanged.
    std::vector<std::uint8_t> data = image.data;
    model::ImageFormat kind = image.kind;
    if (image.state == LoadedImage::State::Usable && picture.opacity && *picture.opacity < 1.0 &&
        kind != model::ImageFormat::Svg) {
      // If fading fails, the picture goes in at full strength with its own format.
      if (auto faded = drawingml::apply_image_opacity(data, *picture.opacity)) {
        data = std::move(*faded);
        kind = model::ImageFormat::Png;
      }
    }
    // Many anchors may name one large picture: the copies they make are bounded too.
    if (image.state == LoadedImage::State::Omitted || data.size() > kMaxPictureBytes - total) {
      warnings.push_back(ConversionWarning::unsupported_element("XLSX", "image omitted: " + path));
      return;
    }
    total += data.size();
    picture.anchor.picture = std::move(data);
    picture.anchor.format = kind;
    out[sheet].push_back(std::move(picture.anchor));
  };
  for_each_sheet_drawing(*road, [&](const DrawingPart& part) {
    std::vector<PendingPicture> pending = scan_pictures(part.text);
    if (pending.empty()) return;
    const auto [rels, folder] = drawing_relationships(road->archive, part.path);
    for (PendingPicture& picture : pending) {
      const auto target = rels.find(picture.embed_id);
      if (target == rels.end()) continue;
      add(part.sheet, picture, resolve_relationship_target(folder, target->second));
    }
  });
  // Embedded objects print as their preview pictures, after the drawing's own.
  for_each_worksheet_part(*road, "oleObject", [&](const WorksheetPart& sheet) {
    const auto [rels, folder] = drawing_relationships(road->archive, sheet.path);
    // The relationships and the folder must belong to the same part: the worksheet for previews it
    // describes itself, the VML drawing for legacy ones.
    const auto add_previews = [&](std::vector<ObjectPreview> previews, const RelationshipMap& named_by,
                                  const std::string& from_folder) {
      for (ObjectPreview& preview : previews) {
        const auto target = named_by.find(preview.image_id);
        if (target == named_by.end()) continue;
        // The path is passed to `add` directly, so the embed id stays empty; with no opacity the
        // bytes are stored as loaded.
        PendingPicture picture{std::move(preview.anchor), {}, std::nullopt};
        add(sheet.sheet, picture, resolve_relationship_target(from_folder, target->second));
      }
    };
    add_previews(scan_object_previews(sheet.text), rels, folder);
    const std::vector<std::string> legacy = legacy_object_shape_ids(sheet.text);
    // Without legacy shapes the VML part is not looked up or read.
    if (legacy.empty()) return;
    const auto vml = legacy_drawing_id(sheet.text);
    // A sheet without a legacy drawing id and an id without a relationship both end as
    // `rels.end()`, so one test covers them.
    const auto vml_target = vml ? rels.find(*vml) : rels.end();
    if (vml_target == rels.end()) return;
    const std::string vml_path = resolve_relationship_target(folder, vml_target->second);
    // Image ids in the VML refer to the relationships of the VML part, not to those of the sheet.
    const auto [vml_rels, vml_folder] = drawing_relationships(road->archive, vml_path);
    add_previews(scan_legacy_object_previews(read_part_text_or_empty(road->archive, vml_path), legacy), vml_rels,
                 vml_folder);
  });
  return out;
}

}  // namespace kestrevane::parser::xlsx
