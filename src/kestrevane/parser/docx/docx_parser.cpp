#include "kestrevane/parser/docx/docx_parser.h"
#include "kestrevane/parser/chart/chart_space.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <string_view>
#include <utility>

#include "base/utf8.h"
#include "image/decode.h"
#include "image/limits.h"
#include "kestrevane/parser/docx/docx_skipped_warnings.h"
#include "kestrevane/pictures/engine_picture.h"
#include "kestrevane/parser/chart/docx_body_charts.h"
#include "kestrevane/parser/docx/altchunk.h"
#include "kestrevane/parser/docx/body_walk.h"
#include "kestrevane/parser/docx/docx_budget.h"
#include "kestrevane/parser/docx/docx_reader.h"
#include "kestrevane/parser/docx/frames.h"
#include "kestrevane/parser/docx/header_footer_content.h"
#include "kestrevane/parser/docx/large_stack.h"
#include "kestrevane/parser/docx/numbering.h"
#include "kestrevane/parser/docx/paragraphs.h"
#include "kestrevane/parser/docx/prescan.h"
#include "kestrevane/parser/docx/settings.h"
#include "kestrevane/parser/docx/story_parts_check.h"
#include "kestrevane/parser/hex_color.h"
#include "kestrevane/parser/docx/style_table.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/theme_colors.h"
#include "kestrevane/pictures/png_fallback.h"
#include "kestrevane/xml/reader.h"
#include "kestrevane/xml/text_check.h"

