// Element tests of the embedded-HTML import (attributes, simple selectors, inherited CSS
// properties) and the conversion of an HTML chunk into WordprocessingML paragraphs and tables.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gumbo.h>

#include "base/result.h"
#include "kestrevane/parser/docx/html/html_css.h"

namespace kestrevane::parser::docx::html {

std::optional<std::string> html_element_attribute(const GumboNode* node, std::string_view name);

// An optional tag name followed by ".class" and "#id" parts, all of which must match.
bool html_element_matches_selector(const GumboNode* node, std::string_view selector);

bool is_inherited_css_property(std::string_view property);

struct HtmlImportResult {
  std::string wordprocessingml;
  std::vector<std::string> warnings;  // ascending by bytes, each once
};

// Each `w:p` and `w:tbl` written declares the WordprocessingML namespace itself.
qv::base::Result<HtmlImportResult> import_html_chunk(std::string_view html);

using HtmlNodes = std::vector<const GumboNode*>;

struct ImportRun {
  std::string text;
  CssStyle style;
  bool is_break = false;
};

// The blocks of the node's children, appended to `out`.
qv::base::Result<void> convert_html_blocks(const GumboNode* node, const CssStyle& style, const CssRules& rules,
                                           std::size_t depth, std::string& out);

// At most one paragraph from the pending inline nodes, none when they hold only white space.
qv::base::Result<void> flush_inline_paragraph(HtmlNodes& pending, const CssStyle& style, const CssRules& rules,
                                              std::string& out);

qv::base::Result<void> write_element_paragraph(const GumboNode* element, const CssStyle& style, const CssRules& rules,
                                               std::string_view marker, std::string& out);

// The `tr` elements of a table, those of its row groups in place.
qv::base::Result<HtmlNodes> collect_table_rows(const GumboNode* table, std::size_t depth);

void collect_import_warnings(const GumboNode* node, std::set<std::string>& warnings, std::size_t depth);

qv::base::Result<void> write_import_paragraph(const HtmlNodes& nodes, const CssStyle& style, const CssRules& rules,
                                              std::string_view marker, std::string& out);

// `last_was_space` carries across nodes, so white space collapses over element boundaries.
qv::base::Result<void> collect_inline_runs(const GumboNode* node, const CssStyle& style, const CssRules& rules,
                                           std::vector<ImportRun>& runs, bool& last_was_space, std::size_t depth);

struct SpanMargins {
  std::optional<double> top;
  std::optional<double> bottom;
};

// The top and bottom margins of the first `span` below the nodes that sets either.
std::optional<SpanMargins> first_span_margins(const HtmlNodes& nodes, const CssStyle& style, const CssRules& rules,
                                              std::size_t depth);

}  // namespace kestrevane::parser::docx::html
