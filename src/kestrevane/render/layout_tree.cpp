/*
 * Copies a snapshot's frames and items into a tree that the passes edit in place, then compares
 * the tree with the laid-out values and records only the differences on the snapshot. Items and
 * frames are matched by index, so a pass may change an item's fields or a frame's order but must
 * not add or remove entries. The rest are small helpers for affine maps and for finding items by
 * their tags.
 */
#include "kestrevane/render/layout_tree.h"

#include <cmath>

namespace kestrevane::render {

namespace {

NominalAdvance nominal_advance_of(const LayoutSnapshot& snapshot) {
  // The lookup holds a reference and reads the snapshot at each call, so the snapshot must outlive
  // every tree built from it.
  return [&snapshot](std::uint32_t font, std::uint16_t glyph) -> std::optional<double> {
    if (font >= snapshot.font_count()) return std::nullopt;
    return snapshot.font(font).glyph_advance_em(glyph);
  };
}

}  // namespace

LayoutTree layout_tree_of(const LayoutSnapshot& snapshot) {
  LayoutTree tree;
  tree.frames = snapshot.frames();
  tree.items = snapshot.items();
  tree.page_count = snapshot.page_count();
  tree.nominal_advance = nominal_advance_of(snapshot);
  return tree;
}

LayoutTree layout_tree_from(LayoutSnapshot& snapshot) {
  LayoutTree tree;
  tree.frames = snapshot.frames();
  tree.items = snapshot.release_items();
  tree.page_count = snapshot.page_count();
  tree.nominal_advance = nominal_advance_of(snapshot);
  return tree;
}

qv::base::Result<void> write_back(const LayoutTree& tree, LayoutSnapshot& snapshot) {
  const auto& laid_out = snapshot.laid_out();
  const auto& advances = snapshot.laid_out_advances();
  if (laid_out.size() != tree.items.size() || snapshot.frames().size() != tree.frames.size()) {
    return qv::base::fail("layout tree does not match its snapshot");
  }
  for (std::size_t id = 0; id < tree.items.size(); ++id) {
    const LayoutItem& now = tree.items[id];
    const LayoutSnapshot::LaidOut& was = laid_out[id];
    // Compared exactly, without a tolerance: an untouched value equals its copy and costs no edit.
    // A NaN differs even from itself and would be recorded as a move each time.
    if (now.x != was.x || now.y != was.y) {
      if (auto moved = snapshot.move_item(id, now.x, now.y); !moved) return moved;
    }
    if (now.width != was.width || now.height != was.height) {
      if (auto resized = snapshot.resize_item(id, now.width, now.height); !resized) return resized;
    }
    // The laid-out advances of all items lie in one array: with first_advance 12, glyph 3 is
    // compared with entry 15.
    for (std::size_t g = 0; g < now.glyphs.size() && g < was.glyph_count; ++g) {
      if (now.glyphs[g].x_advance != advances[was.first_advance + g]) {
        if (auto set = snapshot.set_glyph_advance(id, g, now.glyphs[g].x_advance); !set) return set;
      }
    }
  }
  for (std::size_t f = 0; f < tree.frames.size(); ++f) {
    if (tree.frames[f].items != snapshot.frames()[f].items) {
      if (auto reordered = snapshot.reorder_frame(f, tree.frames[f].items); !reordered) return reordered;
    }
  }
  return qv::base::ok();
}

Transform translation(double x, double y) { return Transform{1, 0, 0, 1, x, y}; }

// A point maps to x' = sx*x + kx*y + tx, y' = ky*x + sy*y + ty. Moving by 10, then scaling by 2,
// gives tx = 20, so x = 1 lands on 22.
Transform then(const Transform& f, const Transform& s) {
  return Transform{
      .sx = s.sx * f.sx + s.kx * f.ky,
      .ky = s.ky * f.sx + s.sy * f.ky,
      .kx = s.sx * f.kx + s.kx * f.sy,
      .sy = s.ky * f.kx + s.sy * f.sy,
      .tx = s.sx * f.tx + s.kx * f.ty + s.tx,
      .ty = s.ky * f.tx + s.sy * f.ty + s.ty,
  };
}

std::optional<Transform> inverse(const Transform& t) {
  const double det = t.sx * t.sy - t.kx * t.ky;
  // A map that flattens the plane has no inverse, and an overflowed determinant gives no usable
  // one.
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  const double sx = t.sy / det;
  const double kx = -t.kx / det;
  const double ky = -t.ky / det;
  const double sy = t.sx / det;
  // The offset is undone after the linear part: scale 2 with tx 20 inverts to scale 0.5 with tx
  // -10, which takes 22 back to 1.
  return Transform{sx, ky, kx, sy, -(sx * t.tx + kx * t.ty), -(ky * t.tx + sy * t.ty)};
}

const MetaValue* metadata_value(const LayoutItem& item) {
  if (item.kind != ItemKind::TagStart || item.element != "metadata" || !item.value) return nullptr;
  return &*item.value;
}

bool is_metadata_string(const LayoutItem& item, std::string_view text) {
  const MetaValue* value = metadata_value(item);
  return value != nullptr && value->kind == MetaValue::Kind::Str && value->text == text;
}

bool is_table_start(const LayoutItem& item) { return item.kind == ItemKind::TagStart && item.element == "table"; }

bool frame_holds(const LayoutTree& tree, std::size_t frame, const std::function<bool(const LayoutItem&)>& pred) {
  for (std::size_t id : tree.frame(frame).items) {
    const LayoutItem& item = tree.item(id);
    if (pred(item)) return true;
    if (item.kind == ItemKind::Group && frame_holds(tree, item.child_frame, pred)) return true;
  }
  return false;
}

double finite_or_zero(double value) { return std::isfinite(value) ? value : 0.0; }

}  // namespace kestrevane::render
