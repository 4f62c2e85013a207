#include "kestrevane/parser/docx/docx_parser.h"

#include <pthread.h>

#include <exception>
#include <functional>
#include <map>
#include <string_view>
#include <utility>

#include "kestrevane/docx_skipped_warnings.h"
#include "kestrevane/parser/docx/docx_reader.h"
#include "kestrevane/parser/docx/numbering.h"
#include "kestrevane/parser/docx/paragraphs.h"
#include "kestrevane/parser/docx/prescan.h"
#include "kestrevane/parser/docx/settings.h"
#include "kestrevane/parser/docx/style_table.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/png_fallback.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::docx {

namespace {

// Nested content recurses through the reader and the converters; this stack holds the
// deepest document the reader accepts, whatever the calling thread's own stack is.
constexpr std::size_t kParseStackBytes = std::size_t{256} << 20;

// Runs `work` on a thread of its own with a large stack and waits for it; an exception
// comes back to the caller's thread.
void run_with_large_stack(const std::function<void()>& work) {
  struct Job {
    const std::function<void()>* work;
    std::exception_ptr error;
  } job{&work, nullptr};
  pthread_attr_t attributes;
  pthread_t thread;
  bool started = pthread_attr_init(&attributes) == 0;
  if (started) {
    started = pthread_attr_setstacksize(&attributes, kParseStackBytes) == 0 &&
              pthread_create(
                  &thread, &attributes,
                  [](void* raw) -> void* {
                    auto* running = static_cast<Job*>(raw);
                    try {
                      (*running->work)();
                    } catch (...) {
                      running->error = std::current_exception();
                    }
                    return nullptr;
                  },
                  &job) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) {
    work();
    return;
  }
  pthread_join(thread, nullptr);
  if (job.error) std::rethrow_exception(job.error);
}

std::string panic_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown panic";
  }
}

bool is_empty_mark_paragraph(const std::vector<BodyItem>& items) {
  if (items.size() != 1 || items[0].flag != 0 || items[0].blocks.size() != 1) return false;
  const auto* paragraph = std::get_if<model::Paragraph>(&items[0].blocks[0].kind);
  if (!paragraph || paragraph->style.borders || paragraph->style.shading) return false;
  for (const model::Run& run : paragraph->runs) {
    if (!run.text.empty() || run.link || run.footnote || run.text_box) return false;
  }
  return true;
}

bool is_content_kind(DocxBodyKind kind) {
  return kind == DocxBodyKind::Paragraph || kind == DocxBodyKind::Table ||
         kind == DocxBodyKind::StructuredDocumentTag;
}

bool is_break(const model::Block& block) {
  return std::holds_alternative<model::block::PageBreak>(block.kind) ||
         std::holds_alternative<model::block::ColumnBreak>(block.kind);
}

// The type of the next section after `index`: its closing paragraph's, else the body's.
bool next_section_is_continuous(const std::vector<DocxBodyElement>& body, std::size_t index,
                                const std::optional<DocxSectionProperties>& body_section) {
  for (std::size_t i = index + 1; i < body.size(); ++i) {
    if (body[i].kind == DocxBodyKind::Paragraph && body[i].paragraph.section) {
      return body[i].paragraph.section->type == 2;
    }
  }
  return body_section && body_section->type == 2;
}

std::uint8_t alignment_class(const model::Page& page) {
  const model::FlowPage* flow = nullptr;
  if (const auto* p = std::get_if<model::page::Flow>(&page.kind)) flow = &p->section;
  if (const auto* p = std::get_if<model::page::FlowContinuous>(&page.kind)) flow = &p->section;
  if (!flow) return 0;
  return flow->vertical_alignment == 1 || flow->vertical_alignment == 2 ? flow->vertical_alignment : 0;
}

bool is_continuous(const model::Page& page) { return std::holds_alternative<model::page::FlowContinuous>(page.kind); }

void set_carried_spacing(std::vector<BodyItem>& items, double value) {
  if (items.empty()) return;
  for (model::Block& block : items.front().blocks) {
    if (auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) {
      paragraph->style.extra_spacing_a = value;
      return;
    }
    if (auto* caption = std::get_if<model::CaptionParagraph>(&block.kind)) {
      caption->paragraph.style.extra_spacing_a = value;
      return;
    }
  }
}

struct Walk {
  const DocxDocument& document;
  const ConversionTables& tables;
  DocxContext& context;
  const NumberingDefinitions& numbering;
  const DocumentPrescan& prescan;
  bool legacy_layout = true;
  std::vector<ConversionWarning>& warnings;

