#include "kestrevane/parser/docx/paragraphs.h"

#include <utility>

namespace kestrevane::parser::docx {

namespace {

// Tables in cells and content controls deeper than this are dropped.
constexpr std::uint32_t kMaxContentDepth = 64;

const StyleRecord* paragraph_style_record(const DocxParagraph& paragraph, const StyleTable& styles) {
  if (paragraph.style_id) {
    const auto found = styles.find(*paragraph.style_id);
    if (found != styles.end()) return &found->second;
  }
  const auto defaults = styles.find(kDocDefaultsStyleId);
  return defaults == styles.end() ? nullptr : &defaults->second;
}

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

}  // namespace

std::vector<BodyItem> convert_paragraph_with_mark(const DocxParagraph& paragraph, const ConversionTables& tables,
                                                  DocxContext& /*context*/) {
  const StyleRecord* style = paragraph_style_record(paragraph, *tables.styles);
  model::Paragraph out;
  std::optional<std::vector<model::TabStop>> direct_tabs;
  if (paragraph.properties.tabs) direct_tabs = convert_docx_tab_stops(*paragraph.properties.tabs);
  out.style = merge_paragraph_style(convert_docx_paragraph_properties(paragraph.properties), direct_tabs, style);
  const model::TextStyle base = style ? style->text_style : model::TextStyle{};
  for (const DocxParagraphChild& child : paragraph.children) {
    const auto* run = std::get_if<DocxRun>(&child);
    if (!run) continue;
    std::string text = run_text(*run);
    if (text.empty()) continue;
    model::Run converted;
    converted.style = base;
    const model::TextStyle own = resolve_docx_run_style(run->properties.value_or(DocxRunProperties{}), false,
                                                        std::nullopt, *tables.character_styles, *tables.theme_fonts);
    model::overlay_text_style(converted.style, own);
    converted.text = std::move(text);
    if (run->hyperlink_id && tables.hyperlinks) {
      const auto link = tables.hyperlinks->find(*run->hyperlink_id);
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
  if (depth >= kMaxContentDepth) return out;
  for (const DocxTableRow& row : table.rows) {
    for (const DocxTableCell& cell : row.cells) {
      for (BodyItem& item : convert_docx_children(cell.content, tables, context, depth + 1)) {
        out.push_back(std::move(item));
      }
    }
  }
  return out;
}

std::vector<BodyItem> convert_docx_children(const std::vector<DocxBodyElement>& children,
                                            const ConversionTables& tables, DocxContext& context,
                                            std::uint32_t depth) {
  std::vector<BodyItem> out;
  if (depth >= kMaxContentDepth) return out;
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
  context.pending_mark.reset();
  return mark;
}

FlowPageBuild build_docx_flow_page(const DocxSectionProperties& section, std::vector<BodyItem> items,
                                   const NumberingDefinitions& /*numbering*/, const SectionScanFacts& facts,
                                   const StyleTable& /*styles*/, std::vector<ConversionWarning>& /*warnings*/) {
  FlowPageBuild build;
  model::FlowPage& page = build.page;
  const double w = section.page_width.value_or(0.0);
  const double h = section.page_height.value_or(0.0);
  if (w > 0 && h > 0) {
    page.width = w / 20.0;
    page.height = h / 20.0;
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

  std::optional<SectionColumns> columns = facts.columns;
  if (!columns && section.column_count >= 2) {
    columns = SectionColumns{std::nullopt, section.column_space / 20.0, section.column_count, false};
  }
  if (columns) {
    page.column_count = columns->count;
    page.column_gap = columns->space;
    page.column_separator = columns->separator ? 1 : 0;
    if (columns->widths) {
      page.columns = model::column_layout::Widths{*columns->widths};
    } else if (columns->count >= 2) {
      page.columns = model::column_layout::Equal{};
    }
  }
  page.line_numbering = facts.line_numbering;
  if (facts.page_borders) page.page_borders = *facts.page_borders;
  page.page_numbering = facts.page_numbering;
  page.vertical_alignment = facts.vertical_alignment;
  return build;
}

}  // namespace kestrevane::parser::docx
