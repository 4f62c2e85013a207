/*
 * Walks Office Math events and appends Typst math text. Runs go to convert_math_run; a structure
 * goes to convert_structure, whose parts come back through convert_omml_child into
 * convert_omml_to_typst, so nesting is a mutual recursion that carries `depth` along. All of it
 * shares one reader, and whoever takes a start tag must read through its end tag before returning,
 * or the loops above would stop at the wrong end tag. Parts are finished strings by the time a
 * construct is put around them.
 */
#include "kestrevane/parser/docx/math/omml_typst.h"

#include <utility>
#include <vector>

#include "base/trim.h"
#include "base/unicode.h"
#include "kestrevane/markup/escape.h"
#include "kestrevane/parser/docx/math/omml_runs.h"
#include "kestrevane/xml/subtree.h"

namespace kestrevane::parser::docx::math {
namespace {

// Two quote characters, an empty Typst string, hold the place of an argument or operand whose part
// is empty.
constexpr std::string_view kEmptyString = "\"\"";

void skip(xml::Reader& reader, const xml::Event& start) { (void)xml::skip_subtree(reader, start); }

// Calls `each` for every child element up to the end tag named `own`; `each` consumes the
// subtree of a start tag it is given.
template <class Each>
void for_each_child(xml::Reader& reader, std::string_view own, Each&& each) {
  // Nested elements may bear the same name as `own`; the end tag that stops the loop is the right
  // one only because `each` has consumed every child whole. An empty-element tag also reaches
  // `each`, which must not read on for it, since no end tag follows.
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return;
    const xml::Event& e = *event;
    if (e.is(xml::EventKind::End)) {
      if (e.local_name() == own) return;
    } else if (e.opens()) {
      each(e);
    }
  }
}

// A part written as an empty-element tag is an empty part.
std::string part(xml::Reader& reader, const xml::Event& start, std::size_t depth) {
  if (!start.is(xml::EventKind::Start)) return {};
  return convert_omml_child(reader, start.local_name(), depth);
}

// Each "val" of a `child` element inside the property element replaces `value`.
template <class OnValue>
void read_property(xml::Reader& reader, std::string_view property, OnValue&& on_value) {
  // Goes through all descendants in one flat loop, so a "val" is reported at any level below the
  // property element. The element must have been opened by a real start tag: after an
  // empty-element tag the loop would run on through what follows.
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return;
    const xml::Event& e = *event;
    if (e.is(xml::EventKind::End)) {
      if (e.local_name() == property) return;
      continue;
    }
    if (!e.opens()) continue;
    for (const xml::Attribute& attribute : e.attributes()) {
      if (attribute.local_name() != "val") continue;
      if (auto value = attribute.value()) on_value(e.local_name(), value->view());
    }
  }
}

// Leaves `value` untouched when no `child` has a "val", which is how the defaults in Parts
// survive.
void read_property_value(xml::Reader& reader, std::string_view property, std::string_view child,
                         std::string& value) {
  read_property(reader, property, [&](std::string_view name, std::string_view text) {
    if (name == child) value = std::string(text);
  });
}

std::string or_empty_string(std::string text) { return text.empty() ? std::string(kEmptyString) : text; }

