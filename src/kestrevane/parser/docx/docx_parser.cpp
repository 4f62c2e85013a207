/*
 * Turns the bytes of a DOCX file into the parsed document and its warnings. load_docx_package
 * opens the package and, when altChunks are present, replaces it with a rewritten one.
 * parse_loaded then checks the text and the counts, reads the object model, runs the pre-scan,
 * builds the lookup tables, and walks the body into pages. The order matters: the limits come
 * before the model is built, and the tables before the walk that points into them. One list of
 * warnings and one set of counts run through the whole parse.
 */
#include "kestrevane/parser/docx/docx_parser.h"
#include "kestrevane/parser/chart/chart_space.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <string_view>
#include <utility>

#include "base/utf8.h"
#include "kestrevane/parser/docx/package/docx_skipped_warnings.h"
#include "kestrevane/parser/chart/docx_body_charts.h"
#include "kestrevane/parser/docx/package/altchunk.h"
#include "kestrevane/parser/docx/walk/body_walk.h"
#include "kestrevane/parser/docx/package/docx_budget.h"
#include "kestrevane/parser/docx/objects/docx_reader.h"
#include "kestrevane/parser/docx/walk/frames.h"
#include "kestrevane/parser/docx/stories/header_footer_parts.h"
#include "kestrevane/parser/docx/walk/media_pictures.h"
#include "kestrevane/parser/docx/package/large_stack.h"
#include "kestrevane/parser/docx/objects/numbering.h"
#include "kestrevane/parser/docx/walk/paragraphs.h"
#include "kestrevane/parser/docx/prescan/prescan.h"
#include "kestrevane/parser/docx/package/document_settings.h"
#include "kestrevane/parser/docx/package/font_table.h"
#include "kestrevane/parser/docx/package/story_parts_check.h"
#include "kestrevane/parser/hex_color.h"
#include "kestrevane/parser/docx/objects/style_table.h"
#include "kestrevane/parser/drawingml/color.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/theme_colors.h"
#include "kestrevane/xml/reader.h"
#include "kestrevane/xml/text_check.h"

namespace kestrevane::parser::docx {

namespace {

std::optional<std::size_t> find_bytes(std::string_view text, std::string_view needle) {
  const std::size_t at = text.find(needle);
  return at == std::string_view::npos ? std::nullopt : std::optional<std::size_t>(at);
}

ConvertOutcome<pipeline::ParsedDocument> parse_loaded(std::span<const std::uint8_t> input) {
  // Two failures are told apart: an error of loaded itself comes from the altChunk rewrite and is
  // passed on as it is, while a package that did not open is held inside loaded and gets its
  // message here.
  auto loaded = load_docx_package(input);
  if (!loaded) return loaded.error();
  if (!loaded->package) {
    return ConvertError::parse("Failed to parse DOCX (" + std::string(kDocxReaderName) +
                               "): " + loaded->package.error());
  }
  const OpenedPackage& package = *loaded->package;
  // Parts are looked up by name, so with two entries of one name it would be unclear which of them
  // the later steps read.
  if (const auto twice = repeated_entry_name(package.archive())) {
    return ConvertError::parse("Failed to parse DOCX (" + std::string(kDocxReaderName) +
                               "): the package holds two entries named " + *twice);
  }
  std::vector<ConversionWarning> warnings = std::move(loaded->warnings);

  const DocxSettings settings = read_docx_settings(package);
  // A document that states no compatibility mode counts as legacy, like one with mode 14; 15 and
  // above do not.
  const bool legacy_layout = !settings.compatibility_mode || *settings.compatibility_mode < 15;

  // The object model is read before the pre-scan: a rejected package drops everything the
  // pre-scan would give, so nothing changes but the time a hostile part costs.
  const std::string* document_xml = loaded->document_xml ? &*loaded->document_xml : nullptr;
  DocxCounts counts;
  // document_xml is null when the part is missing or is not valid UTF-8. The checks are then
  // skipped and the readers below are handed the null.
  if (document_xml) {
    // Two passes over the whole part, side by side; what the first finds is told first.
    std::optional<std::string> bad;
    std::optional<std::string> over;
    // The two checks write to separate variables, so they can run at the same time. bad, over and
    // counts are read after both are done.
    const std::function<void()> checks[] = {[&] { bad = xml::undecodable_text(*document_xml); },
                                            [&] { over = count_docx_part(*document_xml, counts); }};
    run_all_with_large_stacks(checks, document_xml->size());
    if (bad) return ConvertError::parse("Failed to parse DOCX (" + std::string(kDocxReaderName) + "): " + *bad);
    if (over) return ConvertError::parse(*over);
    // counts already holds the body's totals here and is passed on, and the charts further down
    // use it too, so the bounds apply to the document as a whole and not to each part.
    if (const std::optional<std::string> refused = check_story_parts(package, counts)) {
      return ConvertError::parse(*refused);
    }
  }
  const std::vector<DocxFontDeclaration> declared_fonts = read_docx_font_declarations(package);
  // The reader, the pre-scan and the conversion tables all get a pointer to this one object, so it
  // has to stay in place until the walk is over.
  const DocxFaceNames faces = docx_face_names(declared_fonts);
  auto read = read_docx_document(package, document_xml, &faces);
  if (!read) {
    return ConvertError::parse("Failed to parse DOCX (" + std::string(kDocxReaderName) + "): " + read.error());
  }
  DocxDocument document = std::move(read).value();

  DocumentPrescan prescan = prescan_docx_document(package, document_xml, &faces);
  for (ConversionWarning& warning : prescan.warnings) warnings.push_back(std::move(warning));
  for (const SectionPrescan& section : prescan.sections) {
    // The loop stops at the first such section, so the user gets one warning however many there
    // are.
    if (section.vertical_alignment == 3) {
      warnings.push_back(ConversionWarning::skipped(
          "DOCX", "Section vertical justification is unsupported; rendering at the top"));
      break;
    }
  }

  // Has to come before the style table and the default text style, both of which are built from
  // document.styles.
  apply_builtin_doc_defaults(document.styles, prescan.styles.has_style_part, prescan.theme_fonts);

  DocxContext context;
  context.scans = std::move(prescan.scans);
  context.notes = std::move(prescan.notes);
  context.smartart_slots = std::move(prescan.smartart_slots);
  context.endnote_settings = settings.endnotes;
  context.balance_byte_widths = settings.balance_byte_widths;
  // These styles are recognized by name and not by id, with ASCII case ignored, so "Footnote
  // Reference" matches. The id is what gets recorded; styles without a name are passed over.
  for (const DocxStyle& style : document.styles.styles) {
    if (!style.name) continue;
    std::string lower = *style.name;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "footnote reference" || lower == "endnote reference") context.note_reference_styles.push_back(style.id);
  }

