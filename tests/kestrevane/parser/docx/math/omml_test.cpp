/*
 * Pins the exact Typst math written for fragments of Office math markup. Short helpers assemble
 * the XML, convert_omml_fragment turns it into Typst text, and tables compare the result for
 * structures and for plain runs. Further tests call the pieces behind the conversion directly:
 * symbol names, merging a label into a brace, and the closing passes that escape comment markers
 * and trailing marks. The rest covers the nesting limit, and the capture step that copies an
 * element out of an XML reader as a fragment the converter can read.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "../../../markup/typeset.h"
#include "kestrevane/parser/docx/math/omml_capture.h"
#include "kestrevane/parser/docx/math/omml_runs.h"
#include "kestrevane/parser/docx/math/omml_typst.h"
#include "kestrevane/xml/escape.h"

namespace kestrevane::parser {
namespace omml_test {
namespace {

std::string r(std::string_view text) { return "<m:r><m:t>" + xml::escape_text(text) + "</m:t></m:r>"; }
std::string el(std::string_view name, std::string_view content) {
  return "<m:" + std::string(name) + ">" + std::string(content) + "</m:" + std::string(name) + ">";
}
// A property element with its value in an attribute, which needs attribute escaping because some
// delimiter values contain a quote.
std::string val(std::string_view name, std::string_view value) {
  return "<m:" + std::string(name) + " m:val=\"" + xml::escape_attribute(value) + "\"/>";
}
std::string e(std::string_view content) { return el("e", content); }
std::string frac(std::string_view num, std::string_view den) { return el("f", el("num", num) + el("den", den)); }
// The items must already be wrapped with e(), one for each part between the separators; only the
// properties are wrapped here.
std::string delim(std::string_view props, std::string_view items) { return el("d", el("dPr", props) + std::string(items)); }

// Missing properties fall back to defaults: a sum for nary, a hat for acc, an underbrace for
// groupChr and parentheses for d. An empty part becomes \"\" where Typst needs something to stand,
// as in a root or a script, but an empty numerator stays blank. A matched pair of delimiters is
// written bare, while one that Typst could not pair is quoted, and commas outside a pair are
// escaped so they do not split the arguments of an enclosing call.
TEST(OmmlFragment, StructuresAsTypst) {
  // No character is given for the brace, so it defaults to an underbrace. A lower limit on it
  // becomes the brace's second argument, and a second limit around that is written as an ordinary
  // subscript.
  const std::string underbrace_xy = el("groupChr", e(r("x+y")));
  const struct {
    std::string fragment;
    std::string math;
  } cases[] = {
      {frac(r("1"), r("2")), "frac(1, 2)"},
      {frac("", r("2")), "frac(, 2)"},
      {frac(r("1"), ""), "frac(1, \"\")"},
      {el("rad", el("deg", r("3")) + e(r("x"))), "root(3, x)"},
      {el("rad", el("radPr", val("degHide", "1")) + el("deg", r("3")) + e(r("x"))), "sqrt(x)"},
      {el("rad", el("deg", "") + e("")), "sqrt(\"\")"},
      {el("nary", el("sub", r("i=1")) + el("sup", r("n")) + e(el("sSub", e(r("x")) + el("sub", r("i"))))),
       "sum_(i=1)^n x_i"},
      {el("nary", el("naryPr", val("chr", "\u222B")) + e(r("x"))), "integral x"},
      {el("m", el("mr", e(r("a")) + e(r("b"))) + el("mr", e(r("c")) + e(r("d")))), "mat(delim: #none, a, b; c, d)"},
      {el("m", el("mr", e("") + e(r("b")))), "mat(delim: #none, , b)"},
      {el("m", ""), "mat(delim: #none)"},
      {delim(val("begChr", "[") + val("endChr", "]"), e(el("m", el("mr", e(r("1")) + e(r("2")))))),
       "[mat(delim: #none, 1, 2)]"},
      {delim("", e(r("a")) + e(r("b"))), "(a, b)"},
      {delim(val("begChr", "[") + val("endChr", "]"), e(r("a")) + e(r("b"))), "[a, b]"},
      {delim(val("begChr", "<"), e(r("a")) + e(r("b"))), "\u27E8a, b)"},
      {delim(val("begChr", "") + val("endChr", "|"), e(r("a")) + e(r("b"))), "a\\, b|"},
      {delim(val("begChr", "]") + val("endChr", "["), e(r("a")) + e(r("b"))), "\"]\"a\\, b\"[\""},
      {delim(val("begChr", "||") + val("endChr", "||"), e(r("a"))), "\u2016a\u2016"},
      {delim(val("begChr", "(") + val("endChr", "\\\""), e(r("a"))), "\"(\"a\"\\\\\\\"\""},
      {r("alpha") + delim("", e(r("x"))), "a l p h a(x)"},
      {r("\u03B1") + delim("", e(r("x"))), "alpha (x)"},
      {r("sin") + delim("", e(r("x"))), "sin (x)"},
      {r("x") + delim(val("begChr", ""), e(r("2"))), "x 2\")\""},
      {el("limLow", e(underbrace_xy) + el("lim", r("n"))), "underbrace(x+y, n)"},
      {el("limLow", e(underbrace_xy) + el("lim", r("i, j"))), "underbrace(x+y, i\\, j)"},
      {el("limLow", e(el("limLow", e(underbrace_xy) + el("lim", ""))) + el("lim", r("n"))), "underbrace(x+y, )_n"},
      {el("limUpp", e(r("x")) + el("lim", r("2"))), "x^2"},
      {el("limUpp", e(r("x")) + el("lim", "")), "x^\"\""},
      {el("groupChr", el("groupChrPr", val("chr", "\u23DE")) + e(r("x"))), "overbrace(x)"},
      {el("groupChr", e("")), "underbrace(\"\")"},
      {el("eqArr", e(r("a=1")) + e(r("b=2"))), "a=1 \\ b=2"},
      {el("eqArr", e(r("a=1")) + e(r("b=2")) + e("") + e("")), "a=1 \\ b=2"},
      {el("sSubSup", e(r("x")) + el("sub", "") + el("sup", r("2"))), "x_\"\"^2"},
      {el("sSup", e("") + el("sup", r("n+1"))), "\"\"^(n+1)"},
      {el("acc", el("accPr", val("chr", "\u20D7")) + e(r("v"))), "arrow(v)"},
      {el("acc", el("accPr", val("chr", "\u0308")) + e(r("v"))), "dot.double(v)"},
      {el("acc", e("")), "hat(\"\")"},
      {el("acc", el("accPr", val("chr", "xy")) + e(r("v"))), "hat(v)"},
      {el("bar", e(r("x"))), "overline(x)"},
      {el("bar", el("barPr", val("pos", "bot")) + e("")), "underline(\"\")"},
      {el("func", el("fName", r("sin")) + e(r("x"))), "sin x"},
      {el("func", el("fName", r("sgn")) + e(r("x"))), "s g n x"},
      {r("2") + frac(r("1"), r("2")), "2 frac(1, 2)"},
      {frac(r("1"), r("2")) + frac(r("3"), r("4")), "frac(1, 2)frac(3, 4)"},
      // One-value parts keep the last occurrence.
      {el("f", el("num", r("1")) + el("num", r("5")) + el("den", r("2"))), "frac(5, 2)"},
      {el("box", r("x")), ""},
      {el("sPre", el("sub", r("1")) + e(r("x"))), ""},
      {el("oMath", r("x")) + el("oMath", r("y")), "x y"},
  };
  for (const auto& c : cases) EXPECT_EQ(docx::math::convert_omml_fragment(c.fragment), c.math) << c.fragment;
}

// Letters are spaced apart because Typst reads adjoining letters as one name: "sgn" becomes "s g
// n", while a run that is exactly "sin" stays a function name. Digits stay together, so "10" is
// kept whole, but a digit behind a letter is split off, as in "x 2". Characters with a meaning in
// Typst are escaped or quoted, yet "/" and "_" stay bare where they have something on both sides.
TEST(OmmlFragment, RunsAsTypst) {
  const struct {
    std::string fragment;
    std::string math;
  } cases[] = {
      {r("x"), "x"},
      {r("ab"), "a b"},
      {r("sgn"), "s g n"},
      {r("Sin"), "S i n"},
      {r("sin") + r("x"), "sin x"},
      {r("2x"), "2x"},
      {r("10"), "10"},
      {r("\u03B1\u03B2"), "alpha beta"},
      {r("\u03B1+\u03B2"), "alpha+beta"},
      {r("a\u2264b"), "a lt.eq b"},
      {r("f(x)"), "f\"(\"x\")\""},
      {r("\u00E9"), "upright(\"\u00E9\")"},
      {r("x\u00E9"), "x upright(\"\u00E9\")"},
      {r("\u00E9x"), "upright(\"\u00E9\") x"},
      {r("\u211D"), "RR"},
      {r("\u221E"), "infinity"},
      {r("\u2211"), "\u2211"},
      {r("a<b"), "a<b"},
      {r("a$b"), "a\\$b"},
      {r("#"), "\\#"},
      {r("x y"), "x y"},
      {r("x") + r(" ") + r("y"), "x y"},
      {r("2") + r("3"), "2 3"},
      {"<m:r><m:rPr><m:sty m:val=\"p\"/></m:rPr><m:t>ab</m:t></m:r>", "a b"},
      {"<m:r><m:t></m:t></m:r><m:r/>" + r("1"), "1"},
      {"<m:r><w:rPr><w:b/></w:rPr><m:t>q</m:t><m:t>r</m:t></m:r>", "q r"},
      // The sound forms of text that Typst would read as syntax.
      {frac(r("1,5"), r("2")), "frac(1\\,5, 2)"},
      {r("a;b"), "a\\;b"},
      {r("x2"), "x 2"},
      {r("x") + r("2"), "x 2"},
      {r("x\u0302"), "x \u0302"},
      {r("x\u0663"), "x \u0663"},
      {r("b\u200D"), "b \u200D"},
      {r("\u2118\u00E9"), "\u2118 upright(\"\u00E9\")"},
      {r("\u2118") + frac(r("1"), r("2")), "\u2118 frac(1, 2)"},
      {r("a//b"), "a\\/\\/b"},
      {r("a/*b"), "a\\/\\*b"},
      {r("a*/b"), "a\\*\\/b"},
      {r("a/") + r("/b"), "a/\\/b"},
      {r("a/b"), "a/b"},
      {r("\u03B1.\u03B2"), "alpha\\.beta"},
      {r("1.5"), "1.5"},
      {r("a..b"), "a\\.\\.b"},
      {r("x:1"), "x\\:1"},
      {r("_2"), "\\_2"},
      {r("x__2"), "x_\\_2"},
      {r("x_"), "x\\_"},
      {r("^"), "\\^"},
      {frac(r("/"), r("x/")), "frac(\\/, x\\/)"},
      {r("[a"), "\"[\"a"},
      {r("a}"), "a\"}\""},
      {r("\u2308x\u2309"), "\"\u2308\"x\"\u2309\""},
      {r("\u221Ax"), "\\\u221Ax"},
      {r("a~b"), "a\\~b"},
      {r("a\\b\"c"), "a\\\\b\\\"c"},
      {r("\u0600x"), "\"\u0600\"x"},
      {r("a\u0385b"), "a\"\u0385\"b"},
      {r("a\u2262b"), "a\u2262b"},
      // A combining mark first in a part would join the "(" before it into one cluster.
      {el("acc", e(r(" \u0302"))), "hat(\"\u0302\")"},
      {el("sSup", e(r("x")) + el("sup", r("\u0302a"))), "x^(\"\u0302\"a)"},
  };
  for (const auto& c : cases) EXPECT_EQ(docx::math::convert_omml_fragment(c.fragment), c.math) << c.fragment;
}

