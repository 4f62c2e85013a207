// Hidden rows and columns print as Excel prints them: not at all, the rest closing up.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/setup/office_components.h"
#include "tests/kestrevane/render/test_support.h"
#include "xlsx_fixture.h"

namespace kestrevane::parser::xlsx {
namespace {

using render::testing::Word;

// Shared strings, in the order Excel writes them.
const std::vector<std::string> kHiddenStrings = {
    "<t>Name</t>",      "<t>Secret</t>",   "<t>Amount</t>", "<t>Note</t>",     "<t>north</t>",
    "<t>hidecell</t>",  "<t>cword</t>",    "<t>dword</t>",  "<t>gonerow</t>",  "<t>gonecell</t>",
    "<t>south</t>",     "<t>merged</t>",   "<t>runaway hiddenrun hiddenrun hiddenrun hiddenrun</t>",
    "<t>spill one two</t>", "<t>stop</t>", "<t>blocker</t>"};

std::string hidden_cell(const char* ref, int string, int style = 0) {
  return std::string("<c r=\"") + ref + "\"" + (style ? " s=\"" + std::to_string(style) + "\"" : "") + " t=\"s\"><v>" +
         std::to_string(string) + "</v></c>";
}

// Column B hidden (its width kept, as Excel keeps it), row 3 hidden in a collapsed group,
// A5:C5 merged across B, A7 running on over B up to D7; `hide` false prints all of it.
std::optional<std::vector<Word>> print_hidden_sheet(bool hide) {
  const std::string h = hide ? R"( hidden="1")" : "";
  const std::string body =
      R"(<dimension ref="A1:D7"/><sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews>)"
      R"(<sheetFormatPr defaultRowHeight="15" outlineLevelRow="1"/>)"
      R"(<cols><col min="2" max="2" width="20.7109375")" + h + R"( customWidth="1"/></cols><sheetData>)" +
      R"(<row r="1" spans="1:4">)" + hidden_cell("A1", 0) + hidden_cell("B1", 1) + hidden_cell("C1", 2) +
      hidden_cell("D1", 3) + "</row>" +
      R"(<row r="2" spans="1:4">)" + hidden_cell("A2", 4) + hidden_cell("B2", 5) + hidden_cell("C2", 6) +
      hidden_cell("D2", 7) + "</row>" +
      R"(<row r="3" spans="1:4" ht="30" customHeight="1")" + h + R"( outlineLevel="1">)" + hidden_cell("A3", 8) +
      hidden_cell("C3", 9) + "</row>" +
      R"(<row r="4" spans="1:4")" + (hide ? R"( collapsed="1")" : "") + ">" + hidden_cell("A4", 10) + "</row>" +
      R"(<row r="5" spans="1:4">)" + hidden_cell("A5", 11, 4) + R"(<c r="B5" s="4"/><c r="C5" s="4"/></row>)" +
      R"(<row r="6" spans="1:4">)" + hidden_cell("B6", 12) + "</row>" +
      R"(<row r="7" spans="1:4">)" + hidden_cell("A7", 13) + hidden_cell("B7", 15) + hidden_cell("D7", 14) + "</row>" +
      R"(</sheetData><mergeCells count="1"><mergeCell ref="A5:C5"/></mergeCells>)"
      R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"
      R"(<pageSetup orientation="portrait"/>)";
  testing::Fixture f;
  f.styles = testing::kStyles;
  f.shared = kHiddenStrings;
  f.sheets = {{"Sheet1", body}};
  setup::register_office_components();
  const auto converted = convert_office_bytes(f.bytes(), Format::Xlsx, {});
  EXPECT_TRUE(converted.ok());
  if (!converted.ok()) return std::nullopt;
  return render::testing::pdf_words(converted.value().pdf);
}

const Word* hidden_word(const std::vector<Word>& words, const std::string& text) {
  for (const Word& w : words) {
    if (w.text == text) return &w;
  }
  return nullptr;
}

TEST(XlsxHiddenTracks, HiddenRowsAndColumnsLeaveNoTextAndNoRoom) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  const auto hidden = print_hidden_sheet(true);
  const auto shown = print_hidden_sheet(false);
  ASSERT_TRUE(hidden && shown);

  for (const char* gone : {"Secret", "hidecell", "gonerow", "gonecell", "runaway", "hiddenrun", "blocker"}) {
    EXPECT_EQ(hidden_word(*hidden, gone), nullptr) << gone;
  }
  for (const char* there : {"Name", "Amount", "Note", "north", "cword", "dword", "south", "merged", "spill", "two", "stop"}) {
    EXPECT_NE(hidden_word(*hidden, there), nullptr) << there;
  }
  for (const char* printed : {"Secret", "hidecell", "gonerow", "blocker"}) {
    EXPECT_NE(hidden_word(*shown, printed), nullptr) << printed;
  }
  const auto x = [](const std::vector<Word>& words, const char* text) {
    const Word* w = hidden_word(words, text);
    return w ? w->x_min : -1000.0;
  };
  const auto y = [](const std::vector<Word>& words, const char* text) {
    const Word* w = hidden_word(words, text);
    return w ? w->y_min : -1000.0;
  };
  // The next column stands where the hidden one did, and the column after it where that one did.
  EXPECT_NEAR(x(*hidden, "Amount"), x(*shown, "Secret"), 0.5);
  EXPECT_NEAR(x(*hidden, "cword"), x(*shown, "hidecell"), 0.5);
  EXPECT_NEAR(x(*hidden, "Note"), x(*shown, "Secret") + (x(*shown, "Note") - x(*shown, "Amount")), 0.5);
  // The row after the hidden one is one default row below the row before it.
  const double row_step = y(*shown, "north") - y(*shown, "Name");
  EXPECT_NEAR(y(*hidden, "south") - y(*hidden, "north"), row_step, 1.0);
  EXPECT_NEAR(y(*hidden, "merged") - y(*hidden, "south"), row_step, 1.0);
  // The merge over A:C loses B's width: its centred text stands half of it further left.
  const auto centre = [](const std::vector<Word>& words) {
    const Word* w = hidden_word(words, "merged");
    return w ? (w->x_min + w->x_max) / 2 : -1000.0;
  };
  const double b_width = x(*shown, "Amount") - x(*shown, "Secret");
  EXPECT_NEAR(centre(*hidden) - x(*hidden, "Name"), centre(*shown) - x(*shown, "Name") - b_width / 2, 1.0);
  // A7's text runs on over the hidden B7 as if it held nothing, on one line, up to D7.
  const Word* last = hidden_word(*hidden, "two");
  ASSERT_NE(last, nullptr);
  EXPECT_NEAR(last->y_min, y(*hidden, "spill"), 0.5);
  EXPECT_LT(last->x_max, x(*hidden, "stop"));
  EXPECT_GT(last->x_max, x(*hidden, "Amount"));
}

}  // namespace
}  // namespace kestrevane::parser::xlsx