namespace kestrevane::parser::docx {

namespace {

bool starts_with_bytes(std::span<const std::uint8_t> data, std::string_view prefix) {
  return data.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), data.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool declares_too_many_pixels(std::span<const std::uint8_t> png) {
  namespace img = qv::image;
  const auto size = img::read_image_size(png, img::ImageFormat::Png);
  return size && !img::check_image_dimensions(size->width, size->height);
}

}  // namespace

std::optional<model::Image> decode_media_picture(std::span<const std::uint8_t> data, std::string_view part,
                                                 std::vector<ConversionWarning>& warnings) {
  auto picture = pictures::picture_for_engine(data);
  model::Image image;
  if (picture) {
    image.data = std::move(picture->bytes);
    image.format = picture->format;
    image.text_families = std::move(picture->text_families);
    return image;
  }
  // A damaged PNG keeps what can be recovered of it, or the placeholder; one whose header
  // asks for more than the picture limits is left out as any other.
  if (starts_with_bytes(data, "\x89PNG\r\n\x1a\n") && !declares_too_many_pixels(data)) {
    pictures::PictureRecord repaired = pictures::decode_png_with_fallback(data, warnings);
    image.data = std::move(repaired.bytes);
    image.format = repaired.format;
    return image;
  }
  warnings.push_back(ConversionWarning::skipped("DOCX", "picture " + std::string(part) + " omitted: " + picture.error()));
  return std::nullopt;
}

namespace {

// The pictures of a part's own relationships, made ready for the engine, by relationship id.
std::map<std::string, model::Image> read_part_images(const qv::zip::Archive& archive, const std::string& part,
                                                     std::vector<ConversionWarning>& warnings) {
  std::map<std::string, model::Image> images;
  if (part.find('/') == std::string::npos) return images;
  const auto rels = read_part_text(archive, relationships_part_path(part));
  if (!rels) return images;
  for (const Relationship& relationship : parse_relationships(*rels)) {
    if (!relationship.rel_type || !std::string_view(*relationship.rel_type).ends_with("/image")) continue;
    const std::string path = resolve_part_target(part, relationship.target);
    auto bytes = archive.read_bytes(path, kMaxPartBytes);
    if (!bytes || bytes->empty()) continue;
    if (auto image = decode_media_picture(*bytes, path, warnings)) {
      images.insert_or_assign(relationship.id, std::move(*image));
    }
  }
  return images;
}

// Every header and footer part converted once, in relationship-id byte order, so that
// their picture warnings keep one order from run to run.
void collect_headers_footers(std::span<const std::uint8_t> bytes, const ConversionTables& tables,
                             HeaderFooterMap& headers, HeaderFooterMap& footers,
                             std::vector<ConversionWarning>& warnings) {
  auto archive = open_zip_archive(bytes);
  if (!archive) return;
  const qv::zip::Archive& zip = archive.value();
  const auto rels = read_part_text(zip, "word/_rels/document.xml.rels");
  if (!rels) return;
  std::map<std::string, std::string> header_parts;
  std::map<std::string, std::string> footer_parts;
  for (const Relationship& relationship : parse_relationships(*rels)) {
    if (!relationship.rel_type) continue;
    const std::string_view type = *relationship.rel_type;
    const std::string path = relationship.target.starts_with('/') ? relationship.target.substr(1)
                                                                  : "word/" + relationship.target;
    if (type.ends_with("/header")) header_parts.insert_or_assign(relationship.id, path);
    if (type.ends_with("/footer")) footer_parts.insert_or_assign(relationship.id, path);
  }
  const auto styles_xml = read_part_text(zip, "word/styles.xml");
  const auto theme_xml = read_part_text(zip, "word/theme/theme1.xml");
  const auto convert = [&](const std::map<std::string, std::string>& parts, HeaderFooterMap& out) {
    for (const auto& [id, path] : parts) {
      const auto text = read_part_text(zip, path);
      if (!text) continue;
      const std::map<std::string, model::Image> images = read_part_images(zip, path, warnings);
      auto children = read_docx_header_footer(*text);
      if (!children) continue;
      ConversionTables part_tables = tables;
      part_tables.images = &images;
      if (auto content = convert_header_footer_part(*children, part_tables, *text, styles_xml ? &*styles_xml : nullptr,
                                                    theme_xml ? &*theme_xml : nullptr)) {
        out.insert_or_assign(id, std::move(*content));
      }
    }
  };
  convert(header_parts, headers);
  convert(footer_parts, footers);
}

std::optional<std::size_t> find_bytes(std::string_view text, std::string_view needle) {
  const std::size_t at = text.find(needle);
  return at == std::string_view::npos ? std::nullopt : std::optional<std::size_t>(at);
}

ConvertOutcome<pipeline::ParsedDocument> parse_loaded(std::span<const std::uint8_t> input) {
  auto loaded = load_docx_package(input);
  if (!loaded) return loaded.error();
  const std::span<const std::uint8_t> bytes = loaded->bytes;
  if (auto archive = open_zip_archive(bytes)) {
    if (const auto twice = repeated_entry_name(archive.value())) {
      return ConvertError::parse("Failed to parse DOCX (" + std::string(kDocxReaderName) +
                                 "): the package holds two entries named " + *twice);
    }
  }
  std::vector<ConversionWarning> warnings = std::move(loaded->warnings);

  const std::optional<double> default_tab_stop = scan_default_tab_stop(bytes);
  const std::optional<std::uint32_t> compatibility = scan_compatibility_mode(bytes);
  const bool legacy_layout = !compatibility || *compatibility < 15;
  const bool hyphenate = read_auto_hyphenation(bytes);

  // The object model is read before the pre-scan: a rejected package drops everything the
  // pre-scan would give, so nothing changes but the time a hostile part costs.
  const std::string* document_xml = loaded->document_xml ? &*loaded->document_xml : nullptr;
  DocxCounts counts;
  if (document_xml) {
    // Two passes over the whole part, side by side; what the first finds is told first.
    std::optional<std::string> bad;
    std::optional<std::string> over;
    const std::function<void()> checks[] = {[&] { bad = xml::undecodable_text(*document_xml); },
                                            [&] { over = count_docx_part(*document_xml, counts); }};
    run_all_with_large_stacks(checks);
    if (bad) return ConvertError::parse("Failed to parse DOCX (" + std::string(kDocxReaderName) + "): " + *bad);
    if (over) return ConvertError::parse(*over);
    if (const std::optional<std::string> refused = check_story_parts(bytes, counts)) {
      return ConvertError::parse(*refused);
    }
  }
  auto read = read_docx_document(bytes, document_xml);
  if (!read) {
    return ConvertError::parse("Failed to parse DOCX (" + std::string(kDocxReaderName) + "): " + read.error());
  }
  DocxDocument document = std::move(read).value();

  DocumentPrescan prescan = prescan_docx_document(bytes, document_xml);
  for (ConversionWarning& warning : prescan.warnings) warnings.push_back(std::move(warning));
  for (const SectionPrescan& section : prescan.sections) {
    if (section.vertical_alignment == 3) {
      warnings.push_back(ConversionWarning::skipped(
          "DOCX", "Section vertical justification is unsupported; rendering at the top"));
      break;
    }
  }

  apply_builtin_doc_defaults(document.styles, prescan.styles.has_style_part, prescan.theme_fonts);

  DocxContext context;
  context.scans = std::move(prescan.scans);
  context.notes = std::move(prescan.notes);
  context.smartart_slots = std::move(prescan.smartart_slots);
  context.endnote_settings = read_endnote_properties(bytes);
  for (const DocxStyle& style : document.styles.styles) {
    if (!style.name) continue;
    std::string lower = *style.name;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "footnote reference" || lower == "endnote reference") context.note_reference_styles.push_back(style.id);
  }