TEST(OmmlFragment, MathSymbolNames) {
  int named = 0;
  // Adds one for every code point below 0x3000 that has a name, so a symbol gained or lost in that
  // range changes the total.
  for (char32_t c = 0; c < 0x3000; ++c) named += docx::math::math_symbol_name(c).has_value() ? 1 : 0;
  EXPECT_EQ(named, 109);
  // Final sigma shares its name with the ordinary one.
  EXPECT_EQ(docx::math::math_symbol_name(0x03C2), "sigma");
  EXPECT_EQ(docx::math::math_symbol_name(0x03A9), "Omega");
  // Unicode leaves 0x03A2 unassigned between capital rho and capital sigma, so a name computed
  // from the offset in the alphabet must skip it.
  EXPECT_FALSE(docx::math::math_symbol_name(0x03A2));
  EXPECT_EQ(docx::math::math_symbol_name(0x22C5), "dot.op");
  EXPECT_FALSE(docx::math::math_symbol_name(0x2203));
  EXPECT_TRUE(docx::math::is_math_function_name("arctan"));
  // Function names match by case, which is why a run of "Sin" is written as separate letters.
  EXPECT_FALSE(docx::math::is_math_function_name("Sin"));
}

TEST(OmmlFragment, MergeBraceAnnotation) {
  EXPECT_EQ(docx::math::merge_brace_annotation("underbrace(x+y)", "underbrace", "n"), "underbrace(x+y, n)");
  // Spaces around the call are trimmed, and the \")\" inside the quotes does not end it. In the
  // label only the outer comma is escaped; the one within (b, c) is already held by its
  // parentheses.
  EXPECT_EQ(docx::math::merge_brace_annotation(" overbrace(\")\") ", "overbrace", "a, (b, c)"),
            "overbrace(\")\", a\\, (b, c))");
  // A merge needs the closing parenthesis to be the last character of the text. Here another group
  // follows the call, the next line never closes it, and the one after has the other brace's name;
  // each gives no value, leaving the text for the caller to handle.
  EXPECT_EQ(docx::math::merge_brace_annotation("underbrace(x)(y)", "underbrace", "n"), std::nullopt);
  EXPECT_EQ(docx::math::merge_brace_annotation("underbrace(x", "underbrace", "n"), std::nullopt);
  EXPECT_EQ(docx::math::merge_brace_annotation("overbrace(x)", "underbrace", "n"), std::nullopt);
}

