#include "kestrevane/parser/pptx/pptx_parser.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/number_parse.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/pptx/pptx_slides.h"
#include "kestrevane/parser/relationships.h"
#include "kestrevane/parser/theme_colors.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::pptx {

namespace {

struct PresentationInfo {
  std::vector<std::string> slide_ids;  // relationship ids in show order
  std::vector<bool> hidden;
  double width = 720.0;
  double height = 540.0;
  std::optional<double> default_size;
};

std::optional<double> positive_emu_pt(const xml::Event& tag, std::string_view name) {
  const auto text = attr_value(tag, name);
  if (!text) return std::nullopt;
  const auto value = qv::base::parse_i64(*text);
  // A size of zero or less would give a page the compiler refuses.
  if (!value || *value <= 0) return std::nullopt;
  return static_cast<double>(*value) / 12700.0;
}

ConvertOutcome<PresentationInfo> read_presentation(const std::string& text) {
  PresentationInfo info;
  xml::Reader reader(text);
  bool in_default_style = false;
  while (true) {
    auto event = reader.next();
    if (!event) return ConvertError::parse("XML error in presentation.xml: " + event.error());
    const xml::Event& e = event.value();
    if (e.is(xml::EventKind::Eof)) break;
    const std::string_view name = e.local_name();
    if (e.is(xml::EventKind::End) && name == "defaultTextStyle") in_default_style = false;
    if (!e.opens()) continue;
    if (name == "sldId") {
      if (const auto id = attr_value(e, "r:id")) info.slide_ids.push_back(*id);
    } else if (name == "sldSz") {
      if (const auto cx = positive_emu_pt(e, "cx")) info.width = *cx;
      if (const auto cy = positive_emu_pt(e, "cy")) info.height = *cy;
    } else if (name == "defaultTextStyle" && e.is(xml::EventKind::Start)) {
      in_default_style = true;
    } else if (in_default_style && name == "defRPr" && !info.default_size) {
      const auto& open = reader.open_elements();
      const std::size_t skip = e.is(xml::EventKind::Start) ? 1 : 0;
      if (open.size() >= skip + 1 && xml::local_name(open[open.size() - skip - 1]) == "lvl1pPr") {
        if (const auto sz = attr_value(e, "sz")) {
          const auto value = qv::base::parse_i64(*sz);
          if (value && *value > 0 && *value <= 400000) info.default_size = static_cast<double>(*value) / 100.0;
        }
      }
    }
  }
  return info;
}

bool is_hidden_slide(const std::string& slide_xml) {
  xml::Reader reader(slide_xml);
  while (true) {
    auto event = reader.next();
    if (!event || event.value().is(xml::EventKind::Eof)) return false;
    const xml::Event& e = event.value();
    if (!e.opens()) continue;
    if (e.local_name() != "sld") return false;
    const auto show = attr_value(e, "show");
    return show && (*show == "0" || *show == "false");
  }
}

// The master's clrMap over the usual mapping.
ColorMap read_master_color_map(const std::optional<std::string>& master_xml) {
  ColorMap map = {{"bg1", "lt1"}, {"tx1", "dk1"}, {"bg2", "lt2"}, {"tx2", "dk2"}};
  if (!master_xml) return map;
  xml::Reader reader(*master_xml);
  while (true) {
    auto event = reader.next();
    if (!event || event.value().is(xml::EventKind::Eof)) return map;
    const xml::Event& e = event.value();
    if (!e.opens() || e.local_name() != "clrMap") continue;
    for (const auto& [key, value] : collect_attribute_map(e)) map[key] = value;
    return map;
  }
}

// Where each converted slide lands in the output, for links between slides, and its
// number in the deck, for slide-number fields.
void number_selected_slides(const qv::zip::Archive& archive, const PresentationInfo& info, const RelationshipMap& rels,
                            const ConvertOptions& options, DeckContext& deck) {
  std::map<std::string, std::uint64_t>& positions = deck.slide_index;
  std::uint32_t first = 1;
  std::uint32_t last = static_cast<std::uint32_t>(info.slide_ids.size());
  if (options.slide_range) {
    first = options.slide_range->first;
    last = std::min(last, options.slide_range->second);
  }
  for (std::uint32_t number = first; number <= last && number >= 1; ++number) {
    const auto target = rels.find(info.slide_ids[number - 1]);
    if (target == rels.end()) continue;
    const std::string path = resolve_part_target("ppt/presentation.xml", target->second);
    if (!options.include_hidden_slides) {
      if (const auto text = read_part_text(archive, path); text && is_hidden_slide(*text)) continue;
    }
    positions.emplace(path, positions.size());
    deck.slide_numbers.emplace(path, number);
  }
  deck.slide_count = positions.size();
}

}  // namespace