  std::map<std::string, model::Image> images;
  for (const DocxMedia& media : document.media) {
    if (media.data.empty()) continue;
    // Media that gives no picture gets no entry in the map; the warnings list is passed along for
    // the decoder to add to.
    if (auto image = decode_media_picture(media.data, media.path, warnings)) {
      images.insert_or_assign(media.id, std::move(*image));
    }
  }
  // Runs after the media loop on purpose: where both have a picture for the same id, the one from
  // the pre-scan replaces the other.
  for (auto& [id, picture] : prescan.metafile_pictures) images.insert_or_assign(id, std::move(picture));
  std::map<std::string, std::string> hyperlinks;
  for (const DocxHyperlinkRelationship& link : document.hyperlinks) hyperlinks.insert_or_assign(link.id, link.target);

  // Each of the next three tables takes the one before it as input, so they cannot be reordered.
  const StyleTable styles = build_style_table(document.styles, prescan.theme_fonts, prescan.styles);
  const CharacterStyleMap character_styles = character_style_map(document.styles, styles);
  const NumberingDefinitions numbering =
      build_numbering_definitions(document.numbering, character_styles, prescan.theme_fonts, &document.styles.styles);

  const model::TextStyle default_text_style =
      build_document_default_text_style(document.styles.doc_defaults, prescan.theme_fonts,
                                        prescan.styles.default_kerning, prescan.styles.default_ligatures)
          .style;
  // Holds pointers to the locals above and owns none of them. They must neither move nor go away
  // before walk_docx_body returns.
  const ConversionTables tables{&images,           &hyperlinks,           &styles,
                                &character_styles, &prescan.theme_fonts, &document.styles.styles, &numbering,
                                prescan.styles.has_style_part, legacy_layout, &faces, &default_text_style};
  HeaderFooterMap headers;
  HeaderFooterMap footers;
  collect_headers_footers(package, tables, headers, footers, warnings);
  const ElementFrames frames = build_element_frames(
      document.body, build_style_frames(document.styles), prescan.styles.default_paragraph_style_id);
  std::map<std::uint64_t, std::vector<model::Chart>> charts;
  {
    kestrevane::parser::chart::DocxChartTheme chart_theme;
    chart_theme.fonts = prescan.theme_fonts;
    // Without a theme part the chart theme keeps its default colors and accents, and the charts
    // are still collected.
    if (const auto& theme_xml = package.part_text("word/theme/theme1.xml")) {
      chart_theme.colors = parse_theme_color_scheme(*theme_xml);
      chart_theme.accents = drawingml::theme_accent_colors(chart_theme.colors);
    }
    std::size_t dropped_series = 0;
    charts = kestrevane::parser::chart::collect_docx_body_charts(package.archive(), chart_theme, &dropped_series);
    for (const auto& [element, placed] : charts) {
      for (const model::Chart& chart : placed) {
        // A chart past the bounds ends the conversion, while one whose drawn points were cut just
        // adds a warning.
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
  // Both steps work on document.body and need the finished styles, and the second the numbering as
  // well. They come before the walk, which reads the same body.
  inherit_automatic_spacing(document.body, styles);
  drop_automatic_space_in_lists(document.body, styles, document.styles.styles, numbering);
  std::vector<model::Page> pages = walk_docx_body(
      {document, tables, context, numbering, prescan.sections, legacy_layout, &headers, &footers, &frames, &charts,
       settings.even_and_odd_headers},
      warnings);

  // The color is applied only if the settings ask for the background to be shown, and a value that
  // is not a hex color leaves the pages as they are. Pages other than the two flow kinds are
  // passed over.
  if (document.background_color && settings.display_background_shape) {
    if (const std::optional<model::Rgb> color = parse_hex_rgb(*document.background_color)) {
      for (model::Page& page : pages) {
        if (auto* flow = std::get_if<model::page::Flow>(&page.kind)) flow->section.page_color = color;
        if (auto* flow = std::get_if<model::page::FlowContinuous>(&page.kind)) flow->section.page_color = color;
      }
    }
  }

  // Nothing after this point reads the moved values again. The title and the other metadata come
  // from the core properties the pre-scan gathered.
  pipeline::ParsedDocument parsed;
  model::Document& out = parsed.document;
  out.default_tab_stop = settings.default_tab_stop;
  out.default_text_style = default_text_style;
  out.language = prescan.language;
  out.style_map = docx_generic_classes(declared_fonts);
  out.hyphenate = settings.auto_hyphenation ? 1 : 0;
  out.compress_punctuation = settings.compress_punctuation ? 1 : 0;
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

// Opens the package and fetches the document XML, with altChunks already replaced. Without a
// rewrite, bytes refers to the caller's input, which then has to outlive the result. A package
// that does not open, or has no document part, is still returned as a value, so that parse_loaded
// can decide what to report.
ConvertOutcome<LoadedDocxPackage> load_docx_package(std::span<const std::uint8_t> input) {
  LoadedDocxPackage loaded;
  loaded.bytes = input;
  loaded.package = OpenedPackage::open(input);
  if (!loaded.package) return loaded;
  const qv::zip::Archive& archive = loaded.package->archive();
  auto document = read_package_part(archive, "word/document.xml");
  if (!document) return loaded;
  const std::string_view text(reinterpret_cast<const char*>(document->data()), document->size());
  // A plain byte search spares documents without the word the parse and rewrite below. A hit may
  // also be ordinary text; replace_alt_chunks then returns no XML and the original package stays
  // in use.
  if (!find_bytes(text, "altChunk")) {
    if (qv::base::is_valid_utf8(text)) loaded.document_xml = std::string(text);
    return loaded;
  }
  auto rewrite = replace_alt_chunks(text, archive);
  if (!rewrite) return rewrite.error();
  loaded.warnings = std::move(rewrite->warnings);
  if (!rewrite->document_xml) {
    if (qv::base::is_valid_utf8(text)) loaded.document_xml = std::string(text);
    return loaded;
  }
  auto rewritten = rewrite_document_part(archive, *rewrite->document_xml);
  if (!rewritten) return rewritten.error();
  // The rewritten bytes live behind a shared pointer, so the buffer that bytes and the reopened
  // package refer to stays at the same address when loaded is moved or copied.
  loaded.owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(rewritten).value());
  loaded.bytes = *loaded.owned;
  // The first package still holds the old document part. Opening the new bytes makes later lookups
  // see the same XML as document_xml.
  loaded.package = OpenedPackage::open(loaded.bytes);
  if (qv::base::is_valid_utf8(*rewrite->document_xml)) loaded.document_xml = std::move(rewrite->document_xml);
  return loaded;
}

ConvertOutcome<pipeline::ParsedDocument> parse_docx(std::span<const std::uint8_t> input) {
  std::optional<ConvertOutcome<pipeline::ParsedDocument>> result;
  // The result leaves the callable through the captured optional, which is empty until
  // parse_loaded returns. The dereference below relies on the callable having finished by then.
  run_with_large_stack([&] { result.emplace(parse_loaded(input)); });
  return std::move(*result);
}

ConvertOutcome<pipeline::ParsedDocument> DocxParser::parse(std::span<const std::uint8_t> input,
                                                 const ConvertOptions& /*options*/) const {
  return parse_docx(input);
}

}  // namespace kestrevane::parser::docx
