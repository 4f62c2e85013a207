// The body walk: every body element converted under its own guard, the formulas and
// charts the pre-scan found placed after it, the body cut into one page per section.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/page.h"
#include "kestrevane/parser/docx/objects/numbering.h"
#include "kestrevane/parser/docx/walk/paragraphs.h"
#include "kestrevane/parser/docx/prescan/prescan.h"
#include "kestrevane/parser/docx/objects/docx_records.h"
#include "kestrevane/parser/docx/walk/frames.h"

namespace kestrevane::parser::docx::inline walk {

struct BodyWalkInput {
  // The walk releases the runs and tables of each unframed element once converted: a long
  // document's records would otherwise stand beside the model built from them, twice its size.
  DocxDocument& document;
  const ConversionTables& tables;
  DocxContext& context;
  const NumberingDefinitions& numbering;
  const std::vector<SectionPrescan>& sections;
  bool legacy_layout = true;
  const HeaderFooterMap* headers = nullptr;
  const HeaderFooterMap* footers = nullptr;
  const ElementFrames* frames = nullptr;  // by body index
  const std::map<std::uint64_t, std::vector<model::Chart>>* charts = nullptr;  // by body index
  bool even_and_odd_headers = false;
};

using ElementConverter =
    std::function<std::vector<BodyItem>(const DocxBodyElement&, const ConversionTables&, DocxContext&)>;

// One body element by its kind: bookmark and comment markers give nothing, the later
// kinds one empty group.
std::vector<BodyItem> convert_body_element(const DocxBodyElement& element, const ConversionTables& tables,
                                           DocxContext& context);

std::vector<model::Page> walk_docx_body(const BodyWalkInput& input, std::vector<ConversionWarning>& warnings,
                                        const ElementConverter& convert = convert_body_element);

}  // namespace kestrevane::parser::docx::walk
