/*
 * Finds the diagrams placed by w:drawing elements in a DOCX document and attaches to each the
 * shapes that the package stores ready drawn for it. SmartArtWalk reads the document once, keeps a
 * stack of open drawings with their size and position, and asks DrawingCacheLoader for the shapes
 * when a drawing closes. The loader goes from relationship id to data part to drawing part and
 * parses the latter with the PPTX reader. The outcome is a list of slots in document order, which
 * smartart_for_drawing searches by drawing number and smartart_drawing_group turns into a model
 * group.
 */
#include "kestrevane/parser/docx/prescan/smartart.h"

#include <algorithm>
#include <map>

#include "base/number_parse.h"
#include "base/trim.h"
#include "kestrevane/parser/docx/prescan/drawing_tags.h"
#include "kestrevane/parser/docx/prescan/scan_paragraphs.h"
#include "kestrevane/parser/docx/prescan/scan_pictures.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/package_path.h"
#include "kestrevane/parser/pptx/pptx_deck_properties.h"
#include "kestrevane/parser/pptx/pptx_deck_smartart.h"
#include "kestrevane/parser/pptx/pptx_deck_theme.h"
#include "kestrevane/parser/pptx/pptx_slides.h"
#include "kestrevane/parser/theme_colors.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::docx::inline prescan {

namespace {

constexpr std::string_view kDiagramWpNamespace = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr std::string_view kDiagramNamespace = "http://schemas.openxmlformats.org/drawingml/2006/diagram";
constexpr std::string_view kDiagramDrawingNamespace = "http://schemas.microsoft.com/office/drawing/2008/diagram";
constexpr const char* kCacheNotLoaded = "SmartArt drawing cache could not be loaded";

enum class Axis : std::uint8_t { None, Horizontal, Vertical };

// A w:drawing whose end has not been reached. The slot is kept as an index, not a pointer, because
// a drawing nested in this one appends to the same vector and may move its contents.
struct OpenDiagramDrawing {
  std::size_t depth = 0;
  std::size_t slot = 0;
  std::optional<std::string> data_model_id;
  SmartArtDrawing placement;
  Axis last_axis = Axis::None;
  // The text being read is the position's offset (or, `aligned`, its alignment), not
  // that of a later element such as a relative size.
  bool in_position_value = false;
  bool aligned = false;
};

// Gives 2 for any other value and for a missing attribute. The difference matters later:
// smartart_drawing_group passes an alignment on only for codes 0 and 1.
std::uint8_t reference_code(const xml::Event& tag) {
  const auto from = read_attr_value(tag, "relativeFrom");
  if (from == "page") return 0;
  if (from == "margin") return 1;
  return 2;
}

// Id to target of every relationship with both; a repeated id keeps its later target.
std::map<std::string, std::string> read_target_map(const OpenedPackage& package) {
  std::map<std::string, std::string> targets;
  const std::optional<std::string>& text = package.part_text("word/_rels/document.xml.rels");
  // With no relationships every id lookup fails, so each diagram ends with the "could not be
  // loaded" warning instead of stopping the conversion.
  if (!text) return targets;
  xml::Reader reader(*text);
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    if (!event->opens() || event->local_name() != "Relationship") continue;
    auto id = read_attr_value(*event, "Id");
    auto target = read_attr_value(*event, "Target");
    if (id && target) targets.insert_or_assign(std::move(*id), std::move(*target));
  }
  return targets;
}

// The first dataModelExt in the right namespace settles the answer. The namespace is checked
// because the local name alone could belong to some other extension.
std::optional<std::string> data_model_drawing_id(std::string_view data_xml) {
  xml::Reader reader(data_xml, {.resolve_namespaces = true});
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return std::nullopt;
    if (event->opens() && event->local_name() == "dataModelExt" &&
        reader.resolve_element(*event).is(kDiagramDrawingNamespace)) {
      return read_attr_value(*event, "relId");
    }
  }
}

std::size_t picture_bytes(const std::vector<model::FixedElement>& elements) {
  std::size_t bytes = 0;
  for (const model::FixedElement& element : elements)
    if (const auto* image = std::get_if<model::Image>(&element.kind)) bytes += image->data.size();
  return bytes;
}

// Loads each part once, however many drawings name it: the caches keep the work bounded
// by the package, not by the number of drawings.
class DrawingCacheLoader {
 public:
  // The archive and the warning list are held by reference, so both must outlive the loader. If
  // there is no theme part, the theme keeps its default state.
  DrawingCacheLoader(const OpenedPackage& package, std::vector<ConversionWarning>& warnings)
      : archive_(package.archive()), warnings_(warnings), targets_(read_target_map(package)) {
    if (const auto& theme = package.part_text("word/theme/theme1.xml")) theme_ = pptx::parse_theme(*theme);
    deck_.archive = &archive_;
    deck_.theme = &theme_;
    deck_.color_map = identity_color_map();
    deck_.picture_cache = &pictures_;
  }
  // The deck points into the loader's own members.
  DrawingCacheLoader(const DrawingCacheLoader&) = delete;
  DrawingCacheLoader& operator=(const DrawingCacheLoader&) = delete;

