/*
 * Finds the preview pictures of embedded objects in a worksheet, in two forms. Where an object has
 * an `objectPr` element, `scan_object_previews` reads the image id and cell anchor straight from
 * it. For the others, `legacy_object_shape_ids` lists the shape ids, `legacy_drawing_id` gives the
 * relationship id of the VML drawing, and `scan_legacy_object_previews` picks those shapes out of
 * its text. The functions work on text alone and leave loading parts and resolving ids to the
 * caller.
 */
#include "kestrevane/parser/xlsx/xlsx_sheet_objects.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/number_parse.h"
#include "base/trim.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::xlsx {
namespace {

using xml::EventKind;

// A legacy drawing counts its offsets in pixels of 96 to the inch.
constexpr std::int64_t kEmuPerPixel = 9525;

// Matches the local name, so `r:id` answers to "id" and `o:spid` to "spid". Malformed attributes
// and unreadable values are passed over, and the first good match wins.
std::optional<std::string> attribute(const xml::Event& e, std::string_view local) {
  xml::AttributeCursor cursor(e.content, true);
  while (auto item = cursor.next()) {
    if (item->status != xml::AttributeStatus::ok || item->attribute.local_name() != local) continue;
    if (const auto v = item->attribute.normalized_value()) return v->str();
  }
  return std::nullopt;
}

// Marker cells keep the low 32 bits; the placement clamps them to the grid.
std::uint32_t cell_index(std::int64_t value) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)); }

// "1, 15, 0, 10, 3, 15, 5, 10": left column and pixels, top row and pixels, then the
// right and bottom ones.
std::optional<DrawingAnchor> legacy_anchor(std::string_view text) {
  std::array<std::int64_t, 8> values{};
  std::size_t n = 0;
  while (n < values.size()) {
    const std::size_t comma = text.find(',');
    // When no comma is left the substring runs to the end of the text, so the last number needs no
    // case of its own.
    const auto value = qv::base::parse_i64(qv::base::trim_white_space(text.substr(0, comma)));
    if (!value) return std::nullopt;
    values[n++] = *value;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // Fewer than eight numbers give no anchor, while anything after the eighth is ignored.
  if (n != values.size()) return std::nullopt;
  DrawingAnchor anchor;
  anchor.kind = AnchorKind::TwoCell;
  // The text alternates cell and pixels, but a corner takes both cells first and then both
  // offsets. In the example above the top left corner is column 1, row 0, with offsets 15 * 9525 =
  // 142,875 and 10 * 9525 = 95,250.
  anchor.from = {cell_index(values[0]), cell_index(values[2]), values[1] * kEmuPerPixel, values[3] * kEmuPerPixel};
  anchor.to = {cell_index(values[4]), cell_index(values[6]), values[5] * kEmuPerPixel, values[7] * kEmuPerPixel};
  return anchor;
}

// "_x0000_s1025" stands for shape id 1025.
bool names_shape(std::string_view id, const std::vector<std::string>& shape_ids) {
  // Whatever follows the last `s` is compared as text, not as a number, so "_s01025" does not
  // match id "1025".
  const std::size_t s = id.rfind('s');
  if (s == std::string_view::npos) return false;
  const std::string_view number = id.substr(s + 1);
  return std::find(shape_ids.begin(), shape_ids.end(), number) != shape_ids.end();
}

}  // namespace

// `corner`, `offset` and `cell` point into `open` and say where the next text goes: `from` or `to`
// picks the corner, and an element inside it picks the field. They may be followed only while
// `open` holds a value.
std::vector<ObjectPreview> scan_object_previews(std::string_view sheet_text) {
  std::vector<ObjectPreview> out;
  std::optional<ObjectPreview> open;
  AnchorCell* corner = nullptr;
  std::int64_t* offset = nullptr;
  std::uint32_t* cell = nullptr;
  xml::Reader reader(sheet_text, {.check_end_names = false});
  while (true) {
    auto e = reader.next();
    if (!e || e->is(EventKind::Eof)) break;
    const std::string_view name = e->local_name();
    if (e->is(EventKind::End)) {
      if (name == "objectPr" && open) {
        // The kind becomes TwoCell when `to` opens, so this test looks for an object that gave its
        // end corner.
        if (open->anchor.kind == AnchorKind::TwoCell) out.push_back(std::move(*open));
        open.reset();
      }
      if (name == "from" || name == "to") corner = nullptr;
      // Cleared at each end tag, so white space between elements is not taken for a value.
      offset = nullptr;
      cell = nullptr;
      continue;
    }
    if (e->is(EventKind::Text) && open && (offset || cell)) {
      const auto text = e->text();
      const auto value = text ? qv::base::parse_i64(qv::base::trim_white_space(text->view())) : std::nullopt;
      if (!value) continue;
      if (offset) *offset = *value;
      if (cell) *cell = cell_index(*value);
      continue;
    }
    if (!e->is(EventKind::Start)) continue;
    if (name == "objectPr") {
      const auto id = attribute(*e, "id");
      // An `objectPr` without an id names no image, so its anchor is skipped with it.
      open = id ? std::optional<ObjectPreview>(ObjectPreview{{}, *id}) : std::nullopt;
    } else if (!open) {
      continue;
    } else if (name == "from") {
      corner = &open->anchor.from;
    } else if (name == "to") {
      corner = &open->anchor.to;
      open->anchor.kind = AnchorKind::TwoCell;
    } else if (corner) {
      // At most one of the two pointers is set, and an element with another name clears both.
      offset = name == "colOff" ? &corner->col_off : name == "rowOff" ? &corner->row_off : nullptr;
      cell = name == "col" ? &corner->column : name == "row" ? &corner->row : nullptr;
    }
  }
  return out;
}

