/*
 * Turns the SmartArt frames of a slide into fixed elements, preferring the saved drawing and
 * falling back to the diagram's text. read_slide_smartart follows a frame's relationship id to its
 * data part, and from there the relId of the dataModelExt to the drawing part. The drawing goes
 * through rewrite_cached_presets and then the shape walker, and its shapes are moved to the
 * frame's position. If that path fails at some step or yields no shapes, read_smartart_nodes
 * builds a list of texts with depths from the data part instead.
 */
#include "kestrevane/parser/pptx/pptx_deck_smartart.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "base/number_parse.h"
#include "base/trim.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/pptx/pptx_chart_element.h"
#include "kestrevane/parser/pptx/pptx_preset_geometry.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/parser/drawingml/preset_shapes.h"
#include "kestrevane/xml/reader.h"
#include "kestrevane/xml/writer.h"

namespace kestrevane::parser::pptx {

namespace {

constexpr double kSmartArtEmuPerPt = 12700.0;

std::string part_path_for(const std::string& slide_path, const std::string& target) {
  return resolve_part_target(slide_path, target);
}

// The relId of the data part's first dataModelExt.
std::optional<std::string> drawing_rel_id(std::string_view data_xml) {
  xml::Reader reader(data_xml);
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return std::nullopt;
    if (event->opens() && event->local_name() == "dataModelExt") return attr_value(*event, "relId");
  }
}

}  // namespace

// Copies the drawing event by event and swaps out prstGeom elements on the way, so the rest of the
// markup passes through as it was read. A reader error abandons the whole result, because half a
// drawing would not be well-formed XML.
ConvertOutcome<std::string> rewrite_cached_presets(std::string_view drawing_xml,
                                                   std::vector<ConversionWarning>& warnings) {
  xml::Reader reader(drawing_xml);
  xml::Writer out;
  while (true) {
    auto event = reader.next();
    if (!event) return ConvertError::parse(event.error());
    const xml::Event& e = *event;
    if (e.is(xml::EventKind::Eof)) break;
    if (!e.opens() || e.local_name() != "prstGeom") {
      out.write(e);
      continue;
    }
    const std::string prst = attr_value(e, "prst").value_or("");
    // These outlines need no expansion, so the tag is copied and its children follow through the
    // normal loop. The other presets are consumed here up to their end tag.
    if (prst == "rect" || preset_has_own_geometry(prst)) {
      out.write(e);
      continue;
    }
    // The raw text is gathered alongside the guides, so that a preset which cannot be expanded can
    // be written back unchanged.
    std::string captured(e.raw);
    AdjustFormulas overrides;
    auto note_guide = [&](const xml::Event& tag) {
      const auto name = attr_value(tag, "name");
      const auto fmla = attr_value(tag, "fmla");
      // A guide needs both a name and a formula to count; when a name repeats, the last formula
      // wins.
      if (name && fmla) overrides.insert_or_assign(*name, *fmla);
    };
    if (e.is(xml::EventKind::Start)) {
      // The start tag already read counts as the first level, so the loop stops right after the
      // matching end tag. A self-closed prstGeom has no children and skips this, leaving the
      // overrides empty.
      std::size_t nesting = 1;
      while (nesting > 0) {
        auto inner = reader.next();
        if (!inner) return ConvertError::parse(inner.error());
        if (inner->is(xml::EventKind::Eof)) return ConvertError::parse("Unclosed cached preset geometry");
        captured += inner->raw;
        if (inner->is(xml::EventKind::Start)) ++nesting;
        if (inner->is(xml::EventKind::End)) --nesting;
        if (inner->opens() && inner->local_name() == "gd") note_guide(*inner);
      }
    }
    const std::string_view definition = parser::drawingml::preset_shape_definition(prst);
    std::optional<std::string> expanded;
    // An unknown preset has an empty definition and leaves expanded unset, so it takes the same
    // warning path as a definition that fails to expand.
    if (!definition.empty()) expanded = expand_preset_definition(definition, overrides, {});
    if (!expanded) {
      warnings.push_back(ConversionWarning::partial_rendering(
          "DrawingML", "cached preset " + prst, "Preset outline or per-path painting is unsupported; using bounding rectangle"));
      out.write_raw(captured);
      continue;
    }
    // The source tag's prefix is reused because it is already bound to the right namespace here:
    // a:prstGeom becomes a:custGeom, and an unprefixed tag stays unprefixed.
    const std::string_view prefix = e.prefix();
    const std::string tag = prefix.empty() ? "custGeom" : std::string(prefix) + ":custGeom";
    out.write_raw("<" + tag + ">");
    out.write_raw(*expanded);
    out.end_element(tag);
  }
  return out.take();
}