// A script after "_" or "^": an empty one would leave the mark without an operand.
std::string script(std::string_view text) {
  return text.empty() ? std::string(kEmptyString) : wrap_script_argument(text);
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so the three bytes of U+2211
// count as one.
std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::optional<char32_t> single_code_point(std::string_view text) {
  if (code_point_count(text) != 1) return std::nullopt;
  return first_code_point(text);
}

std::string_view without_last(std::string_view text) {
  if (text.empty()) return text;
  // Steps back over continuation bytes to the lead byte, so that a multi-byte character is removed
  // whole.
  std::size_t at = text.size() - 1;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return text.substr(0, at);
}

// Where a name ends: a "(" right after it would make a call.
bool ends_with_two_letters(std::string_view out) {
  // One letter is not enough: "sin" before a "(" gets a blank in write_delimited, while "f" does
  // not.
  const auto last = last_code_point(out);
  const auto before = last_code_point(without_last(out));
  return last && before && qv::base::is_alphabetic(*last) && qv::base::is_alphabetic(*before);
}

// Bars look the same on both sides, so write_delimited leaves them unquoted even when they form no
// opening and closing pair.
bool is_fence(std::string_view text) { return text == "|" || text == "\u2016"; }

void write_delimited(std::string& out, std::string_view begin_text, std::string_view end_text,
                     const std::vector<std::string>& items) {
  // The delimiters are normalized before they are classed, since the pair test needs single code
  // points. "[" with ")" is a pair and stays raw, giving [a, b). "(" with an empty end is not: the
  // parenthesis is quoted and the items are joined as a\, b.
  const std::string begin = normalize_delimiter(begin_text);
  const std::string end = normalize_delimiter(end_text);
  const auto b = single_code_point(begin);
  const auto e = single_code_point(end);
  // A raw bracket without its partner would capture the rest of the enclosing construct.
  const bool pair = b && e && is_math_opening(*b) && is_math_closing(*e);
  const auto side = [pair](const std::string& text) -> std::string {
    if (text.empty()) return {};
    if (pair || is_fence(text)) return text;
    return "\"" + markup::escape_typst_string(text) + "\"";
  };
  // Inside a raw pair commas cannot reach the enclosing call; otherwise they could.
  std::string text = side(begin) + join(items, pair ? ", " : "\\, ") + side(end);
  if (text.empty()) return;
  if (text.front() == '(' && ends_with_two_letters(out)) out.push_back(' ');
  append_math_token(out, text);
}

void convert_matrix(xml::Reader& reader, std::string& out, std::size_t depth) {
  std::vector<std::vector<std::string>> rows;
  for_each_child(reader, "m", [&](const xml::Event& e) {
    if (e.local_name() != "mr") return skip(reader, e);
    rows.emplace_back();
    // The row is added before the check below, so an "mr" written as an empty-element tag still
    // counts as a row without cells.
    const std::size_t row = rows.size() - 1;
    if (!e.is(xml::EventKind::Start)) return;
    for_each_child(reader, "mr", [&](const xml::Event& cell) {
      if (cell.local_name() != "e") return skip(reader, cell);
      rows[row].push_back(part(reader, cell, depth));
    });
  });
  std::vector<std::string> joined;
  joined.reserve(rows.size());
  // Commas part the cells and semicolons the rows: a, b over c, d ends up as mat(delim: #none, a,
  // b; c, d).
  for (const auto& row : rows) joined.push_back(join(row, ", "));
  space_after_alphanumeric(out);
  // Word draws a matrix without brackets; those around it are its delimiter's.
  out += "mat(delim: #none";
  if (!joined.empty()) out += ", " + join(joined, "; ");
  out += ")";
}

void convert_delimiter(xml::Reader& reader, std::string& out, std::size_t depth) {
  // Parentheses stand unless "dPr" names other characters; a value that reads as empty text
  // removes that side.
  std::string begin = "(";
  std::string end = ")";
  std::vector<std::string> items;
  for_each_child(reader, "d", [&](const xml::Event& e) {
    const auto name = e.local_name();
    if (name == "e") {
      items.push_back(part(reader, e, depth));
    } else if (name == "dPr") {
      // An empty "dPr" has no end tag, and read_property would search for one beyond this
      // delimiter.
      if (!e.is(xml::EventKind::Start)) return;
      read_property(reader, "dPr", [&](std::string_view child, std::string_view value) {
        if (child == "begChr") begin = std::string(value);
        else if (child == "endChr") end = std::string(value);
      });
    } else {
      skip(reader, e);
    }
  });
  write_delimited(out, begin, end, items);
}

// The structures whose parts are one value each: the last occurrence of a part wins.
struct Parts {
  std::string e, num, den, sub, sup, deg, lim, fname;
  // Used when the property element is absent or names nothing: hat, overline, sum and underbrace.
  std::string accent = "\u0302";
  std::string bar_position = "top";
  std::string nary = "\u2211";
  std::string group = "\u23DF";
  bool degree_hidden = false;
};

Parts read_parts(xml::Reader& reader, std::string_view own, std::size_t depth) {
  Parts parts;
  for_each_child(reader, own, [&](const xml::Event& e) {
    const auto name = e.local_name();
    // One reader serves all these structures: a part is stored under its name whether or not `own`
    // uses it, and convert_structure picks what it needs. A property element is read only inside
    // the structure it belongs to and is skipped elsewhere.
    std::string* slot = nullptr;
    if (name == "e") slot = &parts.e;
    else if (name == "num") slot = &parts.num;
    else if (name == "den") slot = &parts.den;
    else if (name == "sub") slot = &parts.sub;
    else if (name == "sup") slot = &parts.sup;
    else if (name == "deg") slot = &parts.deg;
    else if (name == "lim") slot = &parts.lim;
    else if (name == "fName") slot = &parts.fname;
    if (slot != nullptr) {
      *slot = part(reader, e, depth);
      return;
    }
    if (!e.is(xml::EventKind::Start)) return;
    if (name == "accPr" && own == "acc") read_accent_char(reader, parts.accent);
    else if (name == "barPr" && own == "bar") read_bar_position(reader, parts.bar_position);
    else if (name == "naryPr" && own == "nary") read_nary_char(reader, parts.nary);
    else if (name == "groupChrPr" && own == "groupChr") read_group_char(reader, parts.group);
    else if (name == "radPr" && own == "rad") parts.degree_hidden = read_degree_hidden(reader);
    else skip(reader, e);
  });
  return parts;
}

void convert_equation_array(xml::Reader& reader, std::string& out, std::size_t depth) {
  std::vector<std::string> rows;
  for_each_child(reader, "eqArr", [&](const xml::Event& e) {
    if (e.local_name() == "e") rows.push_back(part(reader, e, depth));
    else skip(reader, e);
  });
  // A trailing empty row would leave a line break that escapes what follows.
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  space_after_alphanumeric(out);
  out += join(rows, " \\ ");
}

bool is_structure(std::string_view name) {
  // A name not listed here is skipped with its whole content. A name added here also needs a
  // branch in convert_structure, or its parts would be read and then dropped.
  static constexpr std::string_view kNames[] = {"m",    "d",      "f",       "acc",    "bar",
                                                "rad",  "func",   "sSub",    "sSup",   "sSubSup",
                                                "nary", "limLow", "limUpp",  "groupChr", "eqArr",
                                                "oMath", "oMathPara"};
  for (const auto known : kNames) {
    if (name == known) return true;
  }
  return false;
}

void convert_structure(xml::Reader& reader, std::string& out, std::string_view name, std::size_t depth) {
  if (name == "m") return convert_matrix(reader, out, depth);
  if (name == "d") return convert_delimiter(reader, out, depth);
  if (name == "eqArr") return convert_equation_array(reader, out, depth);
  if (name == "oMath" || name == "oMathPara") return convert_omml_to_typst(reader, out, name, depth);
  // The parts are collected before anything is written, because the construct may need them in
  // another order or choose its form by which of them are empty.
  const Parts p = read_parts(reader, name, depth);
  std::string text;
  if (name == "f") {
    // An empty last argument reads as a trailing comma, and the denominator goes missing.
    text = "frac(" + p.num + ", " + or_empty_string(p.den) + ")";
  } else if (name == "acc") {
    text = std::string(accent_function_name(p.accent)) + "(" + or_empty_string(p.e) + ")";
  } else if (name == "bar") {
    text = (p.bar_position == "bot" ? "underline(" : "overline(") + or_empty_string(p.e) + ")";
  } else if (name == "rad") {
    const std::string radicand = or_empty_string(p.e);
    // A hidden degree is dropped even if it has content. Degree 3 over x gives root(3, x), without
    // a degree sqrt(x).
    text = p.degree_hidden || p.deg.empty() ? "sqrt(" + radicand + ")" : "root(" + p.deg + ", " + radicand + ")";
  } else if (name == "func") {
    text = std::string(qv::base::trim_white_space(p.fname)) + " " + p.e;
  } else if (name == "sSub") {
    text = or_empty_string(p.e) + "_" + script(p.sub);
  } else if (name == "sSup") {
    text = or_empty_string(p.e) + "^" + script(p.sup);
  } else if (name == "sSubSup") {
    text = or_empty_string(p.e) + "_" + script(p.sub) + "^" + script(p.sup);
  } else if (name == "nary") {
    text = std::string(nary_operator_name(p.nary));
    // An empty bound leaves out its mark as well, so no placeholder is needed here. Bounds i=1 and
    // n give sum_(i=1)^n.
    if (!p.sub.empty()) text += "_" + wrap_script_argument(p.sub);
    if (!p.sup.empty()) text += "^" + wrap_script_argument(p.sup);
    text += " " + p.e;
  } else if (name == "limLow" || name == "limUpp") {
    const bool low = name == "limLow";
    // A limit on the brace's own side becomes the brace's label: underbrace(x) with limit n turns
    // into underbrace(x, n). Any other base keeps the limit as a script.
    if (auto merged = merge_brace_annotation(p.e, low ? "underbrace" : "overbrace", p.lim)) {
      text = std::move(*merged);
    } else {
      text = or_empty_string(p.e) + (low ? "_" : "^") + script(p.lim);
    }
  } else if (name == "groupChr") {
    text = (p.group == "\u23DE" ? "overbrace(" : "underbrace(") + or_empty_string(p.e) + ")";
  }
  // Without the blank, "x" followed by "sqrt(2)" would read as the single name xsqrt.
  space_after_alphanumeric(out);
  out += text;
}

}  // namespace

