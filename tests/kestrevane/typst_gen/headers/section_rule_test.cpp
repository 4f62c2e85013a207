// The page rule of a section: header and footer values, first-page variants, layers,
// page borders, and switching off what an earlier rule showed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kestrevane/typst_gen/pages/header_footer.h"
#include "tests/kestrevane/typst_gen/fixtures.h"
#include "tests/kestrevane/typst_gen/headers/header_fixtures.h"

namespace kestrevane::typst_gen {
namespace {

using testing::a4_section;
using testing::count_of;
using testing::flow_document;
using testing::generate;
using testing::header_of;
using testing::invisible_fragment;
using testing::paragraph_block;
using testing::text_fragment;

// The rule of the section whose body holds `marker`.
std::string rule_before(const std::string& markup, std::string_view marker) {
  // The marker has to be unique in the markup. If a header used the same word, the search would
  // stop inside the rule and cut it short.
  const std::size_t body = markup.find(marker);
  // Searching backwards from the body finds the nearest rule that sets the page width. A following
  // rule that just switches something off does not match this text, so it stays inside the
  // returned piece.
  const std::size_t rule = markup.rfind("#set page(width:", body);
  EXPECT_NE(rule, std::string::npos);
  // The expectation above does not stop the helper: without any rule, substr throws on the npos
  // start and the calling test fails there.
  return markup.substr(rule, body - rule);
}

// Page settings stay in force until a later rule changes them, so whatever the first section
// showed would carry on. Three sections are needed: one that shows it, one that must switch it
// off, and one that must not repeat the switch.
TEST(SectionRule, ALaterSectionSwitchesOffWhatTheEarlierRuleShowed) {
  struct Case {
    const char* name;
    void (*fill)(model::FlowPage&);
    const char* switch_off;
  };
  const Case cases[] = {
      {"header", [](model::FlowPage& s) { s.header = header_of({text_fragment("H")}); }, "header: none"},
      {"footer", [](model::FlowPage& s) { s.footer = header_of({text_fragment("H")}); }, "footer: none"},
      {"background picture",
       [](model::FlowPage& s) {
         model::HeaderFooter part;
         model::AnchoredObject object;
         // Being behind the text sends the picture to the background, so the header part ends up
         // in a different page setting than a header of text would.
         object.behind_text = true;
         object.width = object.height = 10;
         object.object = model::inline_object::Image{};
         part.anchored.push_back(object);
         s.header = part;
       },
       "background: none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::FlowPage first = a4_section({paragraph_block("One")});
    c.fill(first);
    // An emptied header still arrives as a header: its rule takes the full form.
    model::FlowPage emptied = a4_section({paragraph_block("Two")});
    emptied.header = header_of({invisible_fragment()});
    model::FlowPage bare = a4_section({paragraph_block("Three")});
    const auto generated = generate(flow_document({first, emptied, bare}));
    const std::string second = rule_before(generated.markup, "Two");
    EXPECT_NE(second.find(std::string(", ") + c.switch_off), std::string::npos) << second;
    // Switched off once; the third rule has nothing left to switch off.
    const std::string third = rule_before(generated.markup, "Three");
    EXPECT_EQ(third.find("none)"), std::string::npos) << third;
  }
}

// A section with no header or footer of its own gets the short rule, which has no place for the
// extra setting. The switch-off therefore has to follow as a separate rule on the next line.
TEST(SectionRule, TheOneLineRuleIsFollowedByTheSwitchOff) {
  model::FlowPage first = a4_section({paragraph_block("One")});
  first.header = header_of({text_fragment("H")});
  const auto generated = generate(flow_document({first, a4_section({paragraph_block("Two")})}));
  const std::string second = rule_before(generated.markup, "Two");
  EXPECT_NE(second.find("right: 72pt))\n#set page(header: none)\n"), std::string::npos) << second;
}

TEST(SectionRule, FirstPageVariantsBecomeBranchesOfOneContext) {
  // The label marks where the section starts. Comparing its page with the current one selects the
  // first-page header there and falls through to the default on every other page.
  const std::string chain =
      ", header: context { if here().page() == query(<zvk-sec-0>).first().location().page() { ";
  struct Case {
    const char* name;
    std::optional<model::HeaderFooter> fallback;
    std::optional<model::HeaderFooter> first;
    bool chained;
    std::vector<std::string> in_order;  // pieces of the header value, in this order
  };
  // An invisible first-page header still needs its branch, left empty: without it the default
  // header would show on the first page too. With just a default there is nothing to choose, so
  // the value is plain content.
  const Case cases[] = {
      {"default and first page", header_of({text_fragment("Dflt")}), header_of({text_fragment("Frst")}), true,
       {chain + "[", "Frst", "] } else { [", "Dflt", "] } }"}},
      {"invisible first page", header_of({text_fragment("Dflt")}), header_of({invisible_fragment()}), true,
       {chain + " } else { [", "Dflt", "] } }"}},
      {"default only", header_of({text_fragment("Dflt")}), std::nullopt, false, {", header: [", "Dflt", "]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::FlowPage section = a4_section({paragraph_block("Body")});
    section.header = c.fallback;
    section.first_header = c.first;
    const std::string rule = rule_before(generate(flow_document({section})).markup, "Body");
    // Checked in both directions, so a lone default header must not be wrapped in a context
    // either.
    EXPECT_EQ(rule.find("context {") != std::string::npos, c.chained) << rule;
    std::size_t at = 0;
    for (const std::string& piece : c.in_order) {
      const std::size_t found = rule.find(piece, at);
      ASSERT_NE(found, std::string::npos) << piece << "\n" << rule;
      at = found + piece.size();
    }
  }
}

// The search is for the bare word, so neither a header value nor a header-ascent setting may be
// left over.
TEST(SectionRule, AHeaderOfInvisibleParagraphsWritesNoHeader) {
  model::FlowPage section = a4_section({paragraph_block("Body")});
  section.header = header_of({invisible_fragment(), invisible_fragment()});
  const std::string rule = rule_before(generate(flow_document({section})).markup, "Body");
  EXPECT_EQ(rule.find("header"), std::string::npos) << rule;
}

TEST(SectionRule, ADistanceRaisesTheHeaderIntoAFixedBlock) {
  model::FlowPage section = a4_section({paragraph_block("Body")});
  section.header = header_of({text_fragment("Head")});
  section.header->distance = 36;
  const std::string rule = rule_before(generate(flow_document({section})).markup, "Body");
  EXPECT_NE(rule.find(", header-ascent: 0pt"), std::string::npos) << rule;
  // The top margin of 72 less the distance of 36 leaves a block of 36pt. A distance of 80 is more
  // than the margin, so no such block can be made.
  EXPECT_NE(rule.find("block(width: 100%, height: 36pt)"), std::string::npos) << rule;

  // At or below the distance there is no room: the plain form.
  section.header->distance = 80;
  const std::string plain = rule_before(generate(flow_document({section})).markup, "Body");
  EXPECT_EQ(plain.find("header-ascent"), std::string::npos) << plain;
}

model::LineStyle side(double width, model::DashStyle dash = model::DashStyle::Solid) {
  model::LineStyle line;
  line.width = width;
  line.dash = dash;
  return line;
}

// On limits the border to the page where the section starts, Off to all the others, and NotSet
// draws it on every page without asking which page it is.
TEST(PageBorders, DisplayChoosesThePagesByTheSectionLabel) {
  struct Case {
    model::TriState display;
    const char* wrapper;  // none: every page
  };
  const Case cases[] = {
      {model::TriState::On, "#context { if here().page() == query(<zvk-sec-0>).first().location().page() ["},
      {model::TriState::Off, "#context { if here().page() != query(<zvk-sec-0>).first().location().page() ["},
      {model::TriState::NotSet, nullptr},
  };
  for (const Case& c : cases) {
    model::FlowPage section = a4_section({paragraph_block("Body")});
    section.page_borders.sides = {side(1), side(1), side(1), side(1)};
    section.page_borders.display = c.display;
    // The flag moves the lines to the background; without it they would be written as foreground,
    // as the next test expects.
    section.page_borders.behind_text = 1;
    const auto generated = generate(flow_document({section}));
    const std::string rule = rule_before(generated.markup, "Body");
    EXPECT_NE(rule.find(", background: ["), std::string::npos) << rule;
    // Each of the four sides is one plain line, so a count of four shows that none is missing or
    // doubled.
    EXPECT_EQ(count_of(rule, "line(length:"), 4u) << rule;
    if (c.wrapper) {
      EXPECT_NE(rule.find(c.wrapper), std::string::npos) << rule;
      // The condition looks the label up with query and takes the first hit, which fails on an
      // empty result. The label must therefore be written into the document along with the rule.
      EXPECT_NE(generated.markup.find("<zvk-sec-0>\n"), std::string::npos);
    } else {
      EXPECT_EQ(rule.find("#context"), std::string::npos) << rule;
    }
  }
}

// One side with its own spacing shows how the position is made up: the line's centre lies half its
// width beyond the spacing, and its length is the page width of 595.28 less 72 on either side.
TEST(PageBorders, LinesSitAtTheirSpacingFromTheMargins) {
  model::FlowPage section = a4_section({paragraph_block("Body")});
  section.page_borders.sides = {side(2), std::nullopt, std::nullopt, std::nullopt};
  section.page_borders.spacings = {10, 0, 0, 0};
  const std::string rule = rule_before(generate(flow_document({section})).markup, "Body");
  // Foreground without the behind-text flag; top y = 72 − (10 + 1), from x 72 across the text.
  EXPECT_NE(rule.find(", foreground: [#place(top + left, dx: 72pt, dy: 61pt, line(length: 451.28pt, angle: 0deg"),
            std::string::npos)
      << rule;
}

// A double side becomes two lines of the full width 2, each moved by 2 from the given position. A
// horizontal pair moves in y, from 30 to 28 and 32; a vertical pair moves in x, from 10 to 8 and
// 12.
TEST(BorderLine, DoubleSidesTwinAndEmptyLengthsVanish) {
  struct Case {
    model::LineStyle line;
    double length;
    bool vertical;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {side(2, model::DashStyle::Double), 100, false, {"dx: 10pt, dy: 28pt", "dx: 10pt, dy: 32pt"}},
      {side(2, model::DashStyle::Double), 100, true, {"dx: 8pt, dy: 30pt", "dx: 12pt, dy: 30pt"}},
      {side(2), 100, false, {"dx: 10pt, dy: 30pt"}},
      {side(2), 0, false, {}},
      {side(2), std::numeric_limits<double>::infinity(), false, {}},
      {side(2), std::nan(""), true, {}},
  };
  for (const Case& c : cases) {
    std::string out;
    write_border_line(out, c.line, 10, 30, c.length, c.vertical);
    // Counting the places also covers the lengths of zero, infinity and NaN, which must write
    // nothing at all: such a length would give an invisible line or markup that Typst cannot read.
    EXPECT_EQ(count_of(out, "#place("), c.expected.size()) << out;
    for (const std::string& piece : c.expected) EXPECT_NE(out.find(piece), std::string::npos) << out;
    if (!c.expected.empty()) {
      // Each line of a double side is a plain line of the side's full width.
      EXPECT_EQ(count_of(out, "stroke: 2pt + rgb("), c.expected.size()) << out;
    }
  }
}

// The second section continues on the page of the first, so it gets no page rule of its own. Its
// first-page header has to become a branch in the rule of the section that opened the page.
TEST(ContinuingSections, TheirFirstPageHeadersJoinTheChain) {
  model::FlowPage first = a4_section({paragraph_block("Body")});
  first.header = header_of({text_fragment("Dflt")});
  model::FlowPage next = a4_section({paragraph_block("Next")});
  next.first_header = header_of({text_fragment("Later")});
  model::Document document = flow_document({first});
  document.pages.push_back(model::Page{model::page::FlowContinuous{next}});
  const auto generated = generate(document);
  const std::string rule = rule_before(generated.markup, "Body");
  // The branch applies when the section starts on the current page at the very top of the text.
  // The text begins at 72, and the extra 0.01 absorbs rounding in the position; a section starting
  // lower leaves the default header in place.
  EXPECT_NE(rule.find("if { let start = locate(<zvk-sec-1>).position(); start.page == here().page() and start.y <= "
                      "72.01pt } { ["),
            std::string::npos)
      << rule;
  // The branch locates this label, so the continuing section must write it although it opens no
  // page.
  EXPECT_NE(generated.markup.find("<zvk-sec-1>\n"), std::string::npos);
}

}  // namespace
}  // namespace kestrevane::typst_gen