// Gathers points and parent links in one pass, then works out depths, since a connection names its
// points by id and can only be resolved once both lists are complete. Malformed XML ends the pass,
// and what was read before it is still used.
std::vector<model::SmartArtNode> read_smartart_nodes(std::string_view data_xml) {
  struct Point {
    std::string id, type, text;
  };
  std::vector<Point> points;
  std::map<std::string, std::vector<std::string>> children;
  xml::Reader reader(data_xml);
  // Two different elements have the local name t: the text body of a point and the text of a run
  // inside it. in_run tells them apart, and characters are collected only while in_run_text is
  // set, which keeps layout whitespace out of the node text.
  bool in_point = false, in_body = false, in_run = false, in_run_text = false;
  std::size_t nesting = 0, field_depth = 0;
  Point current;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const xml::Event& e = *event;
    const std::string_view name = e.local_name();
    if (e.is(xml::EventKind::Start)) {
      if (name == "pt") {
        if (in_point) {
          // A pt inside an open point is only counted, so that its end tag does not close the
          // outer point early.
          ++nesting;
        } else {
          // A point without a type is an ordinary node.
          current = Point{attr_value(e, "modelId").value_or(""), attr_value(e, "type").value_or("node"), ""};
          in_point = true;
          nesting = 1;
        }
      } else if (name == "fld" && in_body) {
        ++field_depth;
      } else if (name == "t" && field_depth == 0) {
        // A field's own text neither opens nor closes the point's text body.
        if (in_run) in_run_text = true;
        else if (in_point) in_body = true;
      } else if (name == "r" && in_body && field_depth == 0) {
        in_run = true;
      }
    } else if (e.is(xml::EventKind::End)) {
      // The decrement runs only for a pt end tag within an open point, and reaching zero closes
      // that point. Clearing the flags here keeps an unfinished body or field from leaking into
      // the next point.
      if (name == "pt" && in_point && --nesting == 0) {
        current.text = std::string(qv::base::trim_white_space(current.text));
        points.push_back(std::move(current));
        in_point = in_body = in_run = in_run_text = false;
        field_depth = 0;
      } else if (name == "fld" && field_depth > 0) {
        --field_depth;
      } else if (name == "t" && field_depth == 0) {
        if (in_run) in_run_text = false;
        else if (in_point) in_body = false;
      } else if (name == "r" && in_body && field_depth == 0) {
        in_run = false;
      }
    } else if (e.is(xml::EventKind::Text) && in_run_text) {
      if (const auto text = e.text()) current.text += text->view();
    } else if (e.is(xml::EventKind::GeneralRef) && in_run_text) {
      if (const auto text = e.resolve()) current.text += *text;
    } else if (e.is(xml::EventKind::Empty) && name == "cxn") {
      const std::string type = attr_value(e, "type").value_or("");
      const std::string src = attr_value(e, "srcId").value_or("");
      const std::string dest = attr_value(e, "destId").value_or("");
      // A connection without a type is a parent link, as parOf is. Other types do not describe the
      // hierarchy and are left out, as are links lacking an end.
      if ((type.empty() || type == "parOf") && !src.empty() && !dest.empty()) children[src].push_back(dest);
    }
  }
  std::map<std::string, std::string> texts;
  std::vector<std::string> ids;
  std::optional<std::string> root;
  for (const auto& point : points) {
    if (point.type == "doc") root = point.id;
    if (point.type != "node" || point.text.empty()) continue;
    // A repeated id keeps its first place in the order but takes the last non-empty text.
    if (!texts.contains(point.id)) ids.push_back(point.id);
    texts[point.id] = point.text;
  }
  // Breadth first from the root; each id once, so a cycle ends.
  std::map<std::string, std::uint64_t> depth;
  if (root) {
    std::deque<std::pair<std::string, std::uint64_t>> queue;
    // The root's children start at depth 0, so the chain doc to A to B gives A depth 0 and B depth
    // 1.
    if (const auto kids = children.find(*root); kids != children.end())
      for (const auto& kid : kids->second) queue.emplace_back(kid, 0);
    while (!queue.empty()) {
      auto [id, level] = std::move(queue.front());
      queue.pop_front();
      // The queue can hold an id twice when two parents share a child. The first arrival is the
      // shallowest and wins; later ones are dropped with their subtree.
      if (!depth.emplace(id, level).second) continue;
      if (const auto kids = children.find(id); kids != children.end())
        for (const auto& kid : kids->second)
          if (!depth.contains(kid)) queue.emplace_back(kid, level + 1);
    }
  }
  std::vector<model::SmartArtNode> nodes;
  for (const auto& id : ids) {
    const auto found = depth.find(id);
    // A node that cannot be reached from the root is still listed, at depth 0, so its text is not
    // lost.
    nodes.push_back({texts[id], found == depth.end() ? 0 : found->second});
  }
  return nodes;
}

