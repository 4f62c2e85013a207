/*
 * Reads shadows and soft edges from an effect list, turns click actions into link targets, and
 * classifies characters and runs. read_effect_list follows the reader's events and holds one open
 * shadow until its end tag, collecting colour and opacity on the way. resolve_click_target reads
 * no events: it works from a relationship id, an action string and the tables in
 * PartRelationships.
 */
#include "kestrevane/parser/drawingml/effects_links.h"

#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/package_path.h"

namespace kestrevane::parser::drawingml {

namespace {

std::string trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

// Lengths are in EMU, 12,700 to the point, and the direction in 60,000ths of a degree: a dist of
// 50800 gives 4 pt and a dir of 5400000 gives 90 degrees. A missing attribute counts as 0, and the
// shadow is opaque until a colour brings an alpha.
model::Shadow shadow_from(const xml::Event& tag) {
  model::Shadow shadow;
  shadow.blur_radius = static_cast<double>(attr_i64(tag, "blurRad").value_or(0)) / 12700.0;
  shadow.distance = static_cast<double>(attr_i64(tag, "dist").value_or(0)) / 12700.0;
  shadow.direction = static_cast<double>(attr_i64(tag, "dir").value_or(0)) / 60000.0;
  shadow.opacity = 1.0;
  return shadow;
}

}  // namespace

EffectList read_effect_list(xml::Reader& reader, const DrawingTheme& theme) {
  EffectList result;
  std::optional<model::Shadow> open;
  bool open_inner = false;
  bool found = false;
  std::size_t depth = 1;
  // Reads through open, so it may only be called while a shadow is open.
  auto take_color = [&](const DrawingColor& color) {
    if (color.alpha) open->opacity = *color.alpha;
    if (color.color) {
      found = true;
      open->color = *color.color;
    }
  };
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const xml::Event& e = *event;
    const std::string_view name = e.local_name();
    // Taken before depth changes, so it means a direct child of the effect list for start tags and
    // empty elements alike.
    const bool shadow_tag = depth == 1 && (name == "outerShdw" || name == "innerShdw");
    if (e.is(xml::EventKind::Start)) {
      ++depth;
      if (shadow_tag) {
        open = shadow_from(e);
        open_inner = name == "innerShdw";
        found = false;
      } else if (open && is_color_element(name)) {
        take_color(read_color(reader, e, theme.colors, theme.color_map));
        // read_color has consumed the colour's end tag as well, so the level added above is taken
        // back here. Without this the shadow's own end tag would not be seen at depth 1 and the
        // shadow would be lost.
        if (depth > 0) --depth;
      }
    } else if (e.is(xml::EventKind::Empty)) {
      if (name == "softEdge" && depth == 1) {
        if (const auto rad = attr_i64(e, "rad"); rad && *rad > 0) result.soft_edge = static_cast<double>(*rad) / 12700.0;
      } else if (shadow_tag) {
        // Without a colour the shadow is black.
        (name == "innerShdw" ? result.inner_shadow : result.outer_shadow) = shadow_from(e);
      } else if (open && is_color_element(name)) {
        if (const auto color = color_from_element(e, theme.colors, theme.color_map)) {
          found = true;
          open->color = *color;
        }
      } else if (open && name == "alpha") {
        if (const auto val = attr_i64(e, "val")) open->opacity = static_cast<double>(*val) / 100000.0;
      }
    } else if (e.is(xml::EventKind::End)) {
      if (depth > 0) --depth;
      if (depth == 0) break;
      if (depth == 1 && open && (name == "outerShdw" || name == "innerShdw")) {
        // A shadow that opened but found no colour is not stored, and an earlier one of the same
        // kind stays.
        if (found) (open_inner ? result.inner_shadow : result.outer_shadow) = open;
        open.reset();
      }
    }
  }
  return result;
}

// An empty action means a plain hyperlink, which needs a relationship. A slide jump needs one too,
// and its target must be in slide_index. Show jumps use only the slide count and current position.
// Whatever does not resolve gives none.
std::optional<model::LinkTarget> resolve_click_target(const PartRelationships& rels,
                                                      const std::optional<std::string>& id,
                                                      const std::optional<std::string>& action) {
  const std::string verb = trimmed(action.value_or(""));
  const IndexedRelationship* rel = nullptr;
  if (id && !rels.relationships.empty())
    if (const auto found = rels.relationships.find(*id); found != rels.relationships.end()) rel = &found->second;
  if (verb.empty()) {
    // Only the end of the type is compared, so the URI in front of it may differ.
    if (!rel || !rel->type || !rel->type->ends_with("/hyperlink")) return std::nullopt;
    std::string address = trimmed(rel->target);
    if (address.empty()) return std::nullopt;
    return model::link_target::Url{std::move(address)};
  }
  if (verb == "ppaction://hlinksldjump") {
    if (!rel || !rel->type || !rel->type->ends_with("/slide")) return std::nullopt;
    const std::string path = resolve_relationship_target(rels.base_folder, rel->target);
    if (!rels.slide_index) return std::nullopt;
    const auto found = rels.slide_index->find(path);
    if (found == rels.slide_index->end()) return std::nullopt;
    return model::link_target::Internal{found->second};
  }
  constexpr std::string_view kShowJump = "ppaction://hlinkshowjump?jump=";
  if (verb.starts_with(kShowJump)) {
    // The counts are unsigned, so with no slides the subtraction below would wrap round to a huge
    // index.
    if (rels.slide_count == 0) return std::nullopt;
    const std::string_view rest = std::string_view(verb).substr(kShowJump.size());
    const std::uint64_t last = rels.slide_count - 1;
    const std::uint64_t current = rels.current_slide;
    if (rest == "firstslide") return model::link_target::Internal{0};
    if (rest == "lastslide") return model::link_target::Internal{last};
    // There is no wrapping at the ends: in a deck of 5, "nextslide" at index 4 and "previousslide"
    // at index 0 give none.
    if (rest == "nextslide" && current < last) return model::link_target::Internal{current + 1};
    if (rest == "previousslide" && current > 0) return model::link_target::Internal{current - 1};
  }
  return std::nullopt;
}

bool is_lone_page_field_run(const model::Run& run, std::size_t runs_in_paragraph) {
  return runs_in_paragraph == 1 && !run.footnote && run.text == "\xEE\x80\x80\xEE\x80\x81";
}

bool is_space_binding_char(char32_t c) {
  switch (c) {
    case U'%': case U')': case U'+': case U',': case U'-': case U'.':
    case U'/': case U':': case U';': case U'=': case U']': case U'}':
      return true;
    default:
      return false;
  }
}

bool is_closing_punctuation(char32_t c) {
  switch (c) {
    case U'!': case U')': case U',': case U'.': case U':': case U'?':
    case 0x201D: case 0x2026: case 0x3001: case 0x3002:
    // The 0xFF cases are the full-width forms of ! ) , . : and ?.
    case 0xFF01: case 0xFF09: case 0xFF0C: case 0xFF0E: case 0xFF1A: case 0xFF1F:
      return true;
    default:
      return false;
  }
}

}  // namespace kestrevane::parser::drawingml