  std::vector<model::Page> pages;
  std::vector<BodyItem> section;
  std::size_t ordinal = 0;
  std::size_t section_start = 0;
  std::optional<double> carried;

  void take_mark() {
    if (auto mark = take_pending_paragraph_mark(context)) {
      BodyItem item;
      item.blocks.push_back(std::move(*mark));
      section.push_back(std::move(item));
    }
  }

  void cut(const DocxSectionProperties& properties) {
    take_mark();
    SectionScanFacts facts;
    if (ordinal < prescan.sections.size()) {
      const SectionPrescan& entry = prescan.sections[ordinal];
      facts.columns = entry.columns;
      facts.line_numbering = entry.line_numbering;
      facts.page_numbering = entry.page_numbering;
      facts.vertical_alignment = entry.vertical_alignment;
    } else if (properties.column_count >= 2) {
      facts.columns = SectionColumns{std::nullopt, properties.column_space / 20.0, properties.column_count, false};
    }
    FlowPageBuild build = build_docx_flow_page(properties, std::move(section), numbering, facts,
                                               *tables.styles, warnings);
    section.clear();
    if (properties.type == 2) {
      pages.push_back(model::Page{model::page::FlowContinuous{std::move(build.page)}});
    } else {
      pages.push_back(model::Page{model::page::Flow{std::move(build.page)}});
    }
    ++ordinal;
  }

  void element(std::size_t index) {
    const DocxBodyElement& element = document.body[index];
    const bool paragraph = element.kind == DocxBodyKind::Paragraph;
    if (element.kind == DocxBodyKind::Table || element.kind == DocxBodyKind::Other) take_mark();

    std::vector<BodyItem> items;
    bool dropped = false;
    bool panicked = false;
    try {
      switch (element.kind) {
        case DocxBodyKind::Paragraph:
          items = convert_paragraph_with_mark(element.paragraph, tables, context);
          break;
        case DocxBodyKind::Table:
          items = convert_table_paragraphs(element.table, tables, context);
          break;
        case DocxBodyKind::StructuredDocumentTag:
          items = convert_docx_children(element.content, tables, context, 1);
          break;
        case DocxBodyKind::BookmarkStart:
        case DocxBodyKind::BookmarkEnd:
        case DocxBodyKind::CommentRangeStart:
        case DocxBodyKind::CommentRangeEnd:
          break;
        case DocxBodyKind::Other:
          items.emplace_back();
          break;
      }
      if (paragraph && element.paragraph.section && !element.paragraph.frame && is_empty_mark_paragraph(items)) {
        dropped = drop_section_break_paragraph(index, items);
      }
    } catch (...) {
      panicked = true;
      items.clear();
      warnings.push_back(ConversionWarning::skipped(
          "DOCX", "upstream panic caught (" + std::string(kDocxReaderName) + "): element at index " +
                      std::to_string(index) + ": " + panic_text(std::current_exception())));
    }
    if (!panicked && !dropped) {
      if (carried && is_content_kind(element.kind) && !items.empty()) {
        set_carried_spacing(items, *carried);
        carried.reset();
      }
      for (BodyItem& item : items) section.push_back(std::move(item));
    }
    if (paragraph && element.paragraph.section) {
      cut(*element.paragraph.section);
      section_start = index + 1;
    }
  }

  // Whether the empty paragraph that only ends a section goes; a dropped one hands its
  // space after to the next section's first paragraph when that section continues.
  bool drop_section_break_paragraph(std::size_t index, const std::vector<BodyItem>& items) {
    std::optional<std::size_t> last;
    for (std::size_t i = section_start; i < index; ++i) {
      if (is_content_kind(document.body[i].kind)) last = i;
    }
    if (!last) return false;
    const bool continuous = next_section_is_continuous(document.body, index, document.body_section);
    if (!legacy_layout && document.body[*last].kind == DocxBodyKind::Table && !section.empty() &&
        !section.back().blocks.empty() && std::holds_alternative<model::Table>(section.back().blocks.back().kind) &&
        continuous) {
      return false;
    }
    if (continuous) {
      const model::Block* tail = nullptr;
      for (auto it = section.rbegin(); it != section.rend() && !tail; ++it) {
        if (!it->blocks.empty()) tail = &it->blocks.back();
      }
      if (!tail || !is_break(*tail)) {
        const auto& paragraph = std::get<model::Paragraph>(items[0].blocks[0].kind);
        carried = paragraph.style.space_after.value_or(0.0);
      }
    }
    return true;
  }

