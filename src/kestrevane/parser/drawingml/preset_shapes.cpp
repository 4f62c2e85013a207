/*
 * Finds a preset's definition by name as a slice of the embedded XML text. A single scan records
 * the byte range inside each child of the root, and a lookup cuts that range out of the same text,
 * so index and text must belong together.
 */
#include "kestrevane/parser/drawingml/preset_shapes.h"

#include <optional>

#include "base/utf8.h"
#include "embedded/preset_shape_assets.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::drawingml {

std::string_view preset_shape_definitions() {
  const auto data = qv::embedded::preset_shape_assets::file("presetShapeDefinitions.xml");
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

PresetShapeIndex build_preset_shape_index(std::string_view definitions) {
  struct Pending {
    std::string name;
    std::size_t start = 0;
  };
  PresetShapeIndex index;
  xml::Reader reader(definitions);
  std::size_t depth = 0;
  std::optional<Pending> pending;
  for (;;) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    if (event->is(xml::EventKind::Start)) {
      // At depth 1 only the root is open, so this start tag names a preset; deeper elements merely
      // move the depth.
      if (depth == 1) pending = Pending{qv::base::decode_utf8_lossy(event->name), event->end};
      ++depth;
    } else if (event->is(xml::EventKind::End)) {
      // The closing element is still counted here, so depth 2 means the preset itself ends. A
      // repeated name replaces the earlier range.
      if (depth == 2 && pending) {
        index.insert_or_assign(std::move(pending->name), PresetRange{pending->start, event->begin});
        pending.reset();
      }
      if (depth > 0) --depth;
    }
  }
  return index;
}

const PresetShapeIndex& preset_shape_index() {
  static const PresetShapeIndex index = build_preset_shape_index(preset_shape_definitions());
  return index;
}

std::string_view preset_shape_definition(std::string_view name) {
  const auto& index = preset_shape_index();
  const auto found = index.find(name);
  if (found == index.end()) return {};
  return preset_shape_definitions().substr(found->second.start,
                                           found->second.end - found->second.start);
}

}  // namespace kestrevane::parser::drawingml