// The presets must be rewritten before the walk, because the walker sees only the rewritten text.
// The page is a temporary holder whose elements are moved out.
ConvertOutcome<std::vector<model::FixedElement>> parse_smartart_drawing_cache(const DeckContext& deck,
                                                                              const std::string& drawing_path,
                                                                              const std::string& drawing_xml,
                                                                              std::vector<ConversionWarning>& warnings) {
  auto rewritten = rewrite_cached_presets(drawing_xml, warnings);
  if (!rewritten.ok()) return rewritten.error();
  model::FixedPage page;
  auto walked = walk_shape_tree(deck, drawing_path, rewritten.value(), false, page, warnings);
  if (!walked.ok()) return walked.error();
  return std::move(page.elements);
}

std::vector<model::FixedElement> read_slide_smartart(const DeckContext& deck, const std::string& slide_path,
                                                     std::string_view slide_xml) {
  std::vector<model::FixedElement> out;
  const std::vector<GraphicFrame> frames = scan_graphic_frames(slide_xml, "relIds", "r:dm");
  if (frames.empty()) return out;
  const auto rels_text = read_part_text(*deck.archive, relationships_part_path(slide_path));
  if (!rels_text) return out;
  const RelationshipMap rels = parse_relationship_map(*rels_text);
  // Loaded once before the frames are visited, so frames that share a data part do not read it
  // again. Targets are recognised by their path, with either folder spelling.
  std::map<std::string, std::string> data_parts;  // relationship id to the part's text
  for (const auto& [id, target] : rels)
    if (target.find("diagrams/data") != std::string::npos || target.find("diagram/data") != std::string::npos)
      if (auto text = read_part_text(*deck.archive, part_path_for(slide_path, target))) data_parts.emplace(id, std::move(*text));
  for (const GraphicFrame& frame : frames) {
    const auto data = data_parts.find(frame.relationship_id);
    if (data == data_parts.end()) continue;
    // Frame positions are in EMU: 914400 / 12700 is 72 points, one inch.
    const double x = static_cast<double>(frame.x) / kSmartArtEmuPerPt, y = static_cast<double>(frame.y) / kSmartArtEmuPerPt;
    if (const auto drawing_id = drawing_rel_id(data->second)) {
      if (const auto target = rels.find(*drawing_id); target != rels.end()) {
        const std::string path = part_path_for(slide_path, target->second);
        if (const auto drawing = read_part_text(*deck.archive, path)) {
          std::vector<ConversionWarning> dropped;
          auto elements = parse_smartart_drawing_cache(deck, path, *drawing, dropped);
          // A failed or empty drawing drops through to the text list below. Its warnings stay in
          // the local list and do not reach the caller.
          if (elements.ok() && !elements.value().empty()) {
            for (auto& element : elements.value()) {
              // The shapes are placed relative to the diagram, so a shape at 10 in a frame at 72
              // ends up at 82 on the slide.
              element.x += x;
              element.y += y;
              out.push_back(std::move(element));
            }
            continue;
          }
        }
      }
    }
    auto nodes = read_smartart_nodes(data->second);
    // Neither a drawing nor any text was found, so the frame adds no element.
    if (nodes.empty()) continue;
    model::fixed_element_kind::SmartArt art;
    art.nodes = std::move(nodes);
    out.push_back(model::FixedElement{std::move(art), x, y, static_cast<double>(frame.cx) / kSmartArtEmuPerPt,
                                      static_cast<double>(frame.cy) / kSmartArtEmuPerPt});
  }
  return out;
}

}  // namespace kestrevane::parser::pptx