TEST(OmmlFragment, FinalChecksOfTheText) {
  const struct {
    const char* text;
    const char* comments_broken;
    const char* mark_escaped;
  } cases[] = {
      {"a//b", "a/\\/b", "a//b"},
      {"a*/b", "a*\\/b", "a*/b"},
      {"/*/", "/\\*/", "/*\\/"},
      {"\"//\"a", "\"//\"a", "\"//\"a"},
      {"\\//", "\\//", "\\/\\/"},
      {"x_ ", "x_ ", "x\\_ "},
      {"x\\_", "x\\_", "x\\_"},
      {"x\\\\^", "x\\\\^", "x\\\\\\^"},
      {"x^2", "x^2", "x^2"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    docx::math::break_comment_markers(text);
    EXPECT_EQ(text, c.comments_broken) << c.text;
    text = c.text;
    docx::math::escape_dangling_mark(text);
    EXPECT_EQ(text, c.mark_escaped) << c.text;
  }
}

// 32 nested fractions are written in full, the innermost around x.
TEST(OmmlFragment, NestingIsBounded) {
  std::string fragment = r("x");
  for (int i = 0; i < 32; ++i) fragment = frac(fragment, r("2"));
  std::string expected = "x";
  for (int i = 0; i < 32; ++i) expected = "frac(" + expected + ", 2)";
  EXPECT_EQ(docx::math::convert_omml_fragment(fragment), expected);
  // The 33rd level writes nothing, but what lies beside it stays.
  expected = "frac(, 2)";
  for (int i = 0; i < 30; ++i) expected = "frac(" + expected + ", 2)";
  // One more fraction around the 32 pushes the innermost, the one holding x, to level 33, where it
  // writes nothing. Level 32 therefore has an empty numerator but keeps its 2. With the 30
  // fractions wrapped around it in the loop and the outer one over 3, that makes 32 written
  // levels.
  EXPECT_EQ(docx::math::convert_omml_fragment(frac(fragment, r("3"))), "frac(" + expected + ", 3)");
}

TEST(OmmlFragment, DeepDelimitersDoNotOverflowAndCompile) {
  constexpr int kLevels = 100000;
  std::string fragment;
  fragment.reserve(kLevels * 20);
  for (int i = 0; i < kLevels; ++i) fragment += "<m:d><m:e>";
  fragment += r("x");
  for (int i = 0; i < kLevels; ++i) fragment += "</m:e></m:d>";
  const std::string math = docx::math::convert_omml_fragment(fragment);
  // Only the first 32 pairs of parentheses are written, and x is lost with the levels below them.
  // The converter must still get through all 100000 levels without running out of stack, and the
  // result must compile.
  EXPECT_EQ(math, std::string(32, '(') + std::string(32, ')'));
  EXPECT_TRUE(markup::testing::typeset_text("$ " + math + " $").ok());
}

TEST(OmmlCapture, SerializeKeepsCharactersAndValues) {
  const std::string document =
      "<w:p><m:oMath><m:r><m:t>a&lt;b &amp; &#x2211;<![CDATA[<c>]]></m:t></m:r>"
      "<m:d><m:dPr><m:begChr m:val=\"&quot;&amp;\"/></m:dPr><m:e/></m:d>"
      "<!-- note --><m:oMath/></m:oMath><w:r/></w:p>";
  // The reader can hand out character references as separate pieces or merged into the text. The
  // fragment has to be the same either way.
  for (const bool split : {false, true}) {
    xml::Options options;
    options.split_references = split;
    xml::Reader reader(document, options);
    ASSERT_TRUE(reader.next().ok());  // w:p
    ASSERT_TRUE(reader.next().ok());  // m:oMath
    std::string fragment;
    // Called with the reader just past the start tag of the outer m:oMath, and copies its content
    // without the element itself. The empty m:oMath inside has the same name and must not be taken
    // for the end. The comment is dropped, CDATA comes out as escaped text, and the quote and
    // ampersand in the attribute are escaped again.
    docx::math::serialize_element_xml(fragment, reader, "oMath");
    EXPECT_EQ(fragment,
              "<m:r><m:t>a&lt;b &amp; \u2211&lt;c&gt;</m:t></m:r>"
              "<m:d><m:dPr><m:begChr m:val=\"&quot;&amp;\"/></m:dPr><m:e/></m:d><m:oMath/>");
    // The end tag of the captured element has been consumed too, so reading goes on with the
    // sibling w:r.
    auto next = reader.next();
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(next->local_name(), "r");
    // The opening delimiter is the two characters \"& and cannot pair with the default closing
    // parenthesis, so both are written as quoted strings, with the inner quote escaped.
    EXPECT_EQ(docx::math::convert_omml_fragment(fragment), "a<b & \u2211<c>\"\\\"&\"\")\"");
  }
}

TEST(OmmlCapture, BrokenFragmentKeepsWhatCameBefore) {
  // The second run is cut off by a wrong end tag, but its text had already been read, so y is
  // still written.
  EXPECT_EQ(docx::math::convert_omml_fragment("<m:r><m:t>x</m:t></m:r><m:r><m:t>y</m:r>"), "x y");
}

}  // namespace
}  // namespace omml_test
}  // namespace kestrevane::parser