  // The drawing's shapes, or none when its cache cannot be loaded.
  const std::vector<model::FixedElement>* load(const std::string& data_model_id) {
    const auto cache_path = drawing_part_path(data_model_id);
    if (!cache_path) return nullptr;
    // Keyed by path, so two ids that lead to the same part share one parse. A failure is stored as
    // well and not tried again. The returned pointer stays valid while later drawings load, since
    // inserting into a std::map does not move its entries.
    auto [entry, fresh] = drawings_.try_emplace(*cache_path);
    if (fresh) entry->second = parse_drawing(*cache_path);
    return entry->second ? &*entry->second : nullptr;
  }

 private:
  std::optional<std::string> part_path(const std::string& id) const {
    const auto target = targets_.find(id);
    if (target == targets_.end()) return std::nullopt;
    return resolve_word_part_path(target->second);
  }

  std::optional<std::string> drawing_part_path(const std::string& data_model_id) {
    const auto data_path = part_path(data_model_id);
    if (!data_path) return std::nullopt;
    auto [entry, fresh] = data_models_.try_emplace(*data_path);
    if (fresh) {
      const auto data_xml = read_part_text(archive_, *data_path);
      const auto drawing_id = data_xml ? data_model_drawing_id(*data_xml) : std::nullopt;
      // The id found in the data part is looked up in the main document's relationships, the same
      // map that led to the data part. If any step fails the entry stays empty, and that answer is
      // reused too.
      if (drawing_id) entry->second = part_path(*drawing_id);
    }
    return entry->second;
  }

  std::optional<std::vector<model::FixedElement>> parse_drawing(const std::string& path) {
    auto text = pptx::read_pptx_part(archive_, path);
    if (!text.ok()) return std::nullopt;
    std::vector<ConversionWarning> own;
    auto elements = pptx::parse_smartart_drawing_cache(deck_, path, text.value(), own);
    // The PPTX parser's warnings are relabelled for this format. As each path is parsed once, they
    // are reported once even if many drawings show the same diagram.
    for (ConversionWarning& warning : own) {
      warning.format = "DOCX";
      warnings_.push_back(std::move(warning));
    }
    // A part that was read but did not parse becomes an empty list, while an unreadable one
    // becomes no list. finish() refuses both with the same warning.
    if (!elements.ok()) return std::vector<model::FixedElement>{};
    return std::move(elements).value();
  }

  const qv::zip::Archive& archive_;
  std::vector<ConversionWarning>& warnings_;
  std::map<std::string, std::string> targets_;
  pptx::Theme theme_;
  pptx::DeckContext deck_;
  std::map<std::string, drawingml::LoadedPicture> pictures_;
  std::map<std::string, std::optional<std::string>> data_models_;  // data part to drawing part
  std::map<std::string, std::optional<std::vector<model::FixedElement>>> drawings_;
};

class SmartArtWalk {
 public:
  SmartArtWalk(const OpenedPackage& package, SmartArtDrawings& out)
      : out_(out), loader_(package, out.warnings) {}

  void run(const std::string& text) {
    xml::Reader reader(text, {.resolve_namespaces = true});
    while (true) {
      auto event = reader.next();
      if (!event || event->is(xml::EventKind::Eof)) return;
      const xml::Event& e = *event;
      // Kept in step with every event, for the numbers of the drawings the object model reads.
      const bool unread = unread_.skip(e);
      if (e.opens()) {
        on_open(e, reader.resolve_element(e), unread);
        // The depth rises after on_open and falls before on_end, so an element sees the same
        // number at both ends: a drawing opened at depth 4 has children at 5 and is back at 4 when
        // it closes. Both the drawing stack and the skipping rely on this.
        if (e.is(xml::EventKind::Start)) ++depth_;
      } else if (e.is(xml::EventKind::End)) {
        if (depth_ > 0) --depth_;
        on_end();
      } else if (e.is(xml::EventKind::Text)) {
        on_text(e);
      }
    }
  }

