/*
 * Picks the image layers, the SVG reference and the live feed mark out of a picture's extension
 * list and stores them in ShapeReadState. Each helper that is handed a start element reads through
 * its end tag, so depth here follows only the list and its ext elements.
 */
#include "kestrevane/parser/drawingml/picture_extensions.h"

#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/drawingml/pattern_fills.h"

namespace kestrevane::parser::drawingml {
namespace {

// The layers of an imgProps entry, read through its end tag.
void read_image_layers(xml::Reader& reader, ShapeReadState& state) {
  // Every start element counts, whatever its name, so the loop ends at the end tag of imgProps
  // itself. An imgLayer without r:embed adds nothing.
  std::size_t depth = 1;
  while (depth > 0) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return;
    const xml::Event& e = *event;
    if (e.is(xml::EventKind::End)) {
      --depth;
      continue;
    }
    if (!e.opens()) continue;
    if (e.local_name() == "imgLayer")
      if (auto id = attr_value(e, "r:embed")) state.picture_layers.push_back(std::move(*id));
    if (e.is(xml::EventKind::Start)) ++depth;
  }
}

}  // namespace

void read_picture_extensions(xml::Reader& reader, ShapeReadState& state) {
  std::size_t depth = 1;  // 1: children of the list, 2: entries of one ext
  while (depth > 0) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return;
    const xml::Event& e = *event;
    if (e.is(xml::EventKind::End)) {
      --depth;
      continue;
    }
    if (!e.opens()) continue;
    const bool start = e.is(xml::EventKind::Start);
    const std::string_view name = e.local_name();
    if (depth == 1) {
      // Only an ext is entered; other children are skipped whole, so their end tags never lower
      // depth.
      if (name == "ext" && start) ++depth;
      else if (start) skip_xml_element(reader, name);
      continue;
    }
    if (name == "imgProps" && start) {
      read_image_layers(reader, state);
      continue;
    }
    if (name == "svgBlip") state.picture_svg_embed = attr_value(e, "r:embed");
    else if (name == "liveFeedProps") state.picture_live_feed = true;
    // Runs for the two entries above as well, since only their attributes or presence matter.
    if (start) skip_xml_element(reader, name);
  }
}

}  // namespace kestrevane::parser::drawingml