void convert_omml_to_typst(xml::Reader& reader, std::string& out, std::string_view end_name, std::size_t depth) {
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return;
    const xml::Event& e = *event;
    if (e.is(xml::EventKind::End)) {
      if (e.local_name() == end_name) return;
      continue;
    }
    // Text between elements and empty-element tags write nothing and have no subtree to consume.
    if (!e.is(xml::EventKind::Start)) continue;
    const auto name = e.local_name();
    if (name == "r") {
      convert_math_run(reader, out);
    } else if (is_structure(name) && depth < kMaxMathNesting) {
      // Called with depths 1 to 32: a structure met at depth 31 is still converted, and one
      // directly inside it is skipped, which bounds the recursion.
      convert_structure(reader, out, name, depth + 1);
    } else {
      skip(reader, e);
    }
  }
}

std::string convert_omml_child(xml::Reader& reader, std::string_view end_name, std::size_t depth) {
  std::string out;
  convert_omml_to_typst(reader, out, end_name, depth);
  // Done for each part, because the character that comes next belongs to the enclosing construct:
  // a numerator "a/" would otherwise run into the comma of frac.
  escape_dangling_mark(out);
  return std::string(qv::base::trim_white_space(out));
}

void space_after_alphanumeric(std::string& out) {
  const auto last = last_code_point(out);
  // A character that starts identifiers without being a letter (℘) joins a name as well.
  if (last && (is_math_alphanumeric(*last) || qv::base::is_xid_start(*last))) out.push_back(' ');
}

