/*
 * Runs small HTML fragments through `import_html_chunk` and checks the WordprocessingML text that
 * comes back. Most tests go through `chunk`, which turns an import error into a test failure. The
 * helpers below it then pick runs, paragraphs and run properties out of the result by plain
 * substring search, so they depend on the exact spelling of the tags and attributes. Tests about
 * warnings or errors call the importer directly, because `chunk` hands back only the markup.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrevane/parser/docx/html/html_import.h"

namespace kestrevane::parser {
namespace {

constexpr std::string_view kBreak = "<br>";

// Uses EXPECT because an ASSERT macro can't be used in a function that returns a value. After a
// failed import the caller goes on with an empty string, and the failure message carries the HTML
// and the error.
std::string chunk(const std::string& html) {
  auto result = docx::html::import_html_chunk(html);
  EXPECT_TRUE(result) << html << ": " << (result ? "" : result.error());
  return result ? result->wordprocessingml : "";
}

// The texts of the runs in order, breaks as "<br>".
std::vector<std::string> run_texts(std::string_view wml) {
  std::vector<std::string> out;
  const std::string_view open = "<w:t xml:space=\"preserve\">";
  // The closing bracket in the pattern keeps `<w:rPr>` and `<w:rFonts` from counting as runs.
  // Restarting at `pos + 1` finds each run once, in document order.
  for (std::size_t pos = wml.find("<w:r>"); pos != std::string_view::npos; pos = wml.find("<w:r>", pos + 1)) {
    const std::size_t end = wml.find("</w:r>", pos);
    const std::string_view run = wml.substr(pos, end - pos);
    // A run that holds a break is reported as the break alone; any text in the same run would not
    // show up.
    if (run.find("<w:br/>") != std::string_view::npos) {
      out.emplace_back(kBreak);
      continue;
    }
    // Needs a text element with exactly this attribute in every run without a break. The text is
    // returned still escaped, so expected values say `&lt;` and not `<`.
    const std::size_t text = run.find(open) + open.size();
    out.emplace_back(run.substr(text, run.find("</w:t>") - text));
  }
  return out;
}

// The text of each paragraph, runs joined.
std::vector<std::string> paragraph_texts(std::string_view wml) {
  std::vector<std::string> out;
  // The trailing space keeps `<w:pPr>` out and relies on every paragraph carrying an attribute,
  // here the namespace declaration. The scan is flat, so paragraphs in nested tables are listed
  // too.
  for (std::size_t pos = wml.find("<w:p "); pos != std::string_view::npos; pos = wml.find("<w:p ", pos + 1)) {
    const std::string_view paragraph = wml.substr(pos, wml.find("</w:p>", pos) - pos);
    std::string text;
    for (const std::string& run : run_texts(paragraph)) text += run;
    out.push_back(text);
  }
  return out;
}

// The run properties of the run whose text is exactly `text`.
std::string run_properties(std::string_view wml, std::string_view text) {
  // `text` is compared in its escaped form and must fill the whole text element; the first such
  // run wins. An empty result means that no run matched.
  const std::size_t at = wml.find("<w:t xml:space=\"preserve\">" + std::string(text) + "</w:t>");
  if (at == std::string_view::npos) return "";
  // Takes the nearest properties before the text, which belong to this run only as long as every
  // run writes its own `<w:rPr>`.
  const std::size_t start = wml.rfind("<w:rPr>", at);
  return std::string(wml.substr(start, at - start));
}

constexpr const char* kNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Compares the complete output, so a change in attribute order or defaults shows up here first.
// Spacing is in twentieths of a point and font size in half-points: 280 is 14pt, 24 is 12pt. Empty
// input gives empty output, not an empty paragraph.
TEST(HtmlChunk, PlainParagraph) {
  const std::string run =
      "<w:r><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\"/><w:sz w:val=\"24\"/></w:rPr>"
      "<w:t xml:space=\"preserve\">Hi</w:t></w:r>";
  EXPECT_EQ(chunk("<p>Hi</p>"), std::string("<w:p xmlns:w=\"") + kNs +
                                    "\"><w:pPr><w:spacing w:before=\"280\" w:beforeAutospacing=\"1\" w:after=\"280\" "
                                    "w:afterAutospacing=\"1\" w:line=\"240\" w:lineRule=\"auto\"/><w:widowControl/>"
                                    "</w:pPr>" + run + "</w:p>");
  EXPECT_EQ(chunk(""), "");
}

TEST(HtmlChunk, ParagraphPropertiesFromCss) {
  // Multiples of the line height scale 240, so 150% and 1.5 both give 360 with the `auto` rule,
  // while 18pt gives 18 * 20 = 360 with `exact`. Zero, negative, unreadable and overflowing line
  // heights fall back to 240. An explicit margin drops the autospacing flag of its own side only.
  // A negative top margin becomes 0, and huge values stop at the 32-bit limit, unsigned for
  // spacing and signed for indents.
  const struct {
    const char* style;
    const char* expected;
  } cases[] = {
      {"line-height:150%", "w:line=\"360\" w:lineRule=\"auto\""},
      {"line-height:1.5", "w:line=\"360\" w:lineRule=\"auto\""},
      {"line-height:18pt", "w:line=\"360\" w:lineRule=\"exact\""},
      {"line-height:normal", "w:line=\"240\" w:lineRule=\"auto\""},
      {"line-height:0", "w:line=\"240\" w:lineRule=\"auto\""},
      {"line-height:-1", "w:line=\"240\" w:lineRule=\"auto\""},
      {"line-height:x%", "w:line=\"240\" w:lineRule=\"auto\""},
      {"line-height:1e400", "w:line=\"240\" w:lineRule=\"auto\""},
      {"margin:6pt 0", "<w:spacing w:before=\"120\" w:after=\"120\" w:line"},
      {"margin-top:0", "<w:spacing w:before=\"0\" w:after=\"280\" w:afterAutospacing=\"1\" w:line"},
      {"margin-top:-4pt", "<w:spacing w:before=\"0\" w:after"},
      {"margin-bottom:1e300pt", "w:after=\"4294967295\" w:line"},
      {"text-indent:-18pt", "<w:ind w:left=\"0\" w:firstLine=\"-360\"/>"},
      {"margin-left:1in;text-indent:1e300pt", "<w:ind w:left=\"1440\" w:firstLine=\"2147483647\"/>"},
      {"text-align:justify", "<w:pPr><w:jc w:val=\"both\"/><w:spacing"},
      {"text-align:center", "<w:jc w:val=\"center\"/>"},
  };
  for (const auto& c : cases) {
    const std::string out = chunk(std::string("<p style=\"") + c.style + "\">x</p>");
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.style << "\n" << out;
  }
  // Unsupported values are ignored as if they had not been written: keywords are case-sensitive,
  // `auto` is no length and `em` is no known unit. The default top spacing therefore stays in
  // place.
  for (const char* style : {"text-align:Center", "margin:auto", "text-indent:1em"}) {
    const std::string out = chunk(std::string("<p style=\"") + style + "\">x</p>");
    EXPECT_EQ(out.find("<w:jc"), std::string::npos) << style;
    EXPECT_EQ(out.find("<w:ind"), std::string::npos) << style;
    EXPECT_NE(out.find("w:before=\"280\" w:beforeAutospacing=\"1\""), std::string::npos) << style;
  }
}

TEST(HtmlChunk, SpanMarginsReplaceTheParagraphs) {
  // The span's 3pt wins over the paragraph's 12pt: 3 * 20 = 60, where the paragraph alone would
  // give 240.
  EXPECT_NE(chunk("<p style=\"margin-top:12pt\"><span style=\"margin-top:3pt\">x</span></p>").find("w:before=\"60\""),
            std::string::npos);
  // Without a margin on the paragraph itself the span's margin has no effect, and the automatic
  // default of 280 remains.
  EXPECT_NE(chunk("<p><span style=\"margin-top:3pt\">x</span></p>").find("w:before=\"280\" w:beforeAutospacing"),
            std::string::npos);
  // The span sets only the top, so the bottom stays the paragraph's.
  EXPECT_NE(chunk("<p style=\"margin:12pt\"><i><span style=\"margin-top:3pt\">x</span></i></p>")
                .find("w:before=\"60\" w:after=\"240\""),
            std::string::npos);
}

TEST(HtmlChunk, RunPropertiesFromCss) {
  // Sizes are rounded to half-points: 12px is 9pt and gives 18, and 10.75pt is 21.5 and gives 22.
  // Keyword and `em` sizes leave the default of 24. A weight of 600 is not bold but 700 is, even
  // with a plus sign; a capitalised `Bold` or a number that is too large counts as not bold. Short
  // hex colours have each digit doubled and keep their letter case. Only the first font family is
  // used, and its name is decoded from HTML and escaped again for XML.
  const struct {
    const char* style;
    const char* expected;  // empty: `absent` must not be there
    const char* absent;
  } cases[] = {
      {"font-size:12px", "<w:sz w:val=\"18\"/>", ""},
      {"font-size:10.75pt", "<w:sz w:val=\"22\"/>", ""},
      {"font-size:small", "<w:sz w:val=\"24\"/>", ""},
      {"font-size:1.2em", "<w:sz w:val=\"24\"/>", ""},
      {"font-weight:600", "<w:b w:val=\"false\"/>", ""},
      {"font-weight:+700", "<w:b w:val=\"true\"/>", ""},
      {"font-weight:Bold", "<w:b w:val=\"false\"/>", ""},
      {"font-weight:99999999999", "<w:b w:val=\"false\"/>", ""},
      {"font-style:oblique", "<w:i w:val=\"true\"/>", ""},
      {"text-decoration:underline overline", "<w:u w:val=\"single\"/>", ""},
      {"color:Red", "<w:color w:val=\"FF0000\"/>", ""},
      {"color:#0a0", "<w:color w:val=\"00aa00\"/>", ""},
      {"color:#A1B2C3", "<w:color w:val=\"A1B2C3\"/>", ""},
      {"color:rgb(0,0,0)", "", "<w:color"},
      {"color:#12345g", "", "<w:color"},
      {"font-family:'Segoe UI', Arial", "<w:rFonts w:ascii=\"Segoe UI\" w:hAnsi=\"Segoe UI\"/>", ""},
      {"font-family:,Arial", "<w:rFonts w:ascii=\"\" w:hAnsi=\"\"/>", ""},
      {"font-family:A&amp;B", "<w:rFonts w:ascii=\"A&amp;B\"", ""},
      {"", "", "<w:b "},
  };
  for (const auto& c : cases) {
    const std::string out = chunk(std::string("<p><span style=\"") + c.style + "\">x</span></p>");
    const std::string properties = run_properties(out, "x");
    // Must stop here when the run is missing, since an empty string would pass every check for an
    // absent property.
    ASSERT_FALSE(properties.empty()) << out;
    // An empty column switches its check off, so a row can test for presence, absence or both.
    if (*c.expected) {
      EXPECT_NE(properties.find(c.expected), std::string::npos) << c.style << "\n" << properties;
    }
    if (*c.absent) {
      EXPECT_EQ(properties.find(c.absent), std::string::npos) << c.style << "\n" << properties;
    }
  }
}

// The headings come out at 24pt, 18pt and 12pt, written as 48, 36 and 24 half-points. The sizes
// and the bold flag have to sit on the run itself, because that is where these searches look.
TEST(HtmlChunk, ElementDefaultsReachTheRuns) {
  const std::string out = chunk("<h1>one</h1><h2>two</h2><h3>three</h3><table><tr><th>head</th></tr></table>"
                                "<p><u>under<b>bold</b></u></p>");
  EXPECT_NE(run_properties(out, "one").find("<w:sz w:val=\"48\"/><w:b w:val=\"true\"/>"), std::string::npos);
  EXPECT_NE(run_properties(out, "two").find("<w:sz w:val=\"36\"/><w:b w:val=\"true\"/>"), std::string::npos);
  EXPECT_NE(run_properties(out, "three").find("<w:sz w:val=\"24\"/><w:b w:val=\"true\"/>"), std::string::npos);
  EXPECT_NE(run_properties(out, "head").find("<w:b w:val=\"true\"/>"), std::string::npos);
  EXPECT_NE(run_properties(out, "under").find("<w:u w:val=\"single\"/>"), std::string::npos);
  // Underline reaches only the text directly inside `<u>`; the nested `<b>` does not take it over.
  EXPECT_EQ(run_properties(out, "bold").find("<w:u "), std::string::npos);
}

TEST(HtmlChunk, WhiteSpaceAndBreaks) {
  using Runs = std::vector<std::string>;
  // White space collapses across element borders: the space that ends "a " swallows the one that
  // starts " b" inside `<b>`. Spaces after a break are dropped, while a no-break space survives as
  // the bytes C2 A0. Its literal is split in two because `b` would otherwise be read as another
  // hex digit. An empty list item keeps its number but not the space after it.
  const struct {
    const char* html;
    Runs runs;
  } cases[] = {
      {"<p>  a   b  </p>", {"a b"}},
      {"<p>a <b> b</b></p>", {"a ", "b"}},
      {"<p>t<br>  x</p>", {"t", std::string(kBreak), "x"}},
      {"<p>a&nbsp;b</p>", {"a\xC2\xA0" "b"}},
      {"<p>a<img src=x.png> <!-- c --> b</p>", {"a", " ", "b"}},
      {"<p>&lt;&amp;&quot;'</p>", {"&lt;&amp;&quot;&apos;"}},
      {"<ol><li></li></ol>", {"1."}},
  };
  for (const auto& c : cases) EXPECT_EQ(run_texts(chunk(c.html)), c.runs) << c.html;
}

TEST(HtmlChunk, Blocks) {
  using Texts = std::vector<std::string>;
  // Loose text next to a block gets paragraphs of its own, but `header` and `center` do not start
  // one, so "h" and "c" join. A list start may be negative, falls back to 1 when it is no number,
  // and stops counting at the largest 64-bit value, so the second item there repeats it. A list
  // nested directly in another list keeps its own markers, and the outer one resumes after it. A
  // list inside an `<li>` is flattened into that item's paragraph without a second bullet.
  const struct {
    const char* html;
    Texts paragraphs;
  } cases[] = {
      {"a<div>b</div>c", {"a", "b", "c"}},
      {"<p>x</p>\n  <p>y</p>", {"x", "y"}},
      {"<p></p>", {""}},
      {"a<script>x</script>b", {"ab"}},
      {"<header>h</header><center>c</center>", {"hc"}},
      {"<ol start=\"-2\"><li>a</li><li>b</li><li>c</li></ol>", {"-2. a", "-1. b", "0. c"}},
      {"<ol start=\"two\"><li>a</li></ol>", {"1. a"}},
      {"<ol start=\"9223372036854775807\"><li>a</li><li>b</li></ol>",
       {"9223372036854775807. a", "9223372036854775807. b"}},
      {"<ul><li>a</li><ul><li>b</li></ul></ul>", {"\xE2\x80\xA2 a", "\xE2\x80\xA2 b"}},
      {"<ul><li>a</li><ol start=3><li>b</li></ol><li>c</li></ul>",
       {"\xE2\x80\xA2 a", "3. b", "\xE2\x80\xA2 c"}},
      {"<ul><li>a<ul><li>b</li></ul></li></ul>", {"\xE2\x80\xA2 ab"}},
      {"<ul>loose<li>a</li>tail <b>end</b></ul>", {"loose", "\xE2\x80\xA2 a", "tail end"}},
      {"<table><caption>Cap</caption><tr><td>x1</td><td>y1</td></tr></table>", {"Cap", "x1", "y1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(paragraph_texts(chunk(c.html)), c.paragraphs) << c.html;

  // The body's loose text keeps the body's style, the div's paragraph takes the div's.
  const std::string styled = chunk("<body style=\"color:red\">a<div style=\"color:blue\">b</div>c</body>");
  EXPECT_NE(run_properties(styled, "a").find("FF0000"), std::string::npos);
  EXPECT_NE(run_properties(styled, "b").find("0000FF"), std::string::npos);
  EXPECT_NE(run_properties(styled, "c").find("FF0000"), std::string::npos);
}

TEST(HtmlChunk, Tables) {
  // Covers the accepted and ignored cell attributes in one row. A colspan of 3 or "+2" becomes a
  // grid span, while 1025 is over the limit and is dropped. A width of 1in becomes 1440 twentieths
  // of a point, and a percentage width is left out.
  const std::string out = chunk(
      "<table><thead><tr><th>h</th></tr></thead><tbody><tr><td colspan=3 style=\"width:1in\">a</td>"
      "<td colspan=1025>b</td><td colspan=\"+2\" style=\"width:50%\">c</td><td></td><td>  </td>"
      "<td style=\"text-align:center\"><table><tr><td>inner</td></tr></table></td></tr></tbody></table>");
  const std::string table = std::string("<w:tbl xmlns:w=\"") + kNs + "\"><w:tblPr><w:tblW w:type=\"auto\" w:w=\"0\"/>";
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // check.
  ASSERT_EQ(out.rfind(table, 0), 0u) << out;
  EXPECT_NE(out.find("<w:tc><w:tcPr><w:gridSpan w:val=\"3\"/><w:tcW w:w=\"1440\" w:type=\"dxa\"/></w:tcPr>"),
            std::string::npos);
  EXPECT_NE(out.find("<w:tc><w:tcPr></w:tcPr><w:p xmlns:w"), std::string::npos);
  EXPECT_NE(out.find("<w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>"), std::string::npos);
  EXPECT_EQ(out.find("1025"), std::string::npos);
  // Empty and blank cells each hold one paragraph without runs.
  const std::string empty_cell = "<w:widowControl/></w:pPr></w:p></w:tc>";
  const std::size_t first_empty = out.find(empty_cell);
  ASSERT_NE(first_empty, std::string::npos);
  EXPECT_NE(out.find(empty_cell, first_empty + 1), std::string::npos);
  // The nested table sits inside its cell, and the header row comes first.
  const std::size_t inner = out.find(table, 1);
  ASSERT_NE(inner, std::string::npos);
  // When no cell opens before the inner table, `rfind` returns npos, the largest value, and the
  // comparison fails as it should.
  EXPECT_LT(out.rfind("<w:tc>", inner), inner);
  EXPECT_TRUE(out.ends_with("</w:tbl></w:tc></w:tr></w:tbl>")) << out;
  EXPECT_EQ(paragraph_texts(out), (std::vector<std::string>{"h", "a", "b", "c", "", "", "inner"}));
  // A table without rows still produces its element and table properties.
  EXPECT_EQ(chunk("<table></table>"), table + "</w:tblPr></w:tbl>");
}

TEST(HtmlChunk, WarningsSortedOnce) {
  // Two images give a single warning, and only the rowspan above 1 is reported. The list is
  // compared in sorted order, not in the order of discovery.
  auto result = docx::html::import_html_chunk("<p>a<img src=1><img src=2></p><table><tr><td rowspan=2>x</td>"
                                  "<td rowspan=1>y</td></tr></table>");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->warnings,
            (std::vector<std::string>{
                "HTML images are not supported in altChunk imports; surrounding text is retained",
                "HTML rowspan is not supported in altChunk imports; cell text is retained"}));
  EXPECT_EQ(paragraph_texts(result->wordprocessingml), (std::vector<std::string>{"a", "x", "y"}));
  auto quiet = docx::html::import_html_chunk("<table><tr><td rowspan=\"1\">x</td></tr></table>");
  ASSERT_TRUE(quiet);
  EXPECT_TRUE(quiet->warnings.empty());
}

TEST(HtmlChunk, NestingLimit) {
  // Wraps the word "deep" in `levels` copies of the same element, all of them properly closed.
  const auto nested = [](const char* open, const char* close, int levels) {
    std::string html;
    for (int i = 0; i < levels; ++i) html += open;
    html += "deep";
    for (int i = 0; i < levels; ++i) html += close;
    return html;
  };
  // Block and inline nesting share one limit, and going over it fails the whole import with an
  // error instead of cutting the text short.
  for (const auto& html : {nested("<div>", "</div>", 300), nested("<span>", "</span>", 300),
                           nested("<span>", "</span>", 2000)}) {
    auto result = docx::html::import_html_chunk(html);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "HTML nesting exceeds import limit");
  }
  // 250 levels still import, so the limit lies between 250 and 300. Gumbo adds `html` and `body`
  // around the fragment, which puts the text a little deeper than the count suggests. Nested divs
  // with one text give a single paragraph, with no empty ones around it.
  EXPECT_EQ(paragraph_texts(chunk(nested("<div>", "</div>", 250))), (std::vector<std::string>{"deep"}));
}

}  // namespace
}  // namespace kestrevane::parser
