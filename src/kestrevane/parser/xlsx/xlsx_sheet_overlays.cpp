/*
 * Collects the looks laid over sheet cells: conditional rules and table regions come from the
 * package bytes, defined names and theme colours from the parsed Workbook. The two package readers
 * each open the bytes themselves and return an empty map when that fails, so a caller sees the
 * same result for an unreadable package as for one without such looks. Both key their result by
 * sheet name. The table scan takes the colours as an argument, so those have to be worked out from
 * the workbook first.
 */
#include "kestrevane/parser/xlsx/xlsx_sheet_overlays.h"

#include "kestrevane/model/block.h"
#include "kestrevane/parser/hex_color.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/package_path.h"
#include "kestrevane/parser/xlsx/xlsx_indexed_palette.h"
#include "kestrevane/parser/xlsx/xlsx_sheet_drawings.h"

namespace kestrevane::parser::xlsx {

std::map<std::string, SheetConditionalRules> read_workbook_conditional_rules(std::span<const std::uint8_t> bytes) {
  std::map<std::string, SheetConditionalRules> out;
  auto road = open_drawing_road(bytes);
  if (!road) return out;
  const std::string styles = read_part_text_or_empty(road->archive, "xl/styles.xml");
  auto formats = read_differential_formats(styles);
  // The workbook's own palette has to be in the formats before the sheets are read, since each
  // sheet's blocks are built from this one list.
  if (const auto palette = read_indexed_palette(styles)) {
    for (DifferentialFormat& format : formats) {
      apply_indexed_palette(format.font_color, *palette);
      if (format.fill) {
        apply_indexed_palette(format.fill->fg_color, *palette);
        apply_indexed_palette(format.fill->bg_color, *palette);
      }
    }
  }
  for_each_worksheet_text(*road, "conditionalFormatting", [&](const std::string& sheet, const std::string& text) {
    SheetConditionalRules rules{read_conditional_format_blocks(text, formats), scan_conditional_format_extras(text)};
    if (!rules.blocks.empty()) out.emplace(sheet, std::move(rules));
  });
  return out;
}

DefinedNames workbook_defined_names(const Workbook& book) {
  DefinedNames names;
  for (const DefinedName& name : book.defined_names) names.insert_or_assign(ascii_upper(name.name), name.formula);
  return names;
}

TableStyleColors workbook_table_style_colors(const Workbook& book) {
  TableStyleColors colors;
  if (!book.has_scheme) return colors;
  // Scheme order: lt1, dk1, lt2, dk2, accent1 ... accent6.
  if (const auto lt1 = parse_hex_rgb(book.scheme[0])) colors.lt1 = *lt1;
  if (const auto dk1 = parse_hex_rgb(book.scheme[1])) colors.dk1 = *dk1;
  // Entries 4 to 9 are the accents. Stopping at the first unreadable one keeps the list without
  // gaps, so accents[k] stays accent k + 1: with accent3 missing it holds accent1 and accent2.
  for (std::size_t i = 4; i < 10; ++i) {
    const auto accent = parse_hex_rgb(book.scheme[i]);
    if (!accent) break;
    colors.accents.push_back(*accent);
  }
  return colors;
}

std::map<std::string, std::vector<SheetTableRegion>> scan_sheet_tables(std::span<const std::uint8_t> bytes,
                                                                       const TableStyleColors& colors) {
  std::map<std::string, std::vector<SheetTableRegion>> out;
  auto road = open_drawing_road(bytes);
  if (!road) return out;
  const RelationshipMap workbook = parse_relationship_map(road->workbook_rels);
  for (const workbook::SheetEntry& sheet : road->sheets) {
    const auto target = workbook.find(sheet.rel_id);
    if (target == workbook.end()) continue;
    const std::string rels = read_part_text_or_empty(road->archive, xl_part_rels_path(target->second));
    // Table targets are resolved against the folder of the sheet's part, since its own
    // relationships name them.
    const std::string folder = xl_part_folder(target->second);
    for (const std::string& table : find_relationship_target_by_type(rels, "table")) {
      const std::string text = read_part_text_or_empty(road->archive, resolve_relationship_target(folder, table));
      if (text.empty()) continue;
      if (auto region = sheet_table_region(read_table_part(text), colors)) out[sheet.name].push_back(std::move(*region));
    }
  }
  return out;
}

}  // namespace kestrevane::parser::xlsx