std::string wrap_script_argument(std::string_view text) {
  const std::string_view trimmed = qv::base::trim_white_space(text);
  // Parentheses keep a longer script together: x_i+1 would lower only the i, x_(i+1) lowers all of
  // it. A single character goes bare.
  if (code_point_count(trimmed) > 1) return "(" + std::string(trimmed) + ")";
  return std::string(trimmed);
}

// Works in two passes: the first makes sure that `base` is exactly one call of `brace_name` with a
// single argument, the second copies the annotation in as the second argument. None means that the
// caller must attach the limit in another way.
std::optional<std::string> merge_brace_annotation(std::string_view base, std::string_view brace_name,
                                                  std::string_view annotation) {
  const std::string_view trimmed = qv::base::trim_white_space(base);
  // The size test comes first so that the index after the name is in range; the shortest base
  // accepted, "underbrace()", has 12 bytes.
  if (trimmed.size() < brace_name.size() + 2 || !trimmed.starts_with(brace_name) ||
      trimmed[brace_name.size()] != '(' || trimmed.back() != ')') {
    return std::nullopt;
  }
  const std::string_view inner = trimmed.substr(brace_name.size() + 1, trimmed.size() - brace_name.size() - 2);
  bool in_string = false;
  long depth = 0;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (c == '\\') {
      // Skips the escaped character, so that an escaped quote, parenthesis or comma does not count
      // as syntax.
      ++i;
    } else if (c == '"') {
      in_string = !in_string;
    } else if (!in_string && c == '(') {
      ++depth;
    } else if (!in_string && c == ')') {
      // Going below zero means that the last ")" does not close the first "(": in underbrace(a) +
      // (b) the inner text is "a) + (b".
      if (--depth < 0) return std::nullopt;
    } else if (!in_string && depth == 0 && c == ',') {
      // A brace that already has its label would take a third argument.
      return std::nullopt;
    }
  }
  if (depth != 0 || in_string) return std::nullopt;
  const std::string_view label = qv::base::trim_white_space(annotation);
  std::string out = std::string(brace_name) + "(" + std::string(inner) + ", ";
  // The same scanning state starts afresh for the label.
  in_string = false;
  depth = 0;
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char c = label[i];
    if (c == '\\') {
      out.push_back(c);
      // An escape is copied as a pair, so a comma that already has its backslash does not get a
      // second one.
      if (i + 1 < label.size()) out.push_back(label[++i]);
      continue;
    }
    if (c == '"') in_string = !in_string;
    else if (!in_string && c == '(') ++depth;
    else if (!in_string && c == ')') --depth;
    // A bare comma would start a third argument, so the label "a, b" becomes "a\, b". In "f(a, b)"
    // the comma lies at depth 1 and stays as it is.
    if (!in_string && depth == 0 && c == ',') out.push_back('\\');
    out.push_back(c);
  }
  out += ")";
  return out;
}

