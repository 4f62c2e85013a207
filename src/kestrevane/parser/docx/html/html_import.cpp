/*
 * Turns an HTML chunk into a string of WordprocessingML paragraphs and tables, with a list of
 * warnings about content it leaves out. The chunk is parsed and its style rules are gathered from
 * the whole tree before any output, so a style element late in the document still affects earlier
 * content. A recursive walk then writes block elements in document order, while inline nodes wait
 * in a pending list that becomes one paragraph when the next block or the end of the parent is
 * reached. Each element's style is computed from its parent's on the way down. The block, list and
 * inline walks share one output string and carry a depth, and going past the limit fails the
 * import.
 */
#include "kestrevane/parser/docx/html/html_import.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/number_parse.h"
#include "base/trim.h"
#include "kestrevane/parser/ascii_tokens.h"
#include "kestrevane/parser/docx/html/css_length.h"
#include "kestrevane/parser/docx/html/html_document.h"
#include "kestrevane/parser/docx/html/html_text.h"
#include "kestrevane/parser/xml_attributes.h"

namespace kestrevane::parser::docx::html {
namespace {

// Accepts null. Template nodes count as elements because the parser stores both kinds in
// v.element, which callers read after this test.
bool import_is_element(const GumboNode* node) {
  return node && (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE);
}

// Expects a part that still has its leading '.' or '#': '#' compares the id, and the other case
// looks for the name among the class tokens. Comparison is case-sensitive.
bool part_matches(const GumboNode* node, std::string_view part) {
  if (!import_is_element(node)) return false;
  const std::string_view value = part.substr(1);
  if (part.front() == '#') return html_element_attribute(node, "id").value_or("") == value;
  const std::string classes = html_element_attribute(node, "class").value_or("");
  AsciiTokens tokens(classes);
  while (const auto token = tokens.next()) {
    if (*token == value) return true;
  }
  return false;
}

}  // namespace

// Returns a copy, so the result does not depend on the tree. An absent attribute gives nullopt,
// while one that is present but empty gives an empty string.
std::optional<std::string> html_element_attribute(const GumboNode* node, std::string_view name) {
  if (!import_is_element(node)) return std::nullopt;
  const GumboVector& attributes = node->v.element.attributes;
  for (unsigned i = 0; i < attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
    if (name == attribute->name) return std::string(attribute->value);
  }
  return std::nullopt;
}

// Tests a compound selector, in which all parts must hold. For "p.note#x" the tag is "p" and the
// rest ".note#x" is cut into ".note" and "#x". Combinators are not interpreted here.
bool html_element_matches_selector(const GumboNode* node, std::string_view selector) {
  const std::size_t first_part = selector.find_first_of(".#");
  const std::string_view tag = selector.substr(0, first_part);
  // An empty tag, as in ".note", and "*" put no condition on the element name.
  if (!tag.empty() && tag != "*" && (!import_is_element(node) || html_element_name(node) != tag)) return false;
  if (first_part == std::string_view::npos) return true;
  std::string_view rest = selector.substr(first_part);
  while (!rest.empty()) {
    // The search starts at 1 to pass over the part's own '.' or '#'; from 0 it would find that
    // character again and cut an empty part.
    const std::size_t next = rest.find_first_of(".#", 1);
    if (!part_matches(node, rest.substr(0, next))) return false;
    rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next);
  }
  return true;
}

// Expects the lower-case names that CssStyle uses as keys. Box properties such as margins and
// width are not listed, so a container's margin is not reported as one its children take over.
bool is_inherited_css_property(std::string_view property) {
  static constexpr std::array<std::string_view, 8> kInherited = {
      "color", "font-size", "font-style", "text-align", "font-family", "font-weight",
      "line-height", "white-space"};
  for (const std::string_view name : kInherited) {
    if (name == property) return true;
  }
  return false;
}

