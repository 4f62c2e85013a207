// Header and footer paragraphs: the paragraph's runs, with PAGE and NUMPAGES fields as
// placeholders the page writer fills in on every page, positional tabs and pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kestrevane/model/header_footer.h"
#include "kestrevane/parser/docx/stories/drawing_anchor.h"
#include "kestrevane/parser/docx/walk/paragraphs.h"

namespace kestrevane::parser::docx::inline stories {

enum class PlaceholderField : std::uint8_t { None, PageNumber, PageCount };

// PAGE or NUMPAGES as the instruction's first word, in any letter case.
PlaceholderField placeholder_field_kind(std::string_view instruction);

// A fldSimple PAGE or NUMPAGES field: after `run_position` of the paragraph's runs, in
// place of the `run_count` cached runs it holds.
struct SimpleFieldEntry {
  std::uint64_t run_position = 0;
  std::uint64_t run_count = 0;
  std::uint8_t kind = 0;  // 0 page number, 1 page count
  bool operator==(const SimpleFieldEntry&) const = default;
};

// A w:ptab, which the object model keeps only as an unnamed run child: the `other`-th
// such child of the paragraph's `run`-th run.
struct PositionalTabEntry {
  std::uint64_t run = 0;
  std::uint64_t other = 0;
  model::inline_item::PositionalTab tab;
  bool operator==(const PositionalTabEntry&) const = default;
};

struct HeaderFooterParagraphScan {
  std::vector<SimpleFieldEntry> simple_fields;
  std::vector<PositionalTabEntry> positional_tabs;
  std::vector<model::HorizontalRule> horizontal_rules;  // VML rules of the paragraph's pictures
  bool bidi = false;  // the paragraph's own w:bidi, which the object model does not keep
  bool operator==(const HeaderFooterParagraphScan&) const = default;
};

// One entry per paragraph the part's walk converts (paragraphs of tables and text boxes
// are not among them), counting runs as the object model reads them.
std::vector<HeaderFooterParagraphScan> scan_header_footer_paragraphs(std::string_view part_xml);

struct HeaderFooterParagraphInputs {
  const HeaderFooterParagraphScan* scan = nullptr;
  DocxContext* context = nullptr;  // its picture-anchor cursor moves with each drawing
  std::vector<model::AnchoredObject>* anchored = nullptr;  // pictures placed on the page
  // Each drawing of the paragraph's runs, in order, appends its anchor record (null for
  // none) to `drawings_met`.
  const DrawingAnchorIndex* drawing_anchors = nullptr;
  std::vector<const ShapeAnchor*>* drawings_met = nullptr;
};

model::ParagraphFragment convert_header_footer_paragraph(const DocxParagraph& paragraph,
                                                         const ConversionTables& tables,
                                                         const HeaderFooterParagraphInputs& inputs = {});

// An empty paragraph holding exactly one VML rule draws the rule under itself, unless a
// table in the part's flow came before it.
void attach_paragraph_rule(model::ParagraphFragment& paragraph, std::span<const model::HorizontalRule> rules,
                           bool after_flow_table);

// A header or footer part: its paragraphs with the paragraphs of its page-placed text
// boxes, and its shapes, tables and page-placed pictures as anchored objects; none when it
// has neither.
std::optional<model::HeaderFooter> convert_header_footer_part(const std::vector<DocxBodyElement>& children,
                                                              const ConversionTables& tables,
                                                              std::string_view part_xml,
                                                              const std::string* styles_xml,
                                                              const std::string* theme_xml = nullptr);

}  // namespace kestrevane::parser::docx::stories