 private:
  void on_open(const xml::Event& e, const xml::Resolved& ns, bool unread) {
    const std::string_view name = e.local_name();
    const bool w = ns.is(kWordprocessingMlTransitional);
    // The object model reads drawings in hyperlinks; this walk does not.
    const bool counted = w && name == "drawing" && !unread;
    // Taken before the count rises, so a drawing the object model does not read shares its number
    // with the next one it does read. Counting also goes on inside skipped subtrees: if the second
    // of three read drawings sits in a hyperlink, it gets no slot, but the third still has number
    // 2.
    const std::size_t number = body_drawings_;
    if (counted) ++body_drawings_;
    if (skipping_) {
      // The flag describes the outermost skipped element only, so a hyperlink inside a deletion
      // gives no warning.
      if (skip_hyperlink_ && name == "relIds" && ns.is(kDiagramNamespace)) {
        out_.warnings.push_back(ConversionWarning::skipped("DOCX", "SmartArt inside a hyperlink is not yet rendered"));
      }
      return;
    }
    const bool w_container = w && (name == "hyperlink" || name == "moveFrom" || name == "del");
    if (w_container || is_skipped_subtree(name)) {
      // A self-closed container has no content and no end event, so skipping from it would swallow
      // what follows.
      if (e.is(xml::EventKind::Start)) {
        skipping_ = true;
        skip_depth_ = depth_;
        skip_hyperlink_ = w && name == "hyperlink";
      }
      return;
    }
    if (w && name == "drawing") {
      // Every drawing outside a skipped subtree gets a slot, ordinary pictures included. It stays
      // without a drawing unless finish() fills it.
      out_.slots.push_back({std::nullopt, number, counted});
      if (e.is(xml::EventKind::Start)) drawings_.push_back({depth_, out_.slots.size() - 1, {}, {}, Axis::None});
      return;
    }
    if (drawings_.empty()) return;
    OpenDiagramDrawing& drawing = drawings_.back();
    SmartArtDrawing& placed = drawing.placement;
    const bool position_value = drawing.last_axis != Axis::None && ns.is(kDiagramWpNamespace) &&
                                (name == "posOffset" || name == "align");
    drawing.in_position_value = position_value;
    drawing.aligned = position_value && name == "align";
    if (ns.is(kDiagramWpNamespace)) {
      if (name == "anchor") {
        // These defaults give an anchor a complete position even if it has no positionH or
        // positionV. A drawing that is not anchored keeps the flag off, and on_text then ignores
        // its text.
        placed.anchored = true;
        placed.horizontal_reference = placed.vertical_reference = 2;
        placed.x_pt = placed.y_pt = 0.0;
      } else if (name == "positionH" || name == "positionV") {
        const bool horizontal = name == "positionH";
        drawing.last_axis = horizontal ? Axis::Horizontal : Axis::Vertical;
        if (placed.anchored) (horizontal ? placed.horizontal_reference : placed.vertical_reference) = reference_code(e);
      } else if (name == "extent") {
        placed.width_pt = read_emu_attr_pt(e, "cx");
        placed.height_pt = read_emu_attr_pt(e, "cy");
      } else if (name == "effectExtent") {
        placed.effect_left_pt = read_emu_attr_pt(e, "l");
        placed.effect_top_pt = read_emu_attr_pt(e, "t");
        placed.effect_right_pt = read_emu_attr_pt(e, "r");
        placed.effect_bottom_pt = read_emu_attr_pt(e, "b");
      }
    } else if (name == "relIds" && ns.is(kDiagramNamespace)) {
      drawing.data_model_id = read_attr_value(e, "dm");
    }
  }

  void on_text(const xml::Event& e) {
    if (skipping_ || drawings_.empty()) return;
    OpenDiagramDrawing& drawing = drawings_.back();
    if (!drawing.placement.anchored || drawing.last_axis == Axis::None || !drawing.in_position_value) return;
    const auto decoded = e.text();
    if (!decoded) return;
    const bool horizontal = drawing.last_axis == Axis::Horizontal;
    if (drawing.aligned) {
      const std::uint8_t code = shape_anchor_align_code(qv::base::trim_ascii_white_space(decoded->view()));
      (horizontal ? drawing.placement.x_align : drawing.placement.y_align) = code;
      return;
    }
    // Offsets are in EMU, 12700 to the point, so 914400 becomes 72.0. Text that is not a whole
    // number leaves the offset as it was.
    const auto emu = qv::base::parse_i64(qv::base::trim_ascii_white_space(decoded->view()));
    if (!emu) return;
    const double pt = static_cast<double>(*emu) / 12700.0;
    (drawing.last_axis == Axis::Horizontal ? drawing.placement.x_pt : drawing.placement.y_pt) = pt;
  }

