/*
 * Turns a PPTX package into a document with a page for each slide read. The presentation part
 * gives the slide ids, the page size and the language, and its relationships lead to the theme,
 * the master and the slides. What the slides share is gathered in one DeckContext, which points at
 * locals of parse. The slides are then gone over twice: the first pass checks them, sets hidden
 * ones aside and numbers the rest, and the second builds the pages with that numbering complete. A
 * slide that fails in the second pass usually leaves a warning, and the links are renumbered to
 * close the gap.
 */
#include "kestrevane/parser/pptx/pptx_parser.h"

#include <set>
#include <string>
#include <vector>

#include "base/trim.h"
#include "base/number_parse.h"
#include "base/utf8.h"
#include "kestrevane/model/budget.h"
#include "kestrevane/model/chart_layout.h"
#include "kestrevane/parser/opened_package.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/pptx/pptx_deck_properties.h"
#include "kestrevane/parser/pptx/pptx_deck_budget.h"
#include "kestrevane/parser/pptx/pptx_slide_layers.h"
#include "kestrevane/parser/pptx/pptx_slides.h"
#include "kestrevane/parser/relationships.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"
#include "kestrevane/xml/text_check.h"

namespace kestrevane::parser::pptx {

namespace {

// A slide that is there but cannot be read (sizes or CRC that lie, text not UTF-8) is
// refused, as the Word and Excel readers refuse a damaged part: dropped, the deck would
// print a page short without a word. Only a part past the entry limit reads as absent.
std::optional<ConvertError> damaged_slide(const qv::zip::Archive& archive, const std::string& path) {
  const auto index = find_part(archive, path);
  if (!index || archive.entry(*index).uncompressed_size > kMaxPartBytes) return std::nullopt;
  // Read a second time for the error text: the caller's first read says only that there is no
  // text.
  auto bytes = archive.read_string(*index, kMaxPartBytes);
  if (!bytes) return ConvertError::parse("Failed to parse PPTX (kestrevane): ZipError: " + bytes.error());
  if (!qv::base::is_valid_utf8(*bytes)) return ConvertError::parse("Failed to read " + path + ": invalid UTF-8");
  return std::nullopt;
}

// The defaults are in points, 10 by 7.5 inches, and hold when sldSz is absent.
struct PresentationInfo {
  std::vector<std::string> slide_ids;  // relationship ids in show order
  double width = 720.0;
  double height = 540.0;
  std::optional<double> default_size;
  std::optional<model::DocumentLanguage> language;
};

// PowerPoint's slides measure 1 to 56 inches a side. A side outside them (zero, negative or
// a damaged 2^31 EMU) is none at all, so the deck keeps the default the content was laid
// out in: held at a bound, a slide a mile wide and an EMU high prints blank.
std::optional<double> slide_side_pt(const xml::Event& tag, std::string_view name) {
  constexpr std::int64_t kMinSide = 914'400;
  constexpr std::int64_t kMaxSide = 51'206'400;
  const auto text = attr_value(tag, name);
  if (!text) return std::nullopt;
  const auto value = qv::base::parse_i64(*text);
  if (!value || *value < kMinSide || *value > kMaxSide) return std::nullopt;
  // A point is 12,700 EMU, so a side of 9,144,000 gives 720.
  return static_cast<double>(*value) / 12700.0;
}

ConvertOutcome<PresentationInfo> read_presentation(const std::string& text) {
  PresentationInfo info;
  xml::Reader reader(text);
  bool in_default_style = false;
  std::optional<std::string> defppr_lang, lvl1_lang;
  while (true) {
    auto event = reader.next();
    // Malformed XML fails the whole deck here, unlike in the theme, because a slide list cut short
    // would lose slides unnoticed.
    if (!event) return ConvertError::parse("XML error in presentation.xml: " + event.error());
    const xml::Event& e = event.value();
    if (e.is(xml::EventKind::Eof)) break;
    const std::string_view name = e.local_name();
    // End tags are handled before the opens() filter, which would drop them and leave the flag set
    // for the rest of the part.
    if (e.is(xml::EventKind::End) && name == "defaultTextStyle") in_default_style = false;
    if (!e.opens()) continue;
    if (name == "sldId") {
      // The prefix is part of the match: sldId also carries a plain id, which is a number and not
      // a relationship.
      if (const auto id = attr_value(e, "r:id")) info.slide_ids.push_back(*id);
    } else if (name == "sldSz") {
      // Each side falls back by itself, so a bad cx beside a good cy gives 720 by the stated
      // height.
      info.width = slide_side_pt(e, "cx").value_or(720.0);
      info.height = slide_side_pt(e, "cy").value_or(540.0);
    } else if (name == "defaultTextStyle" && e.is(xml::EventKind::Start)) {
      in_default_style = true;
    } else if (in_default_style && name == "defRPr") {
      const auto& open = reader.open_elements();
      // On a start tag the stack of open elements already ends with defRPr itself, so the parent
      // is one place further down; a self-closing defRPr is not on it. With five elements open,
      // the parent is at index 3 for a start tag and at 4 for a self-closing one.
      const std::size_t skip = e.is(xml::EventKind::Start) ? 1 : 0;
      if (open.size() < skip + 1) continue;
      const std::string_view parent = xml::local_name(open[open.size() - skip - 1]);
      if (parent == "lvl1pPr") {
        lvl1_lang = attr_value(e, "lang");
        // Sizes are in hundredths of a point: 1800 gives 18. The first valid one stays, and zero,
        // negative or huge values are passed over.
        if (const auto sz = attr_value(e, "sz"); sz && !info.default_size) {
          const auto value = qv::base::parse_i64(*sz);
          if (value && *value > 0 && *value <= 400000) info.default_size = static_cast<double>(*value) / 100.0;
        }
      } else if (parent == "defPPr") {
        defppr_lang = attr_value(e, "lang");
      }
    }
  }
  // The language of defPPr goes first; that of the first level counts only when defPPr has none or
  // its tag gives none.
  if (defppr_lang) info.language = parse_language_tag(*defppr_lang);
  if (!info.language && lvl1_lang) info.language = parse_language_tag(*lvl1_lang);
  return info;
}

}  // namespace

bool is_hidden_slide(std::string_view slide_xml) {
  xml::Reader reader(slide_xml);
  while (true) {
    auto event = reader.next();
    if (!event || event.value().is(xml::EventKind::Eof)) return false;
    const xml::Event& e = event.value();
    if (!e.opens()) continue;
    // Only the root's tag is looked at, so a show attribute deeper in the slide has no effect. A
    // slide without the attribute is shown.
    if (e.local_name() != "sld") return false;
    const auto show = attr_value(e, "show");
    return show && (*show == "0" || *show == "false");
  }
}

std::string pptx_part_path(std::string_view target) {
  // Entry names in the package have no leading slash. "/ppt/slides/slide1.xml" and
  // "slides/slide1.xml" both become "ppt/slides/slide1.xml".
  if (target.starts_with("/")) return std::string(target.substr(1));
  return "ppt/" + std::string(target);
}

ConvertOutcome<pipeline::ParsedDocument> PptxParser::parse(std::span<const std::uint8_t> input,
                                                 const ConvertOptions& options) const {
  auto opened = OpenedPackage::open(input);
  if (!opened) return ConvertError::parse("Failed to open ZIP archive: " + opened.error());
  const qv::zip::Archive& archive = opened->archive();
  // Parts are looked up by name, so with two entries of one name it would be open which one is
  // printed.
  if (const auto twice = repeated_entry_name(archive)) {
    return ConvertError::parse("Failed to parse PPTX (kestrevane): ZipError: the package holds two entries named " +
                               *twice);
  }
  pipeline::ParsedDocument parsed;
  model::Document& document = parsed.document;
  document.style_map = read_typeface_classes(archive);
  if (const auto core = read_part_text(archive, "docProps/core.xml")) apply_core_properties(read_core_properties(*core), document);

  auto presentation_xml = read_pptx_part(archive, "ppt/presentation.xml");
  if (!presentation_xml.ok()) return presentation_xml.error();
  auto presentation = read_presentation(presentation_xml.value());
  if (!presentation.ok()) return presentation.error();
  const PresentationInfo& info = presentation.value();
  document.language = info.language;

  auto rels_text = read_pptx_part(archive, "ppt/_rels/presentation.xml.rels");
  if (!rels_text.ok()) return rels_text.error();
  // The list is searched for the first theme target; the map finds a slide's target by its id.
  const std::vector<Relationship> rel_list = parse_relationships(rels_text.value());
  const RelationshipMap rels = parse_relationship_map(rels_text.value());

  Theme theme;
  for (const auto& rel : rel_list)
    if (rel.target.find("theme") != std::string::npos) {
      const std::string path = pptx_part_path(rel.target);
      if (const auto text = read_part_text(archive, path)) theme = parse_theme(*text);
      // Set after parse_theme, whose result replaces the whole object and would clear the path.
      // The search ends at the first match even when its text cannot be read.
      theme.part_path = path;
      break;
    }
  if (theme.minor_latin_font && !qv::base::trim_white_space(*theme.minor_latin_font).empty()) {
    document.fallback_family = std::string(qv::base::trim_white_space(*theme.minor_latin_font));
  }
  // Settled before the table styles are read, since their colours are resolved through it.
  ColorMap master_map = identity_color_map();
  if (const auto master = first_slide_master_rel(rels))
    if (const auto text = read_part_text(archive, pptx_part_path(*master))) master_map = read_master_color_map(*text);
  const TableStyleMap table_styles = read_table_styles(archive, theme, master_map);

  // The context holds plain pointers, so the theme, the styles, the caches and the slide index
  // must all outlive the second pass. The caches are shared by the slides of this one call.
  DeckContext deck;
  deck.archive = &archive;
  deck.theme = &theme;
  deck.table_styles = &table_styles;
  deck.color_map = master_map;
  deck.width = info.width;
  deck.height = info.height;
  deck.default_size = info.default_size.value_or(18.0);
  std::map<std::string, drawingml::LoadedPicture> pictures;
  deck.picture_cache = &pictures;
  std::map<std::string, Theme> master_themes;
  deck.master_themes = &master_themes;
  SlideLayerCache slide_layers;
  deck.slide_layers = &slide_layers;

  // Positions count every slide id; both bounds are inclusive.
  const std::size_t count = info.slide_ids.size();
  // An empty PDF page would look like a conversion that lost the slides.
  if (count == 0) return ConvertError::parse("The presentation has no slides.");
  const std::size_t first = options.slide_range ? options.slide_range->first : 1;
  // A range of 3 to 99 in a deck of 10 slides gives 3 to 10. One that begins past the end leaves
  // last below first, and both loops then do nothing.
  const std::size_t last = options.slide_range ? std::min<std::size_t>(count, options.slide_range->second) : count;
  // The comparison comes first because the unsigned subtraction would wrap round when last is
  // below first. The bound counts the slides asked for, not those in the deck.
  if (last >= first && last - first + 1 > model::budget::kMaxSlides) {
    return ConvertError::parse("Presentation has more than " + std::to_string(model::budget::kMaxSlides) +
                               " slides, exceeding the safety limit.");
  }
  // Takes a number from 1 to count. An id without a relationship gives no path, and both passes
  // skip it alike.
  auto slide_path_at = [&](std::size_t number) -> std::optional<std::string> {
    const auto target = rels.find(info.slide_ids[number - 1]);
    if (target == rels.end()) return std::nullopt;
    return pptx_part_path(target->second);
  };
  SlideIndex slide_index;
  std::set<std::string> hidden;
  std::uint64_t expected = 0;
  // Begins at 1 even for a range that starts at 0, as slide_path_at subtracts one from the number.
  for (std::size_t number = std::max<std::size_t>(first, 1); number <= last; ++number) {
    const auto path = slide_path_at(number);
    if (!path) continue;
    const auto text = read_part_text(archive, *path);
    if (!text) {
      if (auto damaged = damaged_slide(archive, *path)) return std::move(*damaged);
      // Dropped, the deck would print a page short without a word.
      if (!find_part(archive, *path)) {
        return ConvertError::parse("The presentation is damaged: slide " + std::to_string(number) +
                                   " is missing from the file.");
      }
      // Present and undamaged but without text, as a part past the size limit is. It gets no
      // index, yet the second pass still hands it to read_pptx_slide.
      continue;
    }
    if (const std::optional<std::string> bad = xml::undecodable_text(*text)) {
      return ConvertError::parse("Failed to parse PPTX (" + *path + "): " + *bad);
    }
    // An empty or foreign part would print as the layout alone.
    if (root_element_name(*text) != "sld") {
      return ConvertError::parse("The presentation is damaged: slide " + std::to_string(number) +
                                 " holds no slide.");
    }
    if (!options.include_hidden_slides && is_hidden_slide(*text)) {
      hidden.insert(*path);
      continue;
    }
    // Indexes count from zero over the slides that will be printed, while `number` counts hidden
    // ones too. With slide 2 of 3 hidden, slides 1 and 3 get the indexes 0 and 1.
    slide_index[*path] = expected++;
  }
  // Handed over only now that it is complete, so a slide can be matched with one that comes after
  // it.
  deck.slide_index = &slide_index;
  deck.slide_count = expected;

  std::vector<std::uint64_t> order;  // the expected index of each page
  DeckBudget budget;
  for (std::size_t number = std::max<std::size_t>(first, 1); number <= last; ++number) {
    const auto path = slide_path_at(number);
    if (!path) continue;
    if (hidden.contains(*path)) continue;
    const auto index = slide_index.find(*path);
    deck.current_slide = index == slide_index.end() ? 0 : index->second;
    deck.slide_number = number;
    // Kept apart until the page is accepted, so a slide that fails leaves only the one warning
    // that it was skipped.
    std::vector<ConversionWarning> slide_warnings;
    auto page = read_pptx_slide(deck, *path, slide_warnings);
    // The bound is recognised by its wording: an error meant to refuse the deck must keep "safety
    // limit" in its text, or it turns into a warning for one slide.
    if (!page.ok()) {
      // A slide past a bound refuses the deck, as the bound refuses a document.
      if (page.error().display().find("safety limit") != std::string::npos) return page.error();
      parsed.warnings.push_back(ConversionWarning::skipped(
          "PPTX", "slide " + std::to_string(number) + " (" + *path + ") failed to parse: " + page.error().display()));
      continue;
    }
    // The budget adds up over the pages, so a deck can be refused at a late slide though each page
    // alone would pass.
    if (auto over = budget.add(page.value())) return std::move(*over);
    for (auto& warning : slide_warnings) parsed.warnings.push_back(std::move(warning));
    // Reports content printed in another form than the slide shows. This has to come before the
    // page is moved into the document below.
    for (const auto& element : page.value().elements) {
      if (std::holds_alternative<model::fixed_element_kind::SmartArt>(element.kind)) {
        parsed.warnings.push_back(ConversionWarning::fallback("PPTX", "SmartArt diagram", "text list"));
      } else if (const auto* chart = std::get_if<model::Box<model::Chart>>(&element.kind)) {
        const model::Chart& c = **chart;
        if (model::chart_prints_as_data_table(c))
          parsed.warnings.push_back(ConversionWarning::fallback("PPTX", "chart (" + c.title.value_or("untitled") + ")",
                                                                "data table"));
      }
    }
    if (index != slide_index.end()) order.push_back(index->second);
    document.pages.push_back(model::Page{std::move(page).value()});
  }
  // Fewer pages than indexes means that slides failed after being numbered. If index 1 of 0, 1 and
  // 2 failed, order holds 0 and 2, and positions maps 0 to 0 and 2 to 1, so links to the last
  // slide move up by one page.
  if (order.size() != expected) {
    std::map<std::uint64_t, std::uint64_t> positions;
    for (std::size_t i = 0; i < order.size(); ++i) positions.emplace(order[i], i);
    renumber_slide_links(document.pages, positions);
  }
  return parsed;
}

}  // namespace kestrevane::parser::pptx
