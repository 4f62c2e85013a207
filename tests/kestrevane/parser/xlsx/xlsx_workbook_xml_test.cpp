/*
 * Pins down how attributes, sheet lists and page settings are read from workbook XML. Most tests
 * turn a short string into its first element event and hand that to one attribute reader; the
 * sheet entry and worksheet child tests pass whole parts. The page setup test covers the next
 * step, from parsed values to paper size and margins in points. Two families of readers appear,
 * and they differ in how strictly they take spaces and letter case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/parser/xlsx/xlsx_page_setup.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_workbook_xml.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser {
namespace {

// The first element of `text`; `text` must outlive the event.
xml::Event first_element(const std::string& text) {
  // Events before the first opening tag are skipped. A read error or the end of the text gives a
  // default event, so a malformed sample shows up as a missing attribute.
  xml::Reader reader(text);
  for (;;) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return {};
    if (event->opens()) return *event;
  }
}

TEST(XlsxAttributes, UnsignedValuesAreDigitsWithAtMostOnePlus) {
  // 4294967295 is the largest 32-bit value and one more is refused, not wrapped. A minus sign is
  // refused even for zero. The reference `&#55;` is decoded to 7 before the digits are checked.
  const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases = {
      {"+7", 7},     {"007", 7},         {"4294967295", 4294967295u}, {"-0", std::nullopt},
      {"+", std::nullopt}, {"", std::nullopt}, {" 7", std::nullopt},  {"7.5", std::nullopt},
      {"4294967296", std::nullopt}, {"&#55;", 7},
  };
  for (const auto& [value, expected] : cases) {
    const std::string text = "<e n=\"" + value + "\"/>";
    EXPECT_EQ(xlsx::workbook::read_u32_attr(first_element(text), "n"), expected) << value;
  }
}

TEST(XlsxAttributes, ValuesAreDecodedOnceAndMatchedByLocalName) {
  // One pass of decoding turns `&amp;lt;` into `&lt;`, not into `<`. XML allows just a lower-case
  // x in hexadecimal references and does not predefine nbsp, so these fail the whole value. A raw
  // line break becomes a space, while one written as `&#10;` survives.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"a&amp;b", "a&b"},        {"&amp;lt;", "&lt;"},       {"AT&T", std::nullopt},
      {"&#X41;", std::nullopt},  {"a&nbsp;b", std::nullopt}, {"&#x41;&#65;", "AA"},
      {"a\nb", "a b"},           {"a&#10;b", "a\nb"},
  };
  for (const auto& [value, expected] : cases) {
    const std::string text = "<e v=\"" + value + "\"/>";
    EXPECT_EQ(xlsx::workbook::read_attr_decoded(first_element(text), "v"), expected) << value;
  }
  const std::string prefixed = R"(<sheet a:id="1" b:id="2" r:x="rId3"/>)";
  // Two attributes share the local name id under different prefixes; the first written wins.
  EXPECT_EQ(xlsx::workbook::read_attr_decoded(first_element(prefixed), "id"), "1");
  EXPECT_EQ(xlsx::workbook::read_attr_decoded(first_element(prefixed), "x"), "rId3");
}

TEST(XlsxAttributes, BooleansAreOneOrTrueInAnyCase) {
  for (const char* yes : {"1", "true", "TRUE", "tRuE"}) {
    EXPECT_TRUE(xlsx::workbook::read_bool_attr(first_element(std::string("<e f=\"") + yes + "\"/>"), "f")) << yes;
  }
  // Spaces are not trimmed and "01" is not read as a number, so near misses count as false.
  for (const char* no : {"0", "false", "yes", " 1", "01", "true "}) {
    EXPECT_FALSE(xlsx::workbook::read_bool_attr(first_element(std::string("<e f=\"") + no + "\"/>"), "f")) << no;
  }
  EXPECT_FALSE(xlsx::workbook::read_bool_attr(first_element("<e/>"), "f"));
}

TEST(XlsxWorkbookXml, SheetEntriesNeedANameAndAnId) {
  // B has no id and is left out, while the prefixed sheet C is matched by its local name.
  const std::string workbook =
      R"(<workbook xmlns:r="r"><sheets><sheet name="A" r:id="rId1"/><sheet name="B"/><x:sheet name="C" r:id="rId3"/></sheets></workbook>)";
  EXPECT_EQ(xlsx::workbook::read_workbook_sheet_entries(workbook),
            (std::vector<xlsx::workbook::SheetEntry>{{"A", "rId1"}, {"C", "rId3"}}));
  // The second sheet tag is never closed. Entries completed before the error are kept instead of
  // the whole list being lost.
  const std::string broken = R"(<workbook><sheets><sheet name="A" id="rId1"/><sheet name="B" id="rId2"</sheets>)";
  EXPECT_EQ(xlsx::workbook::read_workbook_sheet_entries(broken),
            (std::vector<xlsx::workbook::SheetEntry>{{"A", "rId1"}}));
  // Both spellings of the id: the first one written names the part.
  EXPECT_EQ(xlsx::workbook::read_workbook_sheet_entries(R"(<sheets><sheet r:id="x" name="C" id="y"/></sheets>)"),
            (std::vector<xlsx::workbook::SheetEntry>{{"C", "x"}}));
}

TEST(XlsxWorkbookXml, TopLevelChildrenOfTheWorksheet) {
  constexpr std::string_view kNames[] = {"pageSetup", "pageMargins"};
  // A pageSetup nested in another element does not count, and the root may be a chartsheet. An
  // empty optional differs from false: it is the answer for a self-closed root and for markup that
  // breaks before a match.
  const std::vector<std::pair<std::string, std::optional<bool>>> cases = {
      {"<worksheet><sheetData/><pageMargins left=\"1\"/></worksheet>", true},
      {"<worksheet><pageMargins></pageMargins></worksheet>", true},
      {"<worksheet><sheetData></sheetData></worksheet>", false},
      {"<worksheet><x><pageSetup/></x></worksheet>", false},
      {"<chartsheet><pageMargins/></chartsheet>", true},
      {"<chartsheet/>", std::nullopt},
      {"<worksheet><sheetData><row></sheetData>&bad;", std::nullopt},
  };
  for (const auto& [part, expected] : cases) EXPECT_EQ(xlsx::workbook::worksheet_has_child(part, kNames),
                                                       expected) << part;
}

TEST(XlsxPageSetup, PaperSizeOrientationAndMargins) {
  // Metric paper in whole dots at 600 to the inch, as Excel's own PDF pages measure.
  const struct {
    xlsx::workbook::PageSetup setup;
    bool no_print_setup;
    // In points. A4's 210 mm is 4960.6 dots at 600 to the inch, rounded to 4961, and 4961 * 72 /
    // 600 = 595.32. With an empty setup, no_print_setup decides between A4 and 612 by 792.
    double width, height;
  } sizes[] = {
      {{9, std::nullopt}, false, 595.32, 841.92},
      {{14, std::nullopt}, false, 595.32, 841.92},
      {{9, "landscape"}, false, 841.92, 595.32},
      {{8, std::nullopt}, false, 841.92, 1190.52},
      {{11, std::nullopt}, false, 419.52, 595.32},
      {{12, std::nullopt}, false, 728.52, 1031.76},
      {{13, std::nullopt}, false, 515.88, 728.52},
      {{4, "landscape"}, false, 792, 1224},
      {{}, true, 595.32, 841.92},
      {{}, false, 612, 792},
  };
  for (const auto& c : sizes) {
    const auto [width, height] = xlsx::sheet_page_size(c.setup, c.no_print_setup);
    EXPECT_DOUBLE_EQ(width, c.width) << c.setup.paper_size.value_or(0);
    EXPECT_DOUBLE_EQ(height, c.height) << c.setup.paper_size.value_or(0);
  }

  // The inches run left, right, top, bottom, but the points expected below run top, bottom, left,
  // right: 0.75 * 72 = 54 comes first.
  const xlsx::workbook::MarginsInches usual{0.7, 0.7, 0.75, 0.75, 0.3, 0.3};
  const xlsx::workbook::PageMarginPresence all{true, true, true, true, true, true};
  // As written, not cut to whole points: the grid starts 50.4 pt in, as Excel prints it.
  EXPECT_EQ(xlsx::sheet_page_margins_pt(usual, all), (model::PageMargins{54, 54, 0.7 * 72, 0.7 * 72}));
  EXPECT_EQ(xlsx::sheet_page_margins_pt(usual, std::nullopt), (model::PageMargins{54, 54, 0.7 * 72, 0.7 * 72}));
  // An unwritten attribute keeps its default; a written one the reader rejected is 0.
  xlsx::workbook::PageMarginPresence no_top = all;
  no_top.top = false;
  // The top was given as 1 but is marked unwritten, so the default 54 is used; the bottom is
  // marked written but has no value, so it becomes 0.
  EXPECT_EQ(xlsx::sheet_page_margins_pt({1, 1, 1, std::nullopt}, no_top), (model::PageMargins{54, 0, 72, 72}));
  // Without presence information a missing top falls back to 54, and the negative and zero side
  // margins fall back to 50. The bottom is 2 * 72 = 144.
  EXPECT_EQ(xlsx::sheet_page_margins_pt({-1, 0, std::nullopt, 2}, std::nullopt), (model::PageMargins{54, 144, 50, 50}));
  const double inf = std::numeric_limits<double>::infinity();
  // Values that are not finite become 0 instead of reaching the layout.
  EXPECT_EQ(xlsx::sheet_page_margins_pt({inf, std::nan(""), 1, 1}, all), (model::PageMargins{72, 72, 0, 0}));
}

TEST(XlsxPageSetup, PrintOptionsScaleAndFit) {
  auto options = [](const std::string& text) { return xlsx::read_print_options(first_element(text)); };
  // A gridLinesSet of 0 cancels gridLines.
  EXPECT_FALSE(options(R"(<printOptions gridLines="1" gridLinesSet="0"/>)").grid_lines);
  EXPECT_TRUE(options(R"(<printOptions gridLines="true"/>)").grid_lines);
  // Unlike read_bool_attr, this reader does not accept upper case.
  EXPECT_FALSE(options(R"(<printOptions gridLines="TRUE"/>)").grid_lines);
  EXPECT_TRUE(options(R"(<printOptions headings="1" horizontalCentered="true"/>)").headings);

  auto scale = [](const std::string& value) {
    const std::string text = "<pageSetup scale=\"" + value + "\"/>";
    return xlsx::page_scale_settings(xlsx::read_u32_attr_raw(first_element(text), "scale"), false, {}, {}, 0);
  };
  // 100 is the natural size and so no override; 9 and 401 lie just outside the accepted range.
  for (const char* none : {"100", "9", "401", "-5", "5%"}) EXPECT_FALSE(scale(none).scale_override) << none;
  EXPECT_EQ(scale("+50").scale, 50u);
  // The raw reader trims surrounding spaces, which read_u32_attr refuses.
  EXPECT_EQ(scale(" 50 ").scale, 50u);

  const std::string fit = R"(<pageSetup fitToWidth="0"/>)";
  const xlsx::PageScaleSettings s = xlsx::page_scale_settings(std::nullopt, true,
                                                              xlsx::read_u32_attr_raw(first_element(fit), "fitToWidth"),
                                                  xlsx::read_u32_attr_raw(first_element(fit), "fitToHeight"), 300);
  // A fitToWidth of 0 leaves the width unconstrained, while the missing fitToHeight counts as one
  // page.
  EXPECT_FALSE(s.fit_width_set);
  EXPECT_TRUE(s.fit_height_set);
  EXPECT_EQ(s.fit_height, 1u);
  EXPECT_TRUE(xlsx::read_fit_to_page(first_element(R"(<sheetPr fitToPage="0" fitToPage="1"/>)")));
  // "False" is not recognised as a false value here, so the setting stays on; "0" turns it off.
  EXPECT_TRUE(xlsx::read_scale_with_doc(first_element(R"(<headerFooter scaleWithDoc="False"/>)")));
  EXPECT_FALSE(xlsx::read_scale_with_doc(first_element(R"(<headerFooter scaleWithDoc="0"/>)")));
}

}  // namespace
}  // namespace kestrevane::parser
