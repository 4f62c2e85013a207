/*
 * Converts parsed DOCX body elements into the model's blocks and assembles a section's page from
 * them. convert_docx_children walks the elements in order, hands paragraphs and tables to their
 * converters and recurses into content controls, with a depth count that bounds the nesting.
 * Headers and footers take another path: their tree is first flattened to a list of paragraphs, so
 * a table there survives only as the paragraphs of its cells. build_docx_flow_page then moves the
 * converted blocks into a page, sets its geometry and columns, and resolves which header and
 * footer the section shows, using what the previous section left behind.
 */
#include "kestrevane/parser/docx/paragraphs.h"

#include "kestrevane/parser/docx/tables.h"

#include <algorithm>
#include <utility>

namespace kestrevane::parser::docx {

namespace {

// Tables in cells and content controls deeper than this are dropped.
constexpr std::uint32_t kMaxContentDepth = 64;

// An absent style id and an id missing from the table both fall back to the document defaults;
// nullptr means that there are none either. The result points into `styles`, which must outlive
// it.
const StyleRecord* paragraph_style_record(const DocxParagraph& paragraph, const StyleTable& styles) {
  if (paragraph.style_id) {
    const auto found = styles.find(*paragraph.style_id);
    if (found != styles.end()) return &found->second;
  }
  const auto defaults = styles.find(kDocDefaultsStyleId);
  return defaults == styles.end() ? nullptr : &defaults->second;
}

// Breaks and carriage returns both become a newline; other kinds of run children add nothing. A
// run made only of those gives an empty string, which the caller drops.
std::string run_text(const DocxRun& run) {
  std::string text;
  for (const DocxRunChild& child : run.children) {
    if (const auto* piece = std::get_if<DocxText>(&child)) {
      text += piece->text;
    } else if (std::holds_alternative<DocxTabChar>(child)) {
      text += '\t';
    } else if (std::holds_alternative<DocxBreak>(child) || std::holds_alternative<DocxCarriageReturn>(child)) {
      text += '\n';
    }
  }
  return text;
}

// Collects paragraphs in document order, going through content controls and table cells, each of
// which adds one level. Starting from 0, level 63 is the last one read. The pointers refer into
// `children`, so that vector must stay unchanged while `out` is in use.
void flatten_paragraphs(const std::vector<DocxBodyElement>& children, std::vector<const DocxParagraph*>& out,
                        std::uint32_t depth) {
  if (depth >= kMaxContentDepth) return;
  for (const DocxBodyElement& child : children) {
    if (child.kind == DocxBodyKind::Paragraph) out.push_back(&child.paragraph);
    if (child.kind == DocxBodyKind::StructuredDocumentTag) flatten_paragraphs(child.content, out, depth + 1);
    if (child.kind == DocxBodyKind::Table) {
      for (const DocxTableRow& row : child.table.rows) {
        for (const DocxTableCell& cell : row.cells) flatten_paragraphs(cell.content, out, depth + 1);
      }
    }
  }
}

std::optional<model::HeaderFooter> lookup(const HeaderFooterMap* map, const std::vector<DocxHeaderFooterReference>& refs,
                                          std::string_view type) {
  if (!map) return std::nullopt;
  for (const DocxHeaderFooterReference& reference : refs) {
    if (reference.type != type) continue;
    const auto found = map->find(reference.id);
    if (found != map->end()) return found->second;
    // The first reference of the wanted type decides: when its id is not in the map, later
    // references of that type are not tried.
    return std::nullopt;
  }
  return std::nullopt;
}

// The section's own reference, else the previous section's, else its first-page or
// even-page one; a title page gets its first-page variant, blank when it has none.
void resolve_side(const std::vector<DocxHeaderFooterReference>& refs, const HeaderFooterMap* map,
                  const std::optional<model::HeaderFooter>& previous,
                  const std::optional<model::HeaderFooter>& previous_first, bool title_page, double distance,
                  std::optional<model::HeaderFooter>& out, std::optional<model::HeaderFooter>& first_out,
                  std::optional<model::HeaderFooter>& first_state) {
  out = lookup(map, refs, "default");
  if (!out) out = previous;
  if (!out) out = lookup(map, refs, "first");
  if (!out) out = lookup(map, refs, "even");
  // An inherited header or footer is a copy, so it takes this section's distance without changing
  // the previous section's.
  if (out) out->distance = distance;
  // Worked out even without a title page, so that a first-page variant can pass through this
  // section to a later one that has a title page.
  first_state = lookup(map, refs, "first");
  if (!first_state) first_state = previous_first;
  if (first_state) first_state->distance = distance;
  // The blank variant goes to the page only; first_state stays empty, so no blank one is handed
  // on.
  if (title_page) first_out = first_state ? *first_state : model::HeaderFooter{};
}

void resolve_headers_footers(const DocxSectionProperties& section, const HeaderFooterSources& sources,
                             model::FlowPage& page, HeaderFooterState& state) {
  const bool title_page = section.title_page.value_or(false);
  // Header and footer margins are in twentieths of a point: 720 becomes 36 points, and a missing
  // margin becomes 0.
  resolve_side(section.headers, sources.headers, sources.previous_header, sources.previous_first.first_header,
               title_page, section.margin_header.value_or(0) / 20.0, page.header, page.first_header, state.first_header);
  resolve_side(section.footers, sources.footers, sources.previous_footer, sources.previous_first.first_footer,
               title_page, section.margin_footer.value_or(0) / 20.0, page.footer, page.first_footer, state.first_footer);
}

}  // namespace

// Gives nullopt when there is no paragraph at all, while a single empty paragraph still gives a
// header or footer. The context is local, so nothing carries over from or into the body's
// conversion.
std::optional<model::HeaderFooter> convert_header_footer_blocks(const std::vector<DocxBodyElement>& children,
                                                                const ConversionTables& tables) {
  std::vector<const DocxParagraph*> paragraphs;
  flatten_paragraphs(children, paragraphs, 0);
  if (paragraphs.empty()) return std::nullopt;
  model::HeaderFooter out;
  DocxContext context;
  for (const DocxParagraph* paragraph : paragraphs) {
    for (BodyItem& item : convert_paragraph_with_mark(*paragraph, tables, context)) {
      for (model::Block& block : item.blocks) {
        auto* converted = std::get_if<model::Paragraph>(&block.kind);
        if (!converted) continue;
        model::ParagraphFragment fragment;
        // The style is moved first and the borders are then copied from its new place, because
        // converted->style must not be read after the move.
        fragment.style = std::move(converted->style);
        fragment.borders = fragment.style.borders;
        fragment.border_spacing = fragment.style.border_spacing;
        for (model::Run& run : converted->runs) fragment.items.emplace_back(std::move(run));
        out.paragraphs.push_back(std::move(fragment));
      }
    }
  }
  return out;
}

std::vector<BodyItem> convert_paragraph_with_mark(const DocxParagraph& paragraph, const ConversionTables& tables,
                                                  DocxContext& /*context*/) {
  const StyleRecord* style = paragraph_style_record(paragraph, *tables.styles);
  model::Paragraph out;
  std::optional<std::vector<model::TabStop>> direct_tabs;
  // Direct tab stops are passed to the merge apart from the other properties, and stay nullopt
  // when the paragraph sets none.
  if (paragraph.properties.tabs) direct_tabs = convert_docx_tab_stops(*paragraph.properties.tabs);
  out.style = merge_paragraph_style(convert_docx_paragraph_properties(paragraph.properties), direct_tabs, style);
  const model::TextStyle base = style ? style->text_style : model::TextStyle{};
  for (const DocxParagraphChild& child : paragraph.children) {
    const auto* run = std::get_if<DocxRun>(&child);
    if (!run) continue;
    std::string text = run_text(*run);
    if (text.empty()) continue;
    model::Run converted;
    // Each run starts from the paragraph style's text style and its own resolved style is laid
    // over it, so the order of these two steps decides which one wins.
    converted.style = base;
    const model::TextStyle own = resolve_docx_run_style(run->properties.value_or(DocxRunProperties{}), false,
                                                        std::nullopt, *tables.character_styles, *tables.theme_fonts);
    model::overlay_text_style(converted.style, own);
    converted.text = std::move(text);
    if (run->hyperlink_id && tables.hyperlinks) {
      const auto link = tables.hyperlinks->find(*run->hyperlink_id);
      // An unknown hyperlink id leaves the run as plain text without a link.
      if (link != tables.hyperlinks->end()) converted.link = model::link_target::Url{link->second};
    }
    out.runs.push_back(std::move(converted));
  }
  BodyItem item;
  item.blocks.push_back(model::Block{std::move(out)});
  std::vector<BodyItem> items;
  items.push_back(std::move(item));
  return items;
}

std::vector<BodyItem> convert_table_paragraphs(const DocxTable& table, const ConversionTables& tables,
                                               DocxContext& context, std::uint32_t depth) {
  std::vector<BodyItem> out;
  // This limit is one level tighter than the one in convert_docx_children: at depth 64 paragraphs
  // are still converted, but tables are dropped.
  if (depth >= kMaxContentDepth) return out;
  BodyItem item;
  item.blocks.push_back(model::Block{convert_table(table, tables, context, depth)});
  out.push_back(std::move(item));
  return out;
}

std::vector<BodyItem> convert_docx_children(const std::vector<DocxBodyElement>& children,
                                            const ConversionTables& tables, DocxContext& context,
                                            std::uint32_t depth) {
  std::vector<BodyItem> out;
  if (depth > kMaxContentDepth) return out;
  for (const DocxBodyElement& child : children) {
    std::vector<BodyItem> items;
    switch (child.kind) {
      case DocxBodyKind::Paragraph:
        items = convert_paragraph_with_mark(child.paragraph, tables, context);
        break;
      case DocxBodyKind::Table:
        items = convert_table_paragraphs(child.table, tables, context, depth);
        break;
      case DocxBodyKind::StructuredDocumentTag:
        // Only content controls raise the depth here. From a start at 0, the content of the 64th
        // nested control is converted and that of the 65th is dropped.
        items = convert_docx_children(child.content, tables, context, depth + 1);
        break;
      default:
        break;
    }
    for (BodyItem& item : items) out.push_back(std::move(item));
  }
  return out;
}

std::optional<model::Block> take_pending_paragraph_mark(DocxContext& context) {
  std::optional<model::Block> mark = std::move(context.pending_mark);
  // Moving from an optional leaves it engaged, so it is reset here; otherwise a second call would
  // return a moved-from mark.
  context.pending_mark.reset();
  return mark;
}

// Takes over the blocks of `items`. The returned build also carries the first-page header and
// footer that hold after this section, inherited ones included.
FlowPageBuild build_docx_flow_page(const DocxSectionProperties& section, std::vector<BodyItem> items,
                                   const NumberingDefinitions& /*numbering*/, const HeaderFooterSources& sources,
                                   const SectionScanFacts& facts,
                                   const StyleTable& /*styles*/, std::vector<ConversionWarning>& /*warnings*/) {
  FlowPageBuild build;
  model::FlowPage& page = build.page;
  const double w = section.page_width.value_or(0.0);
  const double h = section.page_height.value_or(0.0);
  // Both sizes must be positive; otherwise the page is A4 in points and the orientation is
  // ignored. A width of 12240 twips becomes 612 points.
  if (w > 0 && h > 0) {
    page.width = w / 20.0;
    page.height = h / 20.0;
    // Swaps only a page that is still taller than wide, so a landscape section that already gives
    // the longer side as its width is left as it is.
    if (section.orientation == "landscape" && page.height > page.width) std::swap(page.width, page.height);
  } else {
    page.width = 595.28;
    page.height = 841.89;
  }
  page.margin_top = section.margin_top.value_or(0) / 20.0;
  page.margin_left = section.margin_left.value_or(0) / 20.0;
  page.margin_bottom = section.margin_bottom.value_or(0) / 20.0;
  page.margin_right = section.margin_right.value_or(0) / 20.0;

  for (BodyItem& item : items) {
    for (model::Block& block : item.blocks) page.blocks.push_back(std::move(block));
  }

  // Columns found by the scan take precedence; the section's own count is used only without them
  // and from two columns up.
  std::optional<SectionColumns> columns = facts.columns;
  if (!columns && section.column_count >= 2) {
    columns = SectionColumns{std::nullopt, section.column_space / 20.0, section.column_count, false};
  }
  if (columns) {
    // The count and the list of widths are capped separately, since either can pass the limit
    // without the other.
    columns->count = std::min(columns->count, kMaxSectionColumns);
    if (columns->widths && columns->widths->size() > kMaxSectionColumns) columns->widths->resize(kMaxSectionColumns);
    page.column_count = columns->count;
    page.column_gap = columns->space;
    page.column_separator = columns->separator ? 1 : 0;
    // Explicit widths win over equal columns. A count below 2 without widths leaves page.columns
    // at its default.
    if (columns->widths) {
      page.columns = model::column_layout::Widths{*columns->widths};
    } else if (columns->count >= 2) {
      page.columns = model::column_layout::Equal{};
    }
  }
  resolve_headers_footers(section, sources, page, build.state);

  page.line_numbering = facts.line_numbering;
  // Page borders replace the page's default only when the scan found some; the facts around them
  // are copied as they are.
  if (facts.page_borders) page.page_borders = *facts.page_borders;
  page.page_numbering = facts.page_numbering;
  page.vertical_alignment = facts.vertical_alignment;
  return build;
}

}  // namespace kestrevane::parser::docx