namespace {

using qv::base::fail;
using qv::base::Result;

constexpr std::string_view kImageWarning =
    "HTML images are not supported in altChunk imports; surrounding text is retained";
constexpr std::string_view kRowspanWarning = "HTML rowspan is not supported in altChunk imports; cell text is retained";

Result<void> too_deep() { return fail(std::string(kHtmlNestingMessage)); }

// The node must not be null. A null result means a node kind without children, such as text or a
// comment.
const GumboVector* node_children(const GumboNode* node) {
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (import_is_element(node)) return &node->v.element.children;
  return nullptr;
}

// Copies pointers only; the nodes stay owned by the parsed document, so the list must not outlive
// it. A leaf gives an empty list.
HtmlNodes children_list(const GumboNode* node) {
  HtmlNodes out;
  if (const GumboVector* children = node_children(node)) {
    out.reserve(children->length);
    for (unsigned i = 0; i < children->length; ++i) out.push_back(static_cast<const GumboNode*>(children->data[i]));
  }
  return out;
}

bool is_text_node(const GumboNode* node) {
  return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA;
}

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  for (const std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

// The block, list and inline walks skip these elements with everything below them, so style sheets
// and scripts never show up as document text.
bool is_dropped_element(std::string_view name) { return is_one_of(name, {"head", "style", "script", "template"}); }

// Halves away from zero; not finite or out of range is clamped.
std::uint64_t clamp_unsigned_32(double value) {
  // Written as a negated test so that NaN, for which every comparison is false, gives 0 along with
  // zero and negative values.
  if (!(value > 0)) return 0;
  const double rounded = std::round(value);
  // Must come before the cast, because converting a double that does not fit the integer type is
  // undefined. Positive infinity ends here too.
  if (rounded >= 4294967295.0) return 4294967295ULL;
  return static_cast<std::uint64_t>(rounded);
}

std::int64_t clamp_signed_32(double value) {
  // NaN has to leave first: it would fail both range tests below and reach the cast, which is
  // undefined for it.
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  if (rounded <= static_cast<double>(kMin)) return kMin;
  if (rounded >= static_cast<double>(kMax)) return kMax;
  return static_cast<std::int64_t>(rounded);
}

// Serves both attribute values and element text, hence the quotes are escaped as well. Other bytes
// pass through unchanged, so UTF-8 text keeps its encoding.
void append_xml_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

// The pointer refers into the style map and is valid only while that map lives unchanged; null
// means the property is not set.
const std::string* property(const CssStyle& style, std::string_view name) {
  const auto found = style.find(name);
  return found == style.end() ? nullptr : &found->second;
}

// Leaves w:pPr open so that the caller can add alignment, spacing and indent before closing it.
// The namespace is declared on the paragraph itself, so the output needs no common root element.
void open_paragraph(std::string& out) {
  out += "<w:p xmlns:w=\"";
  out += kWordprocessingMlTransitional;
  out += "\"><w:pPr>";
}

// WordprocessingML calls justified text "both". A value outside the four handled ones writes no
// w:jc at all.
void write_alignment(const CssStyle& style, std::string& out) {
  const std::string* align = property(style, "text-align");
  if (!align) return;
  std::string_view value;
  if (*align == "left" || *align == "right" || *align == "center") value = *align;
  if (*align == "justify") value = "both";
  if (value.empty()) return;
  out += "<w:jc w:val=\"";
  out += value;
  out += "\"/>";
}

// Gives the w:line value and its rule. With "auto" the unit is 1/240 of a line, with "exact" 1/20
// of a point: "150%" gives 150 * 2.4 = 360 auto, "1.5" gives 1.5 * 240 = 360 auto, and "18pt"
// gives 18 * 20 = 360 exact. A bare number is tried before a length, so "18" means eighteen lines
// and not points.
std::pair<double, std::string_view> line_spacing(const CssStyle& style) {
  constexpr qv::base::FloatSyntax kPlain{.allow_plus = true, .allow_words = false};
  std::optional<double> line;
  std::string_view rule = "auto";
  if (const std::string* value = property(style, "line-height")) {
    std::string_view v = *value;
    if (v.ends_with('%')) {
      if (auto number = qv::base::parse_f64(v.substr(0, v.size() - 1), kPlain)) line = *number * 2.4;
    } else if (auto number = qv::base::parse_f64(v, kPlain)) {
      line = *number * 240;
    } else if (auto points = parse_length_points(v)) {
      line = *points * 20;
      rule = "exact";
    }
  }
  // Values that did not parse, such as "normal", and zero, negative or infinite results become
  // single spacing. The rule is reset as well, so that 240 is not read as an exact height.
  if (!line || !std::isfinite(*line) || *line <= 0) return {240.0, "auto"};
  return {*line, rule};
}

// Takes the first family of a comma-separated list and strips white space before quotes, since the
// quotes are only at the ends once the spaces are gone. For example '"Courier New", monospace'
// gives Courier New.
std::string font_name(std::string_view value) {
  value = value.substr(0, value.find(','));
  value = qv::base::trim_white_space(value);
  while (!value.empty() && (value.front() == '\'' || value.front() == '"')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\'' || value.back() == '"')) value.remove_suffix(1);
  return std::string(value);
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Handles five colour names in any case and the forms #rrggbb and #rgb. Anything else, such as
// rgb(), gives nullopt, and the caller then writes no colour.
std::optional<std::string> css_colour(std::string_view value) {
  value = qv::base::trim_white_space(value);
  std::string lower(value);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kNames = {{
      {"red", "FF0000"}, {"blue", "0000FF"}, {"black", "000000"}, {"white", "FFFFFF"}, {"green", "008000"}}};
  for (const auto& [name, hex] : kNames) {
    if (lower == name) return std::string(hex);
  }
  if (!value.starts_with('#')) return std::nullopt;
  const std::string_view digits = value.substr(1);
  for (const char c : digits) {
    if (!is_hex(c)) return std::nullopt;
  }
  if (digits.size() == 6) return std::string(digits);
  // The short form doubles each digit: "#1af" becomes "11aaff".
  if (digits.size() == 3) return std::string{digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
  return std::nullopt;
}

// Numeric weights count as bold from 700 up, so "700" is bold while "600" and "normal" are not.
bool is_bold(std::string_view value) {
  if (value == "bold") return true;
  const auto weight = qv::base::parse_u32(value);
  return weight && *weight >= 700;
}

// Font and size are written for every run, with Times New Roman and 12 points as fallbacks.
// Weight, slant and underline are written only when the style sets them, and then also in their
// off form.
void write_run_properties(const CssStyle& style, std::string& out) {
  out += "<w:rPr>";
  const std::string* family = property(style, "font-family");
  const std::string name = family ? font_name(*family) : std::string("Times New Roman");
  out += "<w:rFonts w:ascii=\"";
  append_xml_escaped(out, name);
  out += "\" w:hAnsi=\"";
  append_xml_escaped(out, name);
  out += "\"/>";
  // w:sz counts half-points, so 24 is 12 points, and a font size of 10.5 points gives 21.
  std::uint64_t size = 24;
  if (const auto points = css_length_property(style, "font-size"); points && *points > 0) {
    size = clamp_unsigned_32(*points * 2);
  }
  out += "<w:sz w:val=\"" + std::to_string(size) + "\"/>";
  if (const std::string* weight = property(style, "font-weight")) {
    out += is_bold(*weight) ? "<w:b w:val=\"true\"/>" : "<w:b w:val=\"false\"/>";
  }
  if (const std::string* italic = property(style, "font-style")) {
    out += *italic == "italic" || *italic == "oblique" ? "<w:i w:val=\"true\"/>" : "<w:i w:val=\"false\"/>";
  }
  if (const std::string* decoration = property(style, "text-decoration")) {
    // Searches within the value because text-decoration can hold several words, as in "underline
    // dotted".
    out += decoration->find("underline") != std::string::npos ? "<w:u w:val=\"single\"/>" : "<w:u w:val=\"none\"/>";
  }
  if (const std::string* colour = property(style, "color")) {
    if (auto hex = css_colour(*colour)) out += "<w:color w:val=\"" + *hex + "\"/>";
  }
  out += "</w:rPr>";
}

Result<void> write_list(const GumboNode* list, const CssStyle& style, const CssRules& rules, std::size_t depth,
                        std::string& out);

// Makes no depth check of its own: the cells are converted at depth + 2, and convert_html_blocks
// checks that value, which bounds tables nested in cells.
Result<void> write_table(const GumboNode* table, const CssStyle& style, const CssRules& rules, std::size_t depth,
                         std::string& out) {
  // A caption would otherwise vanish: it is written as a paragraph before the table.
  for (const GumboNode* child : children_list(table)) {
    if (html_element_name(child) != "caption") continue;
    auto written = write_element_paragraph(child, compute_element_style(child, style, rules), rules, "", out);
    if (!written) return written;
  }
  // Rows are gathered before w:tbl is opened, so this failure cannot leave a half-written table in
  // the output.
  auto rows = collect_table_rows(table, 0);
  if (!rows) return std::move(rows).take_error();
  out += "<w:tbl xmlns:w=\"";
  out += kWordprocessingMlTransitional;
  out += "\"><w:tblPr><w:tblW w:type=\"auto\" w:w=\"0\"/></w:tblPr>";
  for (const GumboNode* row : *rows) {
    const CssStyle row_style = compute_element_style(row, style, rules);
    out += "<w:tr>";
    for (const GumboNode* cell : children_list(row)) {
      const std::string_view name = html_element_name(cell);
      if (name != "td" && name != "th") continue;
      const CssStyle cell_style = compute_element_style(cell, row_style, rules);
      out += "<w:tc><w:tcPr>";
      if (const auto colspan = html_element_attribute(cell, "colspan")) {
        const auto span = qv::base::parse_u64(*colspan);
        // A span of 1 is what a cell has without w:gridSpan, so it is left out, as are values that
        // do not parse or exceed 1024.
        if (span && *span >= 2 && *span <= 1024) out += "<w:gridSpan w:val=\"" + std::to_string(*span) + "\"/>";
      }
      if (const auto width = css_length_property(cell_style, "width"); width && *width > 0) {
        // The dxa unit is a twentieth of a point: a width of 36 points is written as 720.
        out += "<w:tcW w:w=\"" + std::to_string(clamp_unsigned_32(*width * 20)) + "\" w:type=\"dxa\"/>";
      }
      out += "</w:tcPr>";
      const std::size_t before = out.size();
      auto content = convert_html_blocks(cell, cell_style, rules, depth + 2, out);
      if (!content) return content;
      // A w:tc needs block content, yet a blank cell makes convert_html_blocks write nothing. An
      // unchanged output length reveals this, and write_element_paragraph, which has no blank
      // test, then supplies the paragraph.
      if (out.size() == before) {
        auto written = write_element_paragraph(cell, cell_style, rules, "", out);
        if (!written) return written;
      }
      out += "</w:tc>";
    }
    out += "</w:tr>";
  }
  out += "</w:tbl>";
  return qv::base::ok();
}

// Markers are plain text at the start of the item's paragraph, not Word numbering. Nodes that are
// neither items nor nested lists collect in pending and are flushed before the next item, so that
// they keep their place.
Result<void> write_list(const GumboNode* list, const CssStyle& style, const CssRules& rules, std::size_t depth,
                        std::string& out) {
  if (depth > kHtmlImportMaxDepth) return too_deep();
  const bool ordered = html_element_name(list) == "ol";
  std::int64_t counter = 1;
  if (ordered) {
    // A start of "3" makes the first marker "3. "; a missing value or one that is not an integer
    // starts at 1.
    if (const auto start = html_element_attribute(list, "start")) counter = qv::base::parse_i64(*start).value_or(1);
  }
  HtmlNodes pending;
  for (const GumboNode* child : children_list(list)) {
    const std::string_view name = html_element_name(child);
    if (name == "li") {
      auto flushed = flush_inline_paragraph(pending, style, rules, out);
      if (!flushed) return flushed;
      const std::string marker = ordered ? std::to_string(counter) + ". " : std::string("\xE2\x80\xA2 ");
      auto written = write_element_paragraph(child, compute_element_style(child, style, rules), rules, marker, out);
      if (!written) return written;
      // The start attribute can put the counter at the largest int64 value, where an increment
      // would be signed overflow; the number then repeats instead.
      if (ordered && counter < std::numeric_limits<std::int64_t>::max()) ++counter;
    } else if (name == "ul" || name == "ol") {
      // Editors often nest a list directly in its parent list rather than in an item.
      auto flushed = flush_inline_paragraph(pending, style, rules, out);
      if (!flushed) return flushed;
      // The nested call has its own counter, so the outer numbering goes on after it: item 1, the
      // nested list, item 2.
      auto nested = write_list(child, compute_element_style(child, style, rules), rules, depth + 1, out);
      if (!nested) return nested;
    } else if (!is_dropped_element(name)) {
      pending.push_back(child);
    }
  }
  return flush_inline_paragraph(pending, style, rules, out);
}

// Searches depth first together with first_span_margins, which holds the depth check for both. A
// span with neither margin does not end the search; its descendants are looked at next.
std::optional<SpanMargins> find_span_margins(const GumboNode* node, const CssStyle& style, const CssRules& rules,
                                             std::size_t depth) {
  const CssStyle own = compute_element_style(node, style, rules);
  if (html_element_name(node) == "span") {
    SpanMargins margins{css_margin_side(own, 0), css_margin_side(own, 2)};
    // One margin is enough to stop. The other side stays empty, and the paragraph then keeps its
    // own value for it.
    if (margins.top || margins.bottom) return margins;
  }
  return first_span_margins(children_list(node), own, rules, depth + 1);
}

}  // namespace

Result<HtmlImportResult> import_html_chunk(std::string_view html) {
  // Must stay alive for the whole conversion, because the node pointers passed around below refer
  // into it.
  const HtmlDocument document = HtmlDocument::parse(html);
  if (!document.parsed()) return fail(std::string("HTML content can't be read: the HTML parser library is missing"));
  std::vector<CssRule> list;
  auto collected = collect_css_rules(document.document(), list, 0);
  if (!collected) return std::move(collected).take_error();
  const CssRules rules(std::move(list));
  // The set merges repeated messages, so many images give one warning, and it hands them over in
  // sorted order.
  std::set<std::string> warnings;
  collect_import_warnings(document.document(), warnings, 0);
  HtmlImportResult result;
  // The empty style means the top of the tree inherits nothing. On failure the partly filled
  // result is discarded and only the error is returned.
  auto converted = convert_html_blocks(document.document(), CssStyle{}, rules, 0, result.wordprocessingml);
  if (!converted) return std::move(converted).take_error();
  result.warnings.assign(warnings.begin(), warnings.end());
  return result;
}

// Containers write no element of their own; they only hand their style down. Names that are not
// known blocks count as inline, and text directly inside a container becomes a paragraph with the
// container's style.
Result<void> convert_html_blocks(const GumboNode* node, const CssStyle& style, const CssRules& rules,
                                 std::size_t depth, std::string& out) {
  if (depth > kHtmlImportMaxDepth) return too_deep();
  HtmlNodes pending;
  for (const GumboNode* child : children_list(node)) {
    if (!import_is_element(child)) {
      pending.push_back(child);
      continue;
    }
    const std::string_view name = html_element_name(child);
    if (is_dropped_element(name)) continue;
    const bool paragraph = is_one_of(name, {"p", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "blockquote"});
    const bool table = name == "table";
    const bool list = name == "ul" || name == "ol";
    const bool container = is_one_of(name, {"html", "body", "main", "div", "section", "article"});
    if (!paragraph && !table && !list && !container) {
      pending.push_back(child);
      continue;
    }
    // Earlier inline content has to be written before the block to keep the order: "a<p>b</p>c"
    // gives three paragraphs, a, b and c.
    auto flushed = flush_inline_paragraph(pending, style, rules, out);
    if (!flushed) return flushed;
    const CssStyle child_style = compute_element_style(child, style, rules);
    // The four name groups do not overlap, so exactly one of the calls below runs for a block.
    Result<void> written = qv::base::ok();
    if (paragraph) written = write_element_paragraph(child, child_style, rules, "", out);
    if (table) written = write_table(child, child_style, rules, depth, out);
    if (list) written = write_list(child, child_style, rules, depth + 1, out);
    if (container) written = convert_html_blocks(child, child_style, rules, depth + 1, out);
    if (!written) return written;
  }
  return flush_inline_paragraph(pending, style, rules, out);
}

// Pending nodes that hold nothing but white space, such as line breaks between two blocks, are
// discarded without a paragraph. The list comes back empty in each case, ready for the next inline
// stretch.
Result<void> flush_inline_paragraph(HtmlNodes& pending, const CssStyle& style, const CssRules& rules,
                                    std::string& out) {
  if (pending.empty()) return qv::base::ok();
  bool blank = true;
  for (const GumboNode* node : pending) {
    for (const char c : collect_html_text(node)) {
      if (!is_ascii_white_space(c)) blank = false;
    }
    if (!blank) break;
  }
  Result<void> written = qv::base::ok();
  if (!blank) written = write_import_paragraph(pending, style, rules, "", out);
  pending.clear();
  return written;
}

// The style must already be the element's own, not its parent's. An empty element still produces a
// paragraph.
Result<void> write_element_paragraph(const GumboNode* element, const CssStyle& style, const CssRules& rules,
                                     std::string_view marker, std::string& out) {
  return write_import_paragraph(children_list(element), style, rules, marker, out);
}

// Looks at direct children and inside the three section elements only, so rows of a table nested
// in a cell are not mixed in. Rows keep document order, also those of a tfoot.
Result<HtmlNodes> collect_table_rows(const GumboNode* table, std::size_t depth) {
  if (depth > kHtmlImportMaxDepth) return fail(std::string(kHtmlNestingMessage));
  HtmlNodes rows;
  for (const GumboNode* child : children_list(table)) {
    const std::string_view name = html_element_name(child);
    if (name == "tr") {
      rows.push_back(child);
    } else if (name == "thead" || name == "tbody" || name == "tfoot") {
      auto inner = collect_table_rows(child, depth + 1);
      if (!inner) return inner;
      rows.insert(rows.end(), inner->begin(), inner->end());
    }
  }
  return rows;
}

// Past the limit it returns without an error, so deeper elements simply add no warning.
void collect_import_warnings(const GumboNode* node, std::set<std::string>& warnings, std::size_t depth) {
  if (depth > kHtmlImportMaxDepth) return;
  if (import_is_element(node)) {
    if (html_element_name(node) == "img") warnings.emplace(kImageWarning);
    // The value is compared as text: "2" and "0" both warn, while "1" and a missing attribute do
    // not.
    if (const auto rowspan = html_element_attribute(node, "rowspan"); rowspan && *rowspan != "1") {
      warnings.emplace(kRowspanWarning);
    }
  }
  if (const GumboVector* children = node_children(node)) {
    for (unsigned i = 0; i < children->length; ++i) {
      collect_import_warnings(static_cast<const GumboNode*>(children->data[i]), warnings, depth + 1);
    }
  }
}

// Builds the paragraph in a local string and appends it at the very end, so a failure while
// collecting runs leaves the output as it was.
Result<void> write_import_paragraph(const HtmlNodes& nodes, const CssStyle& style, const CssRules& rules,
                                    std::string_view marker, std::string& out) {
  std::string p;
  open_paragraph(p);
  write_alignment(style, p);
  p += "<w:spacing";
  const std::optional<double> top = css_margin_side(style, 0);
  const std::optional<double> bottom = css_margin_side(style, 2);
  std::optional<SpanMargins> span;
  // The margins of a span matter only for a side the paragraph sets itself, so without such a side
  // the search through the tree is skipped.
  if (top || bottom) span = first_span_margins(nodes, style, rules, 0);
  const auto side = [&](std::string_view name, std::optional<double> own, std::optional<double> from_span) {
    if (!own) {
      // A side without a margin is marked for automatic spacing, with 280 twentieths, or 14
      // points, written next to it.
      p += " w:" + std::string(name) + "=\"280\" w:" + std::string(name) + "Autospacing=\"1\"";
      return;
    }
    // A span's margin replaces the paragraph's own and is not added to it: 10 points on the
    // paragraph and 6 on the span give 6 * 20 = 120. Negative margins become 0.
    const double points = from_span ? *from_span : *own;
    p += " w:" + std::string(name) + "=\"" + std::to_string(clamp_unsigned_32(std::max(points, 0.0) * 20)) + "\"";
  };
  side("before", top, span ? span->top : std::nullopt);
  side("after", bottom, span ? span->bottom : std::nullopt);
  const auto [line, rule] = line_spacing(style);
  p += " w:line=\"" + std::to_string(clamp_unsigned_32(line)) + "\" w:lineRule=\"" + std::string(rule) + "\"/>";
  const std::optional<double> left = css_margin_side(style, 3);
  const std::optional<double> indent = css_length_property(style, "text-indent");
  // Either property writes both attributes, the missing one as 0. The signed clamp keeps a
  // negative left margin: -18 points gives -360.
  if (left || indent) {
    p += "<w:ind w:left=\"" + std::to_string(clamp_signed_32(left.value_or(0) * 20)) + "\" w:firstLine=\"" +
         std::to_string(clamp_signed_32(indent.value_or(0) * 20)) + "\"/>";
  }
  p += "<w:widowControl/></w:pPr>";

  std::vector<ImportRun> runs;
  if (!marker.empty()) runs.push_back({std::string(marker), style, false});
  // Starting as true drops white space at the head of the paragraph, also directly after a marker.
  // The flag is shared by all nodes, so spaces collapse across elements: "a <b> b</b>" gives the
  // runs "a " and "b".
  bool last_was_space = true;
  for (const GumboNode* node : nodes) {
    auto collected = collect_inline_runs(node, style, rules, runs, last_was_space, 0);
    if (!collected) return collected;
  }
  // Removes the space that collapsing may leave at the paragraph's end. Break runs have empty text
  // and are passed over, and one removal is enough because two spaces never follow each other.
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    if (run->text.empty()) continue;
    if (run->text.back() == ' ') run->text.pop_back();
    break;
  }
  for (const ImportRun& run : runs) {
    p += "<w:r>";
    write_run_properties(run.style, p);
    if (run.is_break) {
      p += "<w:br/>";
    } else {
      // Without xml:space, a reader may trim the spaces at the edges of a run and join words that
      // were split over two runs.
      p += "<w:t xml:space=\"preserve\">";
      append_xml_escaped(p, run.text);
      p += "</w:t>";
    }
    p += "</w:r>";
  }
  p += "</w:p>";
  out += p;
  return qv::base::ok();
}

// Flattens a subtree into styled runs in document order. Both the run list and the white space
// flag are carried through the recursion, so a run depends on the text before it.
Result<void> collect_inline_runs(const GumboNode* node, const CssStyle& style, const CssRules& rules,
                                 std::vector<ImportRun>& runs, bool& last_was_space, std::size_t depth) {
  if (depth > kHtmlImportMaxDepth) return too_deep();
  if (is_text_node(node)) {
    std::string text;
    // Going byte by byte is fine for UTF-8, since the bytes of a multi-byte character are never
    // ASCII white space. The text "a", space, newline, "b" comes out as "a b".
    for (const char c : std::string_view(node->v.text.text)) {
      if (is_ascii_white_space(c)) {
        if (!last_was_space) text += ' ';
        last_was_space = true;
      } else {
        text += c;
        last_was_space = false;
      }
    }
    // White space that follows an earlier space leaves no text, and so adds no empty run.
    if (!text.empty()) runs.push_back({std::move(text), style, false});
    return qv::base::ok();
  }
  if (!import_is_element(node)) return qv::base::ok();
  const std::string_view name = html_element_name(node);
  if (is_dropped_element(name) || name == "img") return qv::base::ok();
  if (name == "br") {
    runs.push_back({std::string(), style, true});
    // White space after a line break is dropped, as at the start of a paragraph.
    last_was_space = true;
    return qv::base::ok();
  }
  const CssStyle own = compute_element_style(node, style, rules);
  for (const GumboNode* child : children_list(node)) {
    auto collected = collect_inline_runs(child, own, rules, runs, last_was_space, depth + 1);
    if (!collected) return collected;
  }
  return qv::base::ok();
}

// The first match in document order wins, even if a later node has a span nearer the top. Past the
// depth limit the search reports nothing found rather than failing the import.
std::optional<SpanMargins> first_span_margins(const HtmlNodes& nodes, const CssStyle& style, const CssRules& rules,
                                              std::size_t depth) {
  if (depth > kHtmlImportMaxDepth) return std::nullopt;
  for (const GumboNode* node : nodes) {
    if (auto found = find_span_margins(node, style, rules, depth)) return found;
  }
  return std::nullopt;
}

}  // namespace kestrevane::parser::docx::html