  void finish() {
    take_mark();
    cut(document.body_section.value_or(DocxSectionProperties{}));
    for (std::size_t k = 0; k + 1 < pages.size(); ++k) {
      if (!is_continuous(pages[k + 1])) continue;
      if (alignment_class(pages[k]) != alignment_class(pages[k + 1])) {
        warnings.push_back(ConversionWarning::skipped(
            "DOCX",
            "Mixed continuous section alignment is approximate during automatic pagination; explicit page "
            "breaks delimit the top-aligned shared segment"));
        break;
      }
    }
  }
};

std::optional<std::size_t> find_bytes(std::string_view text, std::string_view needle) {
  const std::size_t at = text.find(needle);
  return at == std::string_view::npos ? std::nullopt : std::optional<std::size_t>(at);
}

ConvertOutcome<ParsedDocument> parse_loaded(std::span<const std::uint8_t> input) {
  auto loaded = load_docx_package(input);
  if (!loaded) return loaded.error();
  const std::span<const std::uint8_t> bytes = loaded->bytes;
  std::vector<ConversionWarning> warnings = std::move(loaded->warnings);

  const std::optional<double> default_tab_stop = scan_default_tab_stop(bytes);
  const std::optional<std::uint32_t> compatibility = scan_compatibility_mode(bytes);
  const bool legacy_layout = !compatibility || *compatibility < 15;
  const bool hyphenate = read_auto_hyphenation(bytes);

  // The object model is read before the pre-scan: a rejected package drops everything the
  // pre-scan would give, so nothing changes but the time a hostile part costs.
  auto read = read_docx_document(bytes);
  if (!read) {
    return ConvertError::parse("Failed to parse DOCX (" + std::string(kDocxReaderName) + "): " + read.error());
  }
  DocxDocument document = std::move(read).value();

  DocumentPrescan prescan = prescan_docx_document(bytes);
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
  for (const DocxStyle& style : document.styles.styles) {
    if (!style.name) continue;
    std::string lower = *style.name;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "footnote reference" || lower == "endnote reference") context.note_reference_styles.push_back(style.id);
  }

  std::map<std::string, model::Image> images;
  for (const DocxMedia& media : document.media) {
    if (media.data.empty()) continue;
    PictureRecord picture = decode_png_with_fallback(media.data, warnings);
    model::Image image;
    image.data = std::move(picture.bytes);
    image.format = picture.format;
    images.insert_or_assign(media.id, std::move(image));
  }
  std::map<std::string, std::string> hyperlinks;
  for (const DocxHyperlinkRelationship& link : document.hyperlinks) hyperlinks.insert_or_assign(link.id, link.target);

  const StyleTable styles = build_style_table(document.styles, prescan.theme_fonts, prescan.styles);
  const CharacterStyleMap character_styles = character_style_map(document.styles, styles);
  const NumberingDefinitions numbering =
      build_numbering_definitions(document.numbering, character_styles, prescan.theme_fonts);

  const ConversionTables tables{&images, &hyperlinks, &styles, &character_styles, &prescan.theme_fonts};
  Walk walk{document, tables, context, numbering, prescan, legacy_layout, warnings};
  for (std::size_t i = 0; i < document.body.size(); ++i) walk.element(i);
  walk.finish();

  ParsedDocument parsed;
  model::Document& out = parsed.document;
  out.default_tab_stop = default_tab_stop;
  out.default_text_style = build_document_default_text_style(document.styles.doc_defaults, prescan.theme_fonts,
                                                             prescan.styles.default_kerning,
                                                             prescan.styles.default_ligatures)
                               .style;
  out.language = prescan.language;
  out.hyphenate = hyphenate ? 1 : 0;
  out.legacy_layout = legacy_layout ? 1 : 0;
  out.pages = std::move(walk.pages);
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
  auto document = archive.value().read_string("word/document.xml", kMaxPartBytes);
  if (!document) return loaded;
  const std::string& text = document.value();
  if (!find_bytes(text, "altChunk")) return loaded;
  // altChunk parts are not imported yet; a malformed document part still fails here.
  xml::Reader reader(text);
  while (true) {
    auto event = reader.next();
    if (!event) return ConvertError::parse("DOCX import XML: " + event.error());
    if (event->is(xml::EventKind::Eof)) break;
  }
  return loaded;
}

ConvertOutcome<ParsedDocument> parse_docx(std::span<const std::uint8_t> input) {
  std::optional<ConvertOutcome<ParsedDocument>> result;
  run_with_large_stack([&] { result.emplace(parse_loaded(input)); });
  return std::move(*result);
}

ConvertOutcome<ParsedDocument> DocxParser::parse(std::span<const std::uint8_t> input,
                                                 const ConvertOptions& /*options*/) const {
  return parse_docx(input);
}

}  // namespace kestrevane::parser::docx