std::string normalize_delimiter(std::string_view text) {
  // Less-than and greater-than signs are relations, not brackets; as U+27E8 and U+27E9 they can
  // pass the pair test in write_delimited. Two bars become one character that is_fence knows.
  if (text == "<") return "\u27E8";
  if (text == ">") return "\u27E9";
  if (text == "||") return "\u2016";
  return std::string(text);
}

void read_accent_char(xml::Reader& reader, std::string& value) { read_property_value(reader, "accPr", "chr", value); }
void read_bar_position(xml::Reader& reader, std::string& value) { read_property_value(reader, "barPr", "pos", value); }
void read_nary_char(xml::Reader& reader, std::string& value) { read_property_value(reader, "naryPr", "chr", value); }
void read_group_char(xml::Reader& reader, std::string& value) {
  read_property_value(reader, "groupChrPr", "chr", value);
}

bool read_degree_hidden(xml::Reader& reader) {
  bool hidden = false;
  read_property(reader, "radPr", [&](std::string_view child, std::string_view value) {
    // Any value other than these three reads as not hidden, and a later "degHide" value replaces
    // an earlier one.
    if (child == "degHide") hidden = value == "true" || value == "on" || value == "1";
  });
  return hidden;
}

std::string_view accent_function_name(std::string_view accent) {
  // Combining and spacing forms of an accent share one name: U+0308 and U+00A8 both give
  // dot.double. The whole text must match, and anything else falls back to "hat".
  static constexpr std::pair<std::string_view, std::string_view> kAccents[] = {
      {"\u0302", "hat"},   {"^", "hat"},          {"\u0303", "tilde"},     {"~", "tilde"},
      {"\u0304", "macron"}, {"\u0305", "macron"}, {"\u00AF", "macron"},    {"\u0307", "dot"},
      {"\u02D9", "dot"},   {"\u0308", "dot.double"}, {"\u00A8", "dot.double"}, {"\u0301", "acute"},
      {"\u0300", "grave"}, {"\u030A", "circle"},  {"\u030C", "caron"},     {"\u0306", "breve"},
      {"\u20D7", "arrow"}, {"\u2192", "arrow"},
  };
  for (const auto& [character, name] : kAccents) {
    if (accent == character) return name;
  }
  return "hat";
}

std::string_view nary_operator_name(std::string_view character) {
  static constexpr std::pair<std::string_view, std::string_view> kOperators[] = {
      {"\u2211", "sum"},          {"\u220F", "product"},         {"\u2210", "product.co"},
      {"\u222B", "integral"},     {"\u222C", "integral.double"}, {"\u222D", "integral.triple"},
      {"\u222E", "integral.cont"}, {"\u22C3", "union.big"},      {"\u22C2", "inter.big"},
      {"\u22C0", "and.big"},      {"\u22C1", "or.big"},
  };
  // An operator outside the table comes out as "sum", the same name the default in Parts leads to.
  for (const auto& [op, name] : kOperators) {
    if (character == op) return name;
  }
  return "sum";
}

}  // namespace kestrevane::parser::docx::math