  std::map<std::string, model::Image> images;
  for (const DocxMedia& media : document.media) {
    if (media.data.empty()) continue;
    if (auto image = decode_media_picture(media.data, media.path, warnings)) {
      images.insert_or_assign(media.id, std::move(*image));
    }
  }
  for (auto& [id, picture] : prescan.metafile_pictures) images.insert_or_assign(id, std::move(picture));
  std::map<std::string, std::string> hyperlinks;
  for (const DocxHyperlinkRelationship& link : document.hyperlinks) hyperlinks.insert_or_assign(link.id, link.target);

  const StyleTable styles = build_style_table(document.styles, prescan.theme_fonts, prescan.styles);
  const CharacterStyleMap character_styles = character_style_map(document.styles, styles);
  const NumberingDefinitions numbering =
      build_numbering_definitions(document.numbering, character_styles, prescan.theme_fonts, &document.styles.styles);

  const ConversionTables tables{&images,           &hyperlinks,           &styles,
                                &character_styles, &prescan.theme_fonts, &document.styles.styles, &numbering,
                                prescan.styles.has_style_part, legacy_layout};
  HeaderFooterMap headers;
  HeaderFooterMap footers;
  collect_headers_footers(bytes, tables, headers, footers, warnings);
  const ElementFrames frames = build_element_frames(
      document.body, build_style_frames(document.styles), prescan.styles.default_paragraph_style_id);
  std::map<std::uint64_t, std::vector<model::Chart>> charts;
  if (auto archive = open_zip_archive(bytes)) {
    kestrevane::parser::chart::DocxChartTheme chart_theme;
    chart_theme.fonts = prescan.theme_fonts;
    if (const auto theme_xml = read_part_text(archive.value(), "word/theme/theme1.xml")) {
      chart_theme.colors = parse_theme_color_scheme(*theme_xml);
      chart_theme.accents = drawingml::theme_accent_colors(chart_theme.colors);
    }
    std::size_t dropped_series = 0;
    charts = kestrevane::parser::chart::collect_docx_body_charts(archive.value(), chart_theme, &dropped_series);
    for (const auto& [element, placed] : charts) {
      for (const model::Chart& chart : placed) {
        if (const std::optional<std::string> over = count_docx_chart(chart, counts)) return ConvertError::parse(*over);
        if (chart.drawn_points_cut) warnings.push_back(kestrevane::parser::chart::drawn_points_cut_warning("DOCX", chart));
      }
    }
    if (dropped_series > 0) {
      warnings.push_back(ConversionWarning::skipped(
          "DOCX", "Chart series past 1048576 category points were left out (" + std::to_string(dropped_series) +
                      " series)"));
    }
  }
  drop_automatic_space_in_lists(document.body, styles, document.styles.styles, numbering);
  std::vector<model::Page> pages = walk_docx_body(
      {document, tables, context, numbering, prescan.sections, legacy_layout, &headers, &footers, &frames, &charts,
       read_even_and_odd_headers(bytes)},
      warnings);