ConvertOutcome<ParsedDocument> PptxParser::parse(std::span<const std::uint8_t> input,
                                                 const ConvertOptions& options) const {
  auto opened = qv::zip::Archive::open(input);
  if (!opened) return ConvertError::parse("Missing ppt/presentation.xml in PPTX: " + opened.error());
  const qv::zip::Archive& archive = opened.value();
  const auto presentation_xml = read_part_text(archive, "ppt/presentation.xml");
  if (!presentation_xml) return ConvertError::parse("Missing ppt/presentation.xml in PPTX: no such part");
  auto presentation = read_presentation(*presentation_xml);
  if (!presentation.ok()) return presentation.error();
  const PresentationInfo& info = presentation.value();

  RelationshipMap rels;
  if (const auto text = read_part_text(archive, "ppt/_rels/presentation.xml.rels")) rels = parse_relationship_map(*text);

  DeckContext deck;
  deck.archive = &archive;
  deck.width = info.width;
  deck.height = info.height;
  deck.default_size = info.default_size.value_or(18.0);
  std::optional<std::string> master_xml;
  if (const auto master = first_slide_master_rel(rels)) {
    const std::string master_path = resolve_part_target("ppt/presentation.xml", *master);
    master_xml = read_part_text(archive, master_path);
    // The master's theme wins over the deck's.
    if (const auto master_rels = read_part_text(archive, relationships_part_path(master_path)))
      for (const auto& rel : parse_relationships(*master_rels))
        if (rel.target.find("theme") != std::string::npos) {
          if (const auto theme = read_part_text(archive, resolve_part_target(master_path, rel.target)))
          {
            deck.theme = parse_theme_color_scheme(*theme);
            deck.fonts = drawingml::read_theme_fonts(*theme);
            deck.line_styles = drawingml::read_line_properties(*theme);
          }
          break;
        }
  }
  deck.color_map = read_master_color_map(master_xml);

  ParsedDocument parsed;
  number_selected_slides(archive, info, rels, options, deck);
  std::uint32_t first = 1;
  std::uint32_t last = static_cast<std::uint32_t>(info.slide_ids.size());
  if (options.slide_range) {
    first = options.slide_range->first;
    last = std::min(last, options.slide_range->second);
  }
  for (std::uint32_t number = first; number <= last && number >= 1; ++number) {
    const std::string& id = info.slide_ids[number - 1];
    const auto target = rels.find(id);
    if (target == rels.end()) continue;
    const std::string path = resolve_part_target("ppt/presentation.xml", target->second);
    if (!options.include_hidden_slides) {
      if (const auto text = read_part_text(archive, path); text && is_hidden_slide(*text)) continue;
    }
    auto page = read_pptx_slide(deck, path, parsed.warnings);
    if (!page.ok()) {
      parsed.warnings.push_back(ConversionWarning::skipped(
          "PPTX", "slide " + std::to_string(number) + " (" + path + ") failed to parse: " + page.error().display()));
      continue;
    }
    parsed.document.pages.push_back(model::Page{std::move(page).value()});
  }
  return parsed;
}

}  // namespace kestrevane::parser::pptx
