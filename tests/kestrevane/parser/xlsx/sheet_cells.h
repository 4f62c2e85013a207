// Model cells for the sheet pagination tests.
#pragma once

#include <string>
#include <utility>

#include "kestrevane/model/block.h"
#include "kestrevane/model/table.h"

namespace kestrevane::parser::testing {

// A cell holding one paragraph of one plain run.
inline model::TableCell text_cell(const std::string& text) {
  model::TableCell cell;
  model::Paragraph p;
  p.runs.push_back(model::Run{.text = text, .style = {}});
  cell.blocks.push_back(model::Block{std::move(p)});
  return cell;
}

}  // namespace kestrevane::parser::testing
