#include "kestrevane/model/text_style.h"

namespace kestrevane::model {
namespace {

template <typename Optional>
void take_if_set(Optional& target, const Optional& source) {
  if (source) {
    target = source;
  }
}

void take_if_set(TriState& target, TriState source) {
  if (source != TriState::NotSet) {
    target = source;
  }
}

}  // namespace

void overlay_text_style(TextStyle& base, const TextStyle& overlay) {
  take_if_set(base.font_family, overlay.font_family);
  take_if_set(base.east_asian_family, overlay.east_asian_family);
  take_if_set(base.size, overlay.size);
  take_if_set(base.text_edges, overlay.text_edges);
  take_if_set(base.bold, overlay.bold);
  take_if_set(base.italic, overlay.italic);
  take_if_set(base.underline, overlay.underline);
  take_if_set(base.strike, overlay.strike);
  if (overlay.color) {
    base.color = overlay.color;
    base.color_opacity = overlay.color_opacity;
  }
  take_if_set(base.highlight, overlay.highlight);
  if (overlay.vertical_align != VerticalAlign::NotSet) {
    base.vertical_align = overlay.vertical_align;
  }
  take_if_set(base.baseline_shift, overlay.baseline_shift);
  take_if_set(base.all_caps, overlay.all_caps);
  take_if_set(base.small_caps, overlay.small_caps);
  take_if_set(base.letter_spacing, overlay.letter_spacing);
  take_if_set(base.kerning, overlay.kerning);
  take_if_set(base.ligatures, overlay.ligatures);
}

}  // namespace kestrevane::model
