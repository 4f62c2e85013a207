/*
 * Copies an engine document's pages into plain values, checks and records edits to them, and
 * replays those edits to make a new document. `take` reads the bridge's flat arrays through Flat
 * and convert_item, and keeps a second, unchanging record of each item in laid_out_. The edit
 * methods check against that record, so they still work after release_items has emptied items_. An
 * edit that passes is written to the visible values and appended to edits_; one that fails changes
 * nothing. `apply` needs both the original document and the bridge snapshot, so the object holds
 * on to both.
 */
#include "kestrevane/render/typst_frames.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>
#include <utility>

#include "kestrevane/render/typst_error.h"
#include "typst_bridge/typst_bridge.h"

namespace kestrevane::render {

namespace {

using qv::base::fail;
using qv::base::Result;

// Read-only view of the bridge's flat arrays.
struct Flat {
  std::span<const TbFrame> frames;
  std::span<const TbItem> items;
  std::span<const TbGlyph> glyphs;
  std::span<const TbValue> values;
  std::string_view strings;

  // The spans point into the snapshot's arrays and own nothing, so a Flat must not be used after
  // the snapshot is freed or its text released.
  explicit Flat(const TbSnapshot* s) {
    const TbFrame* f = nullptr;
    const TbItem* i = nullptr;
    const TbGlyph* g = nullptr;
    const TbValue* v = nullptr;
    const char* text = nullptr;
    const std::size_t nf = tb_snapshot_frames(s, &f);
    const std::size_t ni = tb_snapshot_items(s, &i);
    const std::size_t ng = tb_snapshot_glyphs(s, &g);
    const std::size_t nv = tb_snapshot_values(s, &v);
    const std::size_t nt = tb_snapshot_strings(s, &text);
    frames = {f, nf};
    items = {i, ni};
    glyphs = {g, ng};
    values = {v, nv};
    strings = nt == 0 ? std::string_view() : std::string_view(text, nt);
  }

  // Texts share one block and are cut out by offset and length: in "tableHello", offset 5 and
  // length 5 give "Hello". An offset past the end of the block throws; a length past it is
  // clipped.
  std::string text(TbSpan span) const { return std::string(strings.substr(span.offset, span.len)); }

