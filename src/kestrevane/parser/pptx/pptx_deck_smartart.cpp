#include "kestrevane/parser/pptx/pptx_deck_smartart.h"

#include <deque>
#include <map>
#include <set>

#include "base/number_parse.h"
#include "base/trim.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::pptx {

namespace {

constexpr double kEmuPerPt = 12700.0;

struct DiagramFrame {
  std::string rel_id;
  std::int64_t x = 0, y = 0, cx = 0, cy = 0;
};

std::int64_t int_or_zero(const xml::Event& tag, std::string_view name) {
  const auto text = attr_value(tag, name);
  return text ? qv::base::parse_i64(*text).value_or(0) : 0;
}

std::vector<DiagramFrame> find_frames(std::string_view slide_xml) {
  std::vector<DiagramFrame> frames;
  xml::Reader reader(slide_xml);
  bool in_frame = false, in_xfrm = false;
  DiagramFrame current;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return frames;
    const xml::Event& e = *event;
    const std::string_view name = e.local_name();
    if (e.is(xml::EventKind::Start)) {
      if (name == "graphicFrame" && !in_frame) {
        in_frame = true;
        in_xfrm = false;
        current = DiagramFrame{};
      } else if (name == "xfrm" && in_frame) {
        in_xfrm = true;
      }
    } else if (e.is(xml::EventKind::End)) {
      if (name == "graphicFrame") in_frame = false;
      if (name == "xfrm") in_xfrm = false;
    } else if (e.is(xml::EventKind::Empty)) {
      if (in_xfrm && name == "off") {
        current.x = int_or_zero(e, "x");
        current.y = int_or_zero(e, "y");
      } else if (in_xfrm && name == "ext") {
        current.cx = int_or_zero(e, "cx");
        current.cy = int_or_zero(e, "cy");
      } else if (in_frame && name == "relIds") {
        for (const xml::Attribute& attribute : e.attributes())
          if (attribute.name == "r:dm") {
            if (const auto value = attribute.value()) {
              DiagramFrame frame = current;
              frame.rel_id = value->str();
              frames.push_back(std::move(frame));
            }
            break;
          }
      }
    }
  }
}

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

std::vector<model::SmartArtNode> read_smartart_nodes(std::string_view data_xml) {
  struct Point {
    std::string id, type, text;
  };
  std::vector<Point> points;
  std::map<std::string, std::vector<std::string>> children;
  xml::Reader reader(data_xml);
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
          ++nesting;
        } else {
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
      if ((type.empty() || type == "parOf") && !src.empty() && !dest.empty()) children[src].push_back(dest);
    }
  }
  std::map<std::string, std::string> texts;
  std::vector<std::string> ids;
  std::optional<std::string> root;
  for (const auto& point : points) {
    if (point.type == "doc") root = point.id;
    if (point.type != "node" || point.text.empty()) continue;
    if (!texts.contains(point.id)) ids.push_back(point.id);
    texts[point.id] = point.text;
  }
  // Breadth first from the root; each id once, so a cycle ends.
  std::map<std::string, std::uint64_t> depth;
  if (root) {
    std::deque<std::pair<std::string, std::uint64_t>> queue;
    if (const auto kids = children.find(*root); kids != children.end())
      for (const auto& kid : kids->second) queue.emplace_back(kid, 0);
    while (!queue.empty()) {
      auto [id, level] = std::move(queue.front());
      queue.pop_front();
      if (!depth.emplace(id, level).second) continue;
      if (const auto kids = children.find(id); kids != children.end())
        for (const auto& kid : kids->second)
          if (!depth.contains(kid)) queue.emplace_back(kid, level + 1);
    }
  }
  std::vector<model::SmartArtNode> nodes;
  for (const auto& id : ids) {
    const auto found = depth.find(id);
    nodes.push_back({texts[id], found == depth.end() ? 0 : found->second});
  }
  return nodes;
}

ConvertOutcome<std::vector<model::FixedElement>> parse_smartart_drawing_cache(const DeckContext& deck,
                                                                              const std::string& drawing_path,
                                                                              const std::string& drawing_xml) {
  model::FixedPage page;
  std::vector<ConversionWarning> warnings;
  auto walked = walk_shape_tree(deck, drawing_path, drawing_xml, false, page, warnings);
  if (!walked.ok()) return walked.error();
  return std::move(page.elements);
}

std::vector<model::FixedElement> read_slide_smartart(const DeckContext& deck, const std::string& slide_path,
                                                     std::string_view slide_xml) {
  std::vector<model::FixedElement> out;
  const std::vector<DiagramFrame> frames = find_frames(slide_xml);
  if (frames.empty()) return out;
  const auto rels_text = read_part_text(*deck.archive, relationships_part_path(slide_path));
  if (!rels_text) return out;
  const RelationshipMap rels = parse_relationship_map(*rels_text);
  std::map<std::string, std::string> data_parts;  // relationship id to the part's text
  for (const auto& [id, target] : rels)
    if (target.find("diagrams/data") != std::string::npos || target.find("diagram/data") != std::string::npos)
      if (auto text = read_part_text(*deck.archive, part_path_for(slide_path, target))) data_parts.emplace(id, std::move(*text));
  for (const DiagramFrame& frame : frames) {
    const auto data = data_parts.find(frame.rel_id);
    if (data == data_parts.end()) continue;
    const double x = static_cast<double>(frame.x) / kEmuPerPt, y = static_cast<double>(frame.y) / kEmuPerPt;
    if (const auto drawing_id = drawing_rel_id(data->second)) {
      if (const auto target = rels.find(*drawing_id); target != rels.end()) {
        const std::string path = part_path_for(slide_path, target->second);
        if (const auto drawing = read_part_text(*deck.archive, path)) {
          auto elements = parse_smartart_drawing_cache(deck, path, *drawing);
          if (elements.ok() && !elements.value().empty()) {
            for (auto& element : elements.value()) {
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
    if (nodes.empty()) continue;
    model::fixed_element_kind::SmartArt art;
    art.nodes = std::move(nodes);
    out.push_back(model::FixedElement{std::move(art), x, y, static_cast<double>(frame.cx) / kEmuPerPt,
                                      static_cast<double>(frame.cy) / kEmuPerPt});
  }
  return out;
}

}  // namespace kestrevane::parser::pptx