  void on_end() {
    if (skipping_) {
      // The skip depth was noted before the skipped element raised the count, so only its own end
      // matches. Ends of elements inside it arrive with a higher depth.
      if (depth_ == skip_depth_) skipping_ = false;
      return;
    }
    // Inner elements end at a greater depth and fall out here. Nested drawings close innermost
    // first, so comparing with the top of the stack is enough.
    if (drawings_.empty() || drawings_.back().depth != depth_) return;
    OpenDiagramDrawing drawing = std::move(drawings_.back());
    drawings_.pop_back();
    finish(drawing);
  }

  void finish(OpenDiagramDrawing& drawing) {
    // Without a relIds element this is some other kind of drawing: its slot stays empty and no
    // warning is due.
    if (!drawing.data_model_id) return;
    const std::vector<model::FixedElement>* elements = loader_.load(*drawing.data_model_id);
    SmartArtDrawing& placed = drawing.placement;
    if (!elements || elements->empty() || !(placed.width_pt > 0) || !(placed.height_pt > 0)) {
      out_.warnings.push_back(ConversionWarning::skipped("DOCX", kCacheNotLoaded));
      return;
    }
    const std::size_t bytes = picture_bytes(*elements);
    // Both totals cover the whole document and are raised only after this check, so they never
    // pass their limits and the unsigned subtractions cannot wrap. A refused drawing uses up
    // nothing: were the limit 100 with 80 used, one of 21 elements would be refused and a later
    // one of 15 still accepted.
    if (elements->size() > kMaxSmartArtElements - elements_used_ || bytes > kMaxSmartArtPictureBytes - bytes_used_) {
      out_.warnings.push_back(ConversionWarning::skipped("DOCX", kCacheNotLoaded));
      return;
    }
    elements_used_ += elements->size();
    bytes_used_ += bytes;
    // Copied, not moved, because the loader's cached list may serve further drawings that name the
    // same diagram.
    placed.elements = *elements;
    out_.slots[drawing.slot].drawing = std::move(placed);
  }

  SmartArtDrawings& out_;
  DrawingCacheLoader loader_;
  UnreadDrawingSubtrees unread_;
  std::size_t body_drawings_ = 0;
  std::size_t depth_ = 0;
  bool skipping_ = false;
  bool skip_hyperlink_ = false;
  std::size_t skip_depth_ = 0;
  std::vector<OpenDiagramDrawing> drawings_;
  std::size_t elements_used_ = 0;
  std::size_t bytes_used_ = 0;
};

}  // namespace

SmartArtDrawings collect_smartart_drawings(const OpenedPackage& package, const std::string* document_xml) {
  SmartArtDrawings out;
  // Every slot and warning comes from a diagram's relIds element: a document without one
  // is spared the namespace-resolving walk and the theme, which every conversion would pay.
  if (!document_xml || document_xml->find("relIds") == std::string::npos) return out;
  SmartArtWalk walk(package, out);
  walk.run(*document_xml);
  return out;
}

const SmartArtDrawing* smartart_for_drawing(const std::vector<SmartArtSlot>& slots, std::size_t drawing) {
  // The binary search needs slots sorted by number. The walk ensures this by appending them in
  // document order with a count that never falls.
  auto slot = std::lower_bound(slots.begin(), slots.end(), drawing,
                               [](const SmartArtSlot& s, std::size_t number) { return s.body_drawing < number; });
  // Several slots can share a number. With (0, read), (1, unread), (1, read), a search for 1
  // passes the unread slot and answers from the last. The result is null when that drawing is no
  // loaded diagram, and otherwise points into the slots, so they must outlive its use.
  for (; slot != slots.end() && slot->body_drawing == drawing; ++slot)
    if (slot->read_by_object_model) return slot->drawing ? &*slot->drawing : nullptr;
  return nullptr;
}

model::DrawingGroup smartart_drawing_group(const SmartArtDrawing& drawing, std::optional<model::WrapKind> wrap) {
  model::DrawingGroup group;
  group.elements = drawing.elements;
  group.width = drawing.width_pt;
  group.height = drawing.height_pt;
  group.frame = {0.0, 0.0, drawing.width_pt, drawing.height_pt};
  // Without a wrap the group gets no position, and the anchor data gathered by the walk goes
  // unused.
  if (wrap) {
    model::GroupPosition position;
    position.x = drawing.x_pt;
    position.y = drawing.y_pt;
    position.wrap = *wrap;
    position.horizontal_anchor = drawing.horizontal_reference;
    position.vertical_anchor = drawing.vertical_reference;
    // An alignment is passed on only when measured from the page or the margin. For any other
    // reference the offset alone places the group on that axis.
    if (drawing.horizontal_reference <= 1) position.horizontal_alignment = drawing.x_align;
    if (drawing.vertical_reference <= 1) position.vertical_alignment = drawing.y_align;
    group.position = position;
  }
  return group;
}

}  // namespace kestrevane::parser::docx::prescan