// Gives the shape ids of objects without `objectPr`, once each and in the order found. If 1025
// appears twice, once with properties, and 1026 twice without, the result is 1026 alone.
std::vector<std::string> legacy_object_shape_ids(std::string_view sheet_text) {
  std::vector<std::string> with_properties;
  std::vector<std::string> all;
  std::optional<std::string> open;
  xml::Reader reader(sheet_text, {.check_end_names = false});
  while (true) {
    auto e = reader.next();
    if (!e || e->is(EventKind::Eof)) break;
    const std::string_view name = e->local_name();
    if (e->is(EventKind::End) && name == "oleObject") open.reset();
    if (!e->opens()) continue;
    if (name == "oleObject") {
      open = attribute(*e, "shapeId");
      if (open) all.push_back(*open);
      // No end event follows an empty element, so without this a later `objectPr` would be
      // credited to the wrong object.
      if (e->is(EventKind::Empty)) open.reset();
    } else if (name == "objectPr" && open) {
      with_properties.push_back(*open);
    }
  }
  // The fallback of an object that gives its properties names the same shape again.
  std::vector<std::string> out;
  for (const std::string& id : all) {
    if (std::find(with_properties.begin(), with_properties.end(), id) != with_properties.end()) continue;
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  }
  return out;
}

// The first `legacyDrawing` decides, even when it has no id, and the rest of the sheet is not
// read.
std::optional<std::string> legacy_drawing_id(std::string_view sheet_text) {
  xml::Reader reader(sheet_text, {.check_end_names = false});
  while (true) {
    auto e = reader.next();
    if (!e || e->is(EventKind::Eof)) return std::nullopt;
    if (e->opens() && e->local_name() == "legacyDrawing") return attribute(*e, "id");
  }
}

// Gathers image and anchor while a wanted shape is open and joins them at its end. A shape that
// lacks either, or whose anchor text does not parse, gives nothing.
std::vector<ObjectPreview> scan_legacy_object_previews(std::string_view vml_text,
                                                       const std::vector<std::string>& shape_ids) {
  std::vector<ObjectPreview> out;
  bool in_shape = false;
  bool in_anchor = false;
  std::optional<std::string> image;
  std::string anchor_text;
  xml::Reader reader(vml_text, {.check_end_names = false});
  while (true) {
    auto e = reader.next();
    if (!e || e->is(EventKind::Eof)) break;
    const std::string_view name = e->local_name();
    if (e->is(EventKind::End)) {
      if (name == "Anchor") in_anchor = false;
      if (name != "shape" || !in_shape) continue;
      in_shape = false;
      auto anchor = legacy_anchor(anchor_text);
      if (image && anchor) out.push_back({std::move(*anchor), std::move(*image)});
      continue;
    }
    if (in_anchor && e->is(EventKind::Text)) {
      // The text may come in several events, so the pieces are joined and parsed only when the
      // shape ends.
      if (const auto text = e->text()) anchor_text += text->view();
      continue;
    }
    if (!e->opens()) continue;
    if (name == "shape" && e->is(EventKind::Start)) {
      const auto spid = attribute(*e, "spid");
      // `spid` goes first, because `id` may hold a free name when a shape has both.
      const auto id = spid ? spid : attribute(*e, "id");
      in_shape = id && names_shape(*id, shape_ids);
      // Cleared for each shape, so one without an image or anchor does not take over those of the
      // shape before.
      image.reset();
      anchor_text.clear();
    } else if (in_shape && name == "imagedata") {
      image = attribute(*e, "relid");
    } else if (in_shape && name == "Anchor" && e->is(EventKind::Start)) {
      in_anchor = true;
    }
  }
  return out;
}

}  // namespace kestrevane::parser::xlsx