  // Metadata values nest only as deep as the markup's own arrays.
  MetaValue value(std::size_t index) const {
    const TbValue& node = values[index];
    MetaValue out;
    out.kind = static_cast<MetaValue::Kind>(node.kind);
    out.boolean = node.boolean;
    out.integer = node.integer;
    out.number = node.number;
    out.text = text(node.text);
    out.items.reserve(node.child_count);
    // Children lie side by side in the value array: first_child 4 with child_count 3 copies nodes
    // 4, 5 and 6, each with its own children.
    for (std::size_t k = 0; k < node.child_count; ++k) out.items.push_back(value(node.first_child + k));
    return out;
  }
};

// Copies the fields whatever the item's kind, so readers must look at `kind` to know which ones
// matter. The enum casts rely on the bridge using the same numbers as the header.
LayoutItem convert_item(const Flat& flat, const TbItem& in) {
  LayoutItem out;
  out.kind = static_cast<ItemKind>(in.kind);
  out.frame = in.frame;
  out.x = in.x;
  out.y = in.y;
  out.child_frame = in.child_frame;
  out.transform = Transform{in.transform[0], in.transform[1], in.transform[2],
                            in.transform[3], in.transform[4], in.transform[5]};
  out.has_clip = in.has_clip;
  out.font = in.font;
  out.size = in.size;
  out.text = flat.text(in.text);
  out.glyphs.reserve(in.glyph_count);
  // A text item's glyphs are one run of the shared array: first_glyph 10 and glyph_count 3 mean
  // glyphs 10 to 12. subspan does not check these bounds.
  for (const TbGlyph& g : flat.glyphs.subspan(in.first_glyph, in.glyph_count)) {
    out.glyphs.push_back(Glyph{g.id, g.x_advance, g.x_offset, g.y_advance, g.y_offset, g.range_start, g.range_end});
  }
  out.geometry = static_cast<ShapeGeometry>(in.geometry);
  out.width = in.width;
  out.height = in.height;
  out.has_fill = in.has_fill;
  out.has_stroke = in.has_stroke;
  out.span = in.span;
  out.element = flat.text(in.element);
  // The separate flag keeps an empty label distinct from no label.
  if (in.has_label) out.label = flat.text(in.label);
  out.location = ElementLocation{in.location_hi, in.location_lo};
  // A negative index means no value; 0 is a real one, the first node.
  if (in.value >= 0) out.value = flat.value(static_cast<std::size_t>(in.value));
  return out;
}

bool finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

struct EditsFree {
  void operator()(TbEdits* edits) const { tb_edits_free(edits); }
};

}  // namespace

void LayoutSnapshot::Free::operator()(TbSnapshot* snapshot) const { tb_snapshot_free(snapshot); }
LayoutSnapshot::~LayoutSnapshot() = default;

Result<LayoutSnapshot> LayoutSnapshot::take(const LaidOutDocument& document, SnapshotParts parts) {
  char* error = nullptr;
  std::uint32_t wanted = 0;
  if (parts.text) wanted |= TB_SNAPSHOT_TEXT;
  if (parts.values) wanted |= TB_SNAPSHOT_VALUES;
  TbSnapshot* handle = tb_snapshot_new(document.handle(), wanted, &error);
  if (handle == nullptr) return take_bridge_error(error, "layout snapshot failed");
  // The handle gets its owner before anything below can throw, so an allocation failure while
  // copying still frees it. The document is kept too, as the base for `apply`.
  LayoutSnapshot snapshot(document, handle);
  const Flat flat(handle);
  snapshot.page_count_ = document.page_count();
  snapshot.frames_.reserve(flat.frames.size());
  for (const TbFrame& f : flat.frames) {
    LayoutFrame frame;
    frame.page = f.page;
    // A negative group marks a frame that no group item holds, which leaves the optional empty.
    if (f.group >= 0) frame.group = static_cast<std::size_t>(f.group);
    frame.width = f.width;
    frame.height = f.height;
    if (f.has_baseline) frame.baseline = f.baseline;
    frame.items.resize(f.item_count);
    // Item ids are positions in items_, and a frame's items start out consecutive: first_item 7
    // with item_count 3 gives 7, 8, 9.
    for (std::size_t k = 0; k < f.item_count; ++k) frame.items[k] = f.first_item + k;
    snapshot.frames_.push_back(std::move(frame));
  }
  snapshot.items_.reserve(flat.items.size());
  snapshot.laid_out_.reserve(flat.items.size());
  snapshot.laid_out_advances_.reserve(flat.glyphs.size());
  for (const TbItem& item : flat.items) {
    snapshot.items_.push_back(convert_item(flat, item));
    const LayoutItem& added = snapshot.items_.back();
    // first_advance is the size of the advance list before this item's glyphs are added, so the
    // record must come before the loop below. Items with 3, 0 and 2 glyphs start at 0, 3 and 3.
    snapshot.laid_out_.push_back(LaidOut{added.kind, added.geometry, added.x, added.y, added.width, added.height,
                                         snapshot.laid_out_advances_.size(), added.glyphs.size()});
    for (const Glyph& glyph : added.glyphs) snapshot.laid_out_advances_.push_back(glyph.x_advance);
  }
  const std::size_t fonts = tb_snapshot_font_count(handle);
  snapshot.fonts_.reserve(fonts);
  // Fonts keep the bridge's order because LayoutItem::font is an index into this list.
  for (std::size_t k = 0; k < fonts; ++k) snapshot.fonts_.push_back(Font::adopt(tb_snapshot_font(handle, k)));
  // Copied above; of a long document these are tens of megabytes.
  tb_snapshot_release_text(handle);
  return snapshot;
}

// The exchange leaves items_ definitely empty; the edit methods test its size to know whether
// there is still a visible copy to update.
std::vector<LayoutItem> LayoutSnapshot::release_items() { return std::exchange(items_, {}); }

Result<void> LayoutSnapshot::check_item(std::size_t id) const {
  // Bounds come from laid_out_, not items_, which may have been handed over.
  if (id >= laid_out_.size()) return fail("no layout item " + std::to_string(id));
  return qv::base::ok();
}

Result<void> LayoutSnapshot::move_item(std::size_t id, double x, double y) {
  if (auto checked = check_item(id); !checked) return checked;
  if (!finite(x, y)) return fail("layout item position must be finite");
  // False after release_items: the edit is then only recorded, and the new holder of the items
  // must change its own copy. The coordinates replace the old position; they are not added to it.
  if (id < items_.size()) {
    items_[id].x = x;
    items_[id].y = y;
  }
  edits_.emplace_back(Move{id, x, y});
  return qv::base::ok();
}

Result<void> LayoutSnapshot::resize_item(std::size_t id, double width, double height) {
  if (auto checked = check_item(id); !checked) return checked;
  if (!finite(width, height)) return fail("layout item size must be finite");
  const LaidOut& laid = laid_out_[id];
  // Judged by the item as laid out. A curve is refused because its width and height merely
  // describe its bounding box; text, groups, images and tags are refused as well.
  const bool resizable =
      laid.kind == ItemKind::Link || (laid.kind == ItemKind::Shape && laid.geometry != ShapeGeometry::Curve);
  if (!resizable) return fail("only lines, rectangles and links can be resized");
  if (id < items_.size()) {
    items_[id].width = width;
    items_[id].height = height;
  }
  edits_.emplace_back(Resize{id, width, height});
  return qv::base::ok();
}

Result<void> LayoutSnapshot::set_glyph_advance(std::size_t id, std::size_t glyph, double x_advance) {
  if (auto checked = check_item(id); !checked) return checked;
  if (!std::isfinite(x_advance)) return fail("glyph advance must be finite");
  const LaidOut& laid = laid_out_[id];
  if (laid.kind != ItemKind::Text) return fail("only text items have glyphs");
  // The count as laid out also bounds the visible item's glyph list, so this check protects the
  // indexing below. laid_out_advances_ keeps the old advance.
  if (glyph >= laid.glyph_count) return fail("text item has no glyph " + std::to_string(glyph));
  if (id < items_.size()) items_[id].glyphs[glyph].x_advance = x_advance;
  edits_.emplace_back(Advance{id, glyph, x_advance});
  return qv::base::ok();
}

Result<void> LayoutSnapshot::reorder_frame(std::size_t frame, std::vector<std::size_t> order) {
  if (frame >= frames_.size()) return fail("no layout frame " + std::to_string(frame));
  std::vector<std::size_t> sorted_new = order;
  std::vector<std::size_t> sorted_old = frames_[frame].items;
  std::sort(sorted_new.begin(), sorted_new.end());
  std::sort(sorted_old.begin(), sorted_old.end());
  // Comparing sorted copies catches missing, foreign and repeated ids: for a frame of 7, 8, 9 the
  // order 9, 7, 8 passes, while 7, 7, 9 and 7, 8 fail.
  if (sorted_new != sorted_old) return fail("new order must hold every item of the frame exactly once");
  // Copied here and moved on the next line; the other way round, the frame would receive a
  // moved-from list.
  frames_[frame].items = order;
  edits_.emplace_back(Reorder{frame, std::move(order)});
  return qv::base::ok();
}

Result<LaidOutDocument> LayoutSnapshot::apply() const {
  if (edits_.empty()) return document_;
  const std::unique_ptr<TbEdits, EditsFree> edits(tb_edits_new());
  // Edits are replayed in the order they were made, so later changes to the same item or frame
  // follow earlier ones.
  for (const Edit& edit : edits_) {
    if (const auto* m = std::get_if<Move>(&edit)) {
      tb_edits_move(edits.get(), m->id, m->x, m->y);
    } else if (const auto* r = std::get_if<Resize>(&edit)) {
      tb_edits_resize(edits.get(), r->id, r->width, r->height);
    } else if (const auto* a = std::get_if<Advance>(&edit)) {
      tb_edits_set_glyph_advance(edits.get(), a->id, a->glyph, a->x_advance);
    } else if (const auto* o = std::get_if<Reorder>(&edit)) {
      tb_edits_reorder(edits.get(), static_cast<std::uint32_t>(o->frame), o->order.data(), o->order.size());
    }
  }
  char* error = nullptr;
  // Starts from the original document, and edits_ is not cleared: after further edits, another
  // call builds a document with the old and the new ones together, not on top of the previous
  // result.
  TbDocument* document = tb_document_apply(document_.handle(), handle_.get(), edits.get(), &error);
  if (document == nullptr) return take_bridge_error(error, "applying layout edits failed");
  return LaidOutDocument::adopt(document);
}

}  // namespace kestrevane::render