  if (document.background_color && read_display_background_shape(bytes)) {
    if (const std::optional<model::Rgb> color = parse_hex_rgb(*document.background_color)) {
      for (model::Page& page : pages) {
        if (auto* flow = std::get_if<model::page::Flow>(&page.kind)) flow->section.page_color = color;
        if (auto* flow = std::get_if<model::page::FlowContinuous>(&page.kind)) flow->section.page_color = color;
      }
    }
  }

  pipeline::ParsedDocument parsed;
  model::Document& out = parsed.document;
  out.default_tab_stop = default_tab_stop;
  out.default_text_style = build_document_default_text_style(document.styles.doc_defaults, prescan.theme_fonts,
                                                             prescan.styles.default_kerning,
                                                             prescan.styles.default_ligatures)
                               .style;
  out.language = prescan.language;
  out.hyphenate = hyphenate ? 1 : 0;
  out.legacy_layout = legacy_layout ? 1 : 0;
  out.pages = std::move(pages);
  out.title = std::move(prescan.core.title);
  out.subject = std::move(prescan.core.subject);
  out.author = std::move(prescan.core.creator);
  out.description = std::move(prescan.core.description);
  out.created = std::move(prescan.core.created);
  out.modified = std::move(prescan.core.modified);
  parsed.warnings = std::move(warnings);
  return parsed;
}

}  // namespace

ConvertOutcome<LoadedDocxPackage> load_docx_package(std::span<const std::uint8_t> input) {
  LoadedDocxPackage loaded;
  loaded.bytes = input;
  auto archive = open_zip_archive(input);
  if (!archive) return loaded;
  auto document = read_package_part(archive.value(), "word/document.xml");
  if (!document) return loaded;
  const std::string_view text(reinterpret_cast<const char*>(document->data()), document->size());
  if (!find_bytes(text, "altChunk")) {
    if (qv::base::is_valid_utf8(text)) loaded.document_xml = std::string(text);
    return loaded;
  }
  auto rewrite = replace_alt_chunks(text, archive.value());
  if (!rewrite) return rewrite.error();
  loaded.warnings = std::move(rewrite->warnings);
  if (!rewrite->document_xml) {
    if (qv::base::is_valid_utf8(text)) loaded.document_xml = std::string(text);
    return loaded;
  }
  auto package = rewrite_document_part(archive.value(), *rewrite->document_xml);
  if (!package) return package.error();
  loaded.owned = std::move(package).value();
  loaded.bytes = loaded.owned;
  if (qv::base::is_valid_utf8(*rewrite->document_xml)) loaded.document_xml = std::move(rewrite->document_xml);
  return loaded;
}

ConvertOutcome<pipeline::ParsedDocument> parse_docx(std::span<const std::uint8_t> input) {
  std::optional<ConvertOutcome<pipeline::ParsedDocument>> result;
  run_with_large_stack([&] { result.emplace(parse_loaded(input)); });
  return std::move(*result);
}

ConvertOutcome<pipeline::ParsedDocument> DocxParser::parse(std::span<const std::uint8_t> input,
                                                 const ConvertOptions& /*options*/) const {
  return parse_docx(input);
}

}  // namespace kestrevane::parser::docx
