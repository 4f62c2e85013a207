// Deck-level reading: theme, backgrounds, table styles, groups, SmartArt, charts, links.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "image/encode.h"
#include "image/picture.h"
#include "kestrevane/parser/pptx/pptx_deck_background.h"
#include "kestrevane/parser/pptx/pptx_deck_groups.h"
#include "kestrevane/parser/pptx/pptx_deck_properties.h"
#include "kestrevane/parser/pptx/pptx_deck_smartart.h"
#include "kestrevane/parser/pptx/pptx_deck_tables.h"
#include "kestrevane/parser/pptx/pptx_deck_theme.h"
#include "kestrevane/parser/pptx/pptx_parser.h"
#include "pptx_fixture.h"

namespace kestrevane::parser::pptx {
namespace pptx_deck_test {
namespace {

using testing::deck;
using testing::slide_xml;
using testing::text_shape;

// Declares the DrawingML prefix on the root of hand-built parts, whose a: elements would otherwise
// use an undeclared prefix.
constexpr const char* kA = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";

// Zips the parts in memory and runs the whole parser on them. The outcome is returned unopened so
// that a test can check a refusal as well as a document. The zipped bytes die on return, so the
// outcome must own what it holds.
ConvertOutcome<pipeline::ParsedDocument> parse_parts(const testing::Parts& parts, const ConvertOptions& options = {}) {
  const auto bytes = testing::zip_parts(parts);
  return PptxParser().parse(bytes, options);
}

// The reference points into `parsed`, which must outlive it. A missing page or one of another kind
// throws, which fails the test instead of reading a wrong variant.
const model::FixedPage& page_at(const pipeline::ParsedDocument& parsed, std::size_t index) {
  return std::get<model::FixedPage>(parsed.document.pages.at(index).kind);
}

// A test assigns the result over the slide's whole relationship part, so the layout link has to be
// written again here next to the test's own entries in `body`.
std::string rels(const std::string& body) {
  return "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rIdL\" Type=\"x\" Target=\"../slideLayouts/slideLayout1.xml\"/>" + body +
         "</Relationships>";
}

// `scheme` is the content of the colour scheme. `rest` follows it inside themeElements, which is
// where the font scheme and the format scheme belong.
std::string theme_xml(const std::string& scheme, const std::string& rest = "") {
  return std::string("<a:theme ") + kA + "><a:themeElements><a:clrScheme name=\"T\">" + scheme + "</a:clrScheme>" +
         rest + "</a:themeElements></a:theme>";
}


// A slide whose text cannot be decoded refuses the deck: dropping the slide, or its
// title, made a blank page reported as success.
TEST(PptxDeck, SlideTextThatCannotBeDecodedRefusesTheDeck) {
  // `text` goes into the slide's XML as it stands, so it can hold broken references and bytes.
  // `says` is the part of the error detail that must be found.
  struct Case {
    const char* name;
    std::string text;
    const char* says;
  };
  // XML predefines no copy entity, a numeric reference may name neither U+0000 nor a surrogate,
  // and the byte C3 opens a two-byte sequence that the bracket after it cannot continue.
  const Case cases[] = {
      {"entity", "Title &copy; 2024", "unresolvable entity reference in text at byte"},
      {"nul reference", "a&#0;b", "unresolvable entity reference in text at byte"},
      {"surrogate reference", "a&#xD800;b", "unresolvable entity reference in text at byte"},
      {"invalid UTF-8", "caf\xC3(", "invalid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bad text sits on the second slide behind a readable one, so this shows that one
    // undecodable slide refuses the deck and that the error names the slide at fault.
    const auto parsed = parse_parts(deck({slide_xml(text_shape("First slide")), slide_xml(text_shape(c.text))}));
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error().detail().find(c.says), std::string::npos) << parsed.error().detail();
    EXPECT_NE(parsed.error().detail().find("ppt/slides/slide2.xml"), std::string::npos) << parsed.error().detail();
  }
}

// Each listing of a slide prints a page, so a deck past the slide bound is refused
// before any slide is read.
TEST(PptxDeck, ADeckPastTheSlideBoundIsRefused) {
  // 2501 is the smallest count past the bound of 2500. The slides are empty because the count
  // alone must trigger the refusal.
  const auto parsed = parse_parts(deck(std::vector<std::string>(2'501, slide_xml(""))));
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().detail(), "Presentation has more than 2500 slides, exceeding the safety limit.");
  ConvertOptions first_ten;
  // The range includes both ends, so 1 to 10 gives ten pages. The same deck passes now, which
  // shows that the bound applies to the slides asked for and not to those the file lists.
  first_ten.slide_range = std::pair<std::uint32_t, std::uint32_t>{1, 10};
  const auto some = parse_parts(deck(std::vector<std::string>(2'501, slide_xml(""))), first_ten);
  ASSERT_TRUE(some.ok()) << some.error().display();
  EXPECT_EQ(some.value().document.pages.size(), 10u);
}

// A scheme colour with a modifier inside it is left out instead of being stored without the
// modifier, since the plain base value would be a wrong colour.
TEST(PptxTheme, SchemeColoursTakeOnlyPlainElements) {
  const Theme theme = parse_theme(theme_xml(
      "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1><a:lt1><a:sysClr val=\"window\"/></a:lt1>"
      "<a:accent1><a:srgbClr val=\"4472C4\"><a:lumMod val=\"50000\"/></a:srgbClr></a:accent1>"
      "<a:accent2><a:srgbClr val=\"ED7D31\"/></a:accent2>",
      "<a:fontScheme><a:majorFont><a:latin typeface=\"First\"/><a:latin typeface=\"Second\"/><a:latin typeface=\"  \"/>"
      "</a:majorFont><a:minorFont><a:latin typeface=\" Body \"/></a:minorFont></a:fontScheme>"));
  EXPECT_EQ(theme.colors.at("dk1"), (model::Rgb{0, 0, 0}));
  // Without its last value a system colour is the system's usual one.
  EXPECT_EQ(theme.colors.at("lt1"), (model::Rgb{0xFF, 0xFF, 0xFF}));
  EXPECT_FALSE(theme.colors.contains("accent1"));
  EXPECT_EQ(theme.colors.at("accent2"), (model::Rgb{0xED, 0x7D, 0x31}));
  // A later latin face replaces an earlier one and a blank one is passed over: First, Second and
  // two spaces leave Second. Spaces around a name are trimmed, as the minor face shows.
  EXPECT_EQ(theme.major_latin_font, "Second");
  EXPECT_EQ(theme.minor_latin_font, "Body");
}

// PowerPoint writes an empty ea and cs in the major font and script fonts after them; the
// empty faces leave their slot unset so that "+mj-ea" names no family.
TEST(PptxTheme, EastAsianAndComplexFacesFillTheirSlots) {
  const Theme theme = parse_theme(theme_xml(
      "<a:dk1><a:srgbClr val=\"000000\"/></a:dk1>",
      "<a:fontScheme><a:majorFont><a:latin typeface=\"Calibri Light\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>"
      "<a:font script=\"Jpan\" typeface=\"Yu Gothic Light\"/></a:majorFont><a:minorFont><a:latin typeface=\"Calibri\"/>"
      "<a:ea typeface=\"MS Gothic\"/><a:cs typeface=\"Arial\"/></a:minorFont></a:fontScheme>"));
  // The Jpan entry serves one script and must not fill the empty ea slot, so Yu Gothic Light may
  // not turn up as the major East Asian face.
  const ThemeFonts fonts = theme.fonts();
  EXPECT_EQ(fonts.major, "Calibri Light");
  EXPECT_EQ(fonts.major_east_asian, std::nullopt);
  EXPECT_EQ(fonts.major_complex, std::nullopt);
  EXPECT_EQ(fonts.minor_east_asian, "MS Gothic");
  EXPECT_EQ(fonts.minor_complex, "Arial");
  EXPECT_EQ(resolve_theme_font_ref(fonts, "+mj-ea"), std::nullopt);
  EXPECT_EQ(resolve_theme_font_ref(fonts, "+mn-ea"), "MS Gothic");
}

// The alternative schemes a theme lists after its elements never replace its own colours.
TEST(PptxTheme, ExtraColourSchemesLeaveTheThemesOwn) {
  // The extra scheme would do harm in two ways if it were read: its lt2 would overwrite the
  // theme's white, and its accent1 would add a colour that the theme's own scheme does not define.
  const std::string text = std::string("<a:theme ") + kA +
                           "><a:themeElements><a:clrScheme name=\"Own\"><a:lt2><a:srgbClr val=\"FFFFFF\"/></a:lt2>"
                           "</a:clrScheme></a:themeElements><a:objectDefaults/><a:extraClrSchemeLst><a:extraClrScheme>"
                           "<a:clrScheme name=\"Other\"><a:lt2><a:srgbClr val=\"FF9900\"/></a:lt2><a:accent1><a:srgbClr "
                           "val=\"00FF00\"/></a:accent1></a:clrScheme><a:clrMap bg1=\"lt1\"/></a:extraClrScheme>"
                           "</a:extraClrSchemeLst></a:theme>";
  const Theme theme = parse_theme(text);
  EXPECT_EQ(theme.colors.at("lt2"), (model::Rgb{0xFF, 0xFF, 0xFF}));
  EXPECT_FALSE(theme.colors.contains("accent1"));
}

// Style entries are kept as XML text because phClr stands for a colour that is known only when
// something refers to the entry. Parsing them early would leave nothing to put in its place.
TEST(PptxTheme, StyleListsKeepRawEntriesAndIndexAsReferencesDo) {
  // The three entries differ in form: one with children, one self-closing and one with nested
  // lists. Each must count as exactly one, or the entries after it would move to another index.
  const std::string fills = "<a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
                            "<a:noFill/><a:gradFill><a:gsLst/></a:gradFill></a:fillStyleLst>";
  const Theme theme = parse_theme(theme_xml("<a:dk1><a:srgbClr val=\"111111\"/></a:dk1>",
                                            "<a:fmtScheme>" + fills +
                                                "<a:bgFillStyleLst><a:solidFill><a:srgbClr val=\"222222\"/>"
                                                "</a:solidFill></a:bgFillStyleLst></a:fmtScheme>"));
  ASSERT_EQ(theme.fill_styles.size(), 3u);
  EXPECT_EQ(theme.fill_styles[0], "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>");
  EXPECT_EQ(theme.fill_styles[1], "<a:noFill/>");
  // `expected` is compared as a pointer, so the lookup must return the theme's own entry and not a
  // copy, with null for no entry. The theme has to outlive what the lookup returns.
  struct Case {
    std::int64_t idx;
    const std::string* expected;
  } cases[] = {{3, &theme.fill_styles[2]}, {4, nullptr}, {0, nullptr}, {2, &theme.fill_styles[1]},
               {1001, &theme.background_fill_styles.at(0)}, {1002, nullptr}};
  // References count from 1 for fills and from 1001 for background fills. So 3 is fill_styles[2]
  // and 1001 is background_fill_styles[0], while 0, 4 and 1002 fall outside both lists.
  for (const auto& c : cases) EXPECT_EQ(background_style_entry(theme, c.idx), c.expected) << c.idx;

  // Broken after the colour scheme: the colours stay.
  const Theme broken = parse_theme(theme_xml("<a:dk1><a:srgbClr val=\"111111\"/></a:dk1>", "<a:fmtScheme><a:x></a:y>"));
  EXPECT_EQ(broken.colors.at("dk1"), (model::Rgb{0x11, 0x11, 0x11}));
}

// An override replaces the base map as a whole and is not merged into it: the second case loses
// accent1, which only the base maps. An override element without attributes gives the identity
// map, not the base.
TEST(PptxTheme, ColourMapOverridesKeepOnlyTheirOwnEntries) {
  const ColorMap base = {{"bg1", "lt1"}, {"tx1", "dk1"}, {"accent1", "accent2"}};
  struct Case {
    std::string override_xml;
    ColorMap expected;
  } cases[] = {
      {"<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>", base},
      {"<p:clrMapOvr><a:overrideClrMapping bg1=\"dk1\" tx1=\"lt1\"/></p:clrMapOvr>", {{"bg1", "dk1"}, {"tx1", "lt1"}}},
      {"<p:clrMapOvr><a:overrideClrMapping/></p:clrMapOvr>", identity_color_map()},
      {"<p:clrMapOvr><a:other/></p:clrMapOvr>", base},
      {"", base},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_color_map_override("<p:sld><p:cSld/>" + c.override_xml + "</p:sld>", base), c.expected)
        << c.override_xml;
  // The master's map follows the same rule and holds only the attributes written there. A master
  // without a map gets the identity, so scheme names still resolve to themselves.
  EXPECT_EQ(read_master_color_map("<p:sldMaster><p:clrMap bg1=\"dk1\"/></p:sldMaster>"), (ColorMap{{"bg1", "dk1"}}));
  EXPECT_EQ(read_master_color_map("<p:sldMaster/>"), identity_color_map());
}

TEST(PptxBackground, SolidGradientAndThemeReferences) {
  Theme theme;
  theme.colors = {{"accent1", {0x44, 0x72, 0xC4}}, {"lt1", {255, 255, 255}}};
  // The single entry is reached as index 1001, and its phClr takes the colour given by the
  // reference.
  theme.background_fill_styles = {"<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"};
  const ColorMap map = identity_color_map();
  const std::string gradient =
      "<p:bg><p:bgPr><a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs><a:gs pos=\"100000\">"
      "<a:schemeClr val=\"accent1\"/></a:gs></a:gsLst><a:lin ang=\"5400000\"/></a:gradFill></p:bgPr></p:bg>";
  // The gradient mixes a literal colour with a scheme colour, so both ways of naming a stop are
  // read through the same theme and map.
  const auto g = read_layer_background(gradient, "s.xml", theme, map);
  ASSERT_TRUE(g && g->gradient);
  ASSERT_EQ(g->gradient->stops.size(), 2u);
  // Positions are in thousandths of a percent, so 100000 becomes 1.0.
  EXPECT_DOUBLE_EQ(g->gradient->stops[1].position, 1.0);
  EXPECT_EQ(g->gradient->stops[1].color, (model::Rgb{0x44, 0x72, 0xC4}));
  // Angles are in 60000ths of a degree: 5400000 / 60000 = 90.
  EXPECT_DOUBLE_EQ(g->gradient->angle, 90.0);
  // A gradient background also carries a plain colour, taken here from its first stop, for use
  // where no gradient can be drawn.
  EXPECT_EQ(g->color, (model::Rgb{255, 0, 0}));

  // Index 1001 selects the theme's solid fill, whose phClr becomes the reference's accent1. The
  // result is therefore 44 72 C4, though the entry itself names no real colour.
  const auto ref = read_layer_background(
      "<p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"accent1\"/></p:bgRef></p:bg>", "s.xml", theme, map);
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->color, (model::Rgb{0x44, 0x72, 0xC4}));
  // idx 0 and a gradient outside bg give nothing; a picture fill names its blip.
  EXPECT_FALSE(read_layer_background("<p:bg><p:bgRef idx=\"0\"><a:srgbClr val=\"00FF00\"/></p:bgRef></p:bg>", "s.xml",
                                     theme, map));
  EXPECT_FALSE(read_background_gradient("<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs>"
                                        "</a:gsLst></a:gradFill>", theme.colors, map));
  const auto picture = read_layer_background(
      "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId7\"/></a:blipFill></p:bgPr></p:bg>", "ppt/slides/s.xml", theme, map);
  // At this level the picture is known only by its relationship id. No relationships are passed
  // in, so finding the media part is left to the caller.
  ASSERT_TRUE(picture && picture->picture);
  EXPECT_EQ(picture->picture->relationship_id, "rId7");
  // phClr without a reference colour does not resolve.
  EXPECT_FALSE(background_from_fill_style(theme.background_fill_styles[0], std::nullopt, theme, map));
}

TEST(PptxTheme, ShapeStylesFillWhatTheShapeLeavesOpen) {
  // Builds a one-slide deck whose shape has a theme style, with `own` as the shape's own fill and
  // line properties, and returns the parsed text box by value because the parsed document ends
  // with the lambda.
  auto styled = [](const std::string& fill_idx, const std::string& own) {
    std::string shape = text_shape("Styled", 10, 10, 100, 50, own);
    // The style element belongs between the shape properties and the text body, so it is inserted
    // just before the body that the fixture wrote.
    shape.insert(shape.find("<p:txBody>"),
                 "<p:style><a:lnRef idx=\"1\"><a:schemeClr val=\"accent1\"><a:lumMod val=\"50000\"/></a:schemeClr>"
                 "</a:lnRef><a:fillRef idx=\"" + fill_idx + "\"><a:schemeClr val=\"accent1\"/></a:fillRef>"
                 "<a:effectRef idx=\"0\"><a:scrgbClr r=\"0\" g=\"0\" b=\"0\"/></a:effectRef><a:fontRef idx=\"minor\">"
                 "<a:schemeClr val=\"lt1\"/></a:fontRef></p:style>");
    const auto parsed = parse_parts(deck({slide_xml(shape)}));
    return std::get<model::TextBoxShape>(page_at(parsed.value(), 0).elements.at(0).kind);
  };
  const auto box = styled("1", "");
  EXPECT_EQ(box.fill, (model::Rgb{0x44, 0x72, 0xC4}));
  ASSERT_TRUE(box.outline);
  EXPECT_DOUBLE_EQ(box.outline->width, 0.5);
  EXPECT_NE(box.outline->color, (model::Rgb{0x44, 0x72, 0xC4}));  // the lumMod applies
  // The shape's text sets no colour of its own, so it takes the one inside fontRef, lt1, which is
  // white.
  EXPECT_EQ(std::get<model::Paragraph>(box.blocks.at(0).kind).runs.at(0).style.color, (model::Rgb{255, 255, 255}));
  // An index past the list takes no theme style, so the reference's own colour fills;
  // the shape's own fill and line win.
  EXPECT_EQ(styled("4", "").fill, (model::Rgb{0x44, 0x72, 0xC4}));
  // The noFill line counts as a line choice of the shape's own: it must suppress the outline that
  // lnRef would give, not be read as a missing line.
  const auto own = styled("1", "<a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill><a:ln><a:noFill/></a:ln>");
  EXPECT_EQ(own.fill, (model::Rgb{0, 255, 0}));
  EXPECT_FALSE(own.outline);
}

// The picture becomes an ordinary image element placed before the slide's shapes, because elements
// are drawn in order and anything earlier lies underneath.
TEST(PptxBackground, PictureBackgroundIsTheLowestSlideSizedElement) {
  auto parts = deck({slide_xml(text_shape("Over"), "",
                               "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rIdP\"/></a:blipFill></p:bgPr></p:bg>")});
  // The id must match the r:embed of the blip above. The target is relative to the slide's folder,
  // so it resolves to ppt/media/bg.png.
  parts["ppt/slides/_rels/slide1.xml.rels"] = rels("<Relationship Id=\"rIdP\" Type=\"x\" Target=\"../media/bg.png\"/>");
  // A real encoded picture is used so that the image can be decoded; its 2 by 2 pixels also differ
  // clearly from the slide's size.
  const auto png = qv::image::encode_png(qv::image::blank_picture(2, 2, qv::image::Layout::Rgba)).value();
  // The range constructor takes the length from the iterators. PNG data contains zero bytes, at
  // which a C string would be cut off.
  parts["ppt/media/bg.png"] = std::string(png.begin(), png.end());
  const auto parsed = parse_parts(parts);
  ASSERT_TRUE(parsed.ok());
  const auto& page = page_at(parsed.value(), 0);
  ASSERT_EQ(page.elements.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<model::Image>(page.elements[0].kind));
  EXPECT_EQ(page.elements[0].x, 0.0);
  // The image is stretched over the slide's 720 by 540 points whatever its own pixel size.
  EXPECT_EQ(page.elements[0].width, 720.0);
  EXPECT_EQ(page.elements[0].height, 540.0);
  // The picture takes the place of the background colour, so none is reported beside it.
  EXPECT_FALSE(page.background_color);
}

// A small theme for the table tests. Its line widths are in EMU, so the three entries are 0.5, 1
// and 1.5 points, and a line reference counts them from 1. Accents 2 to 6 are left out on purpose,
// which limits the built-in styles that can be made.
Theme office_theme() {
  Theme theme;
  theme.colors = {{"dk1", {0, 0, 0}}, {"lt1", {255, 255, 255}}, {"accent1", {68, 114, 196}}};
  theme.minor_latin_font = "Calibri";
  theme.line_styles = {{6350}, {12700}, {19050}};
  return theme;
}

TEST(PptxTableStyles, BuiltInStylesComeFromTheThemeColours) {
  TableStyleMap styles;
  add_builtin_table_styles(styles, office_theme(), identity_color_map());
  // dk1 and accent1 only: two of the seven.
  ASSERT_EQ(styles.size(), 2u);
  // The table in StyleRegionsFillOnlyWhatTheCellLeavesUnset refers to this same id, so the fills
  // checked here are the ones its cells must show.
  const TableStyle& accent1 = styles.at("{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}");
  // The numbers are accent1 mixed with white. A tenth of the accent gives the whole-table fill,
  // 255 - 0.1 * (255 - 68) = 236, and a fifth gives the band, 255 - 0.2 * 187 = 218 when rounded.
  EXPECT_EQ(accent1.parts[kWholeTbl]->fill, (model::Rgb{236, 241, 249}));
  EXPECT_EQ(accent1.parts[kBand1H]->fill, (model::Rgb{218, 227, 243}));
  // Even bands have no part of their own, so such a row falls back to the whole-table fill.
  EXPECT_FALSE(accent1.parts[kBand2H]);
  EXPECT_EQ(accent1.parts[kFirstRow]->text_color, (model::Rgb{255, 255, 255}));
  EXPECT_TRUE(accent1.parts[kFirstRow]->borders[kBottom]);
  EXPECT_FALSE(accent1.parts[kFirstRow]->borders[kTop]);

  // accent1 is still in this theme, yet its style is not added either: without dk1 the map stays
  // empty instead of receiving a style that lacks its dark colour.
  Theme no_dark = office_theme();
  no_dark.colors.erase("dk1");
  TableStyleMap none;
  add_builtin_table_styles(none, no_dark, identity_color_map());
  EXPECT_TRUE(none.empty());
}

// The same text is read twice, once whole for the rules on duplicate and unfinished styles, and
// once cut down to the first definition to check what a part contains.
TEST(PptxTableStyles, StylePartReadsBordersFillsAndText) {
  const std::string text = std::string("<a:tblStyleLst ") + kA +
      "><a:tblStyle styleId=\"S\"><a:wholeTbl><a:tcTxStyle b=\"on\"><a:fontRef idx=\"minor\">"
      "<a:schemeClr val=\"accent1\"/></a:fontRef><a:srgbClr val=\"00FF00\"/></a:tcTxStyle><a:tcStyle><a:tcBdr>"
      "<a:left><a:ln w=\"12700\"><a:solidFill><a:schemeClr val=\"lt1\"/></a:solidFill></a:ln></a:left>"
      "<a:top><a:lnRef idx=\"3\"><a:srgbClr val=\"FF0000\"/></a:lnRef></a:top><a:bottom><a:ln w=\"9\"/></a:bottom>"
      "</a:tcBdr><a:fill><a:solidFill><a:srgbClr val=\"0000FF\"><a:alpha val=\"50000\"/></a:srgbClr></a:solidFill>"
      "</a:fill></a:tcStyle></a:wholeTbl><a:band1H><a:tcTxStyle b=\"def\"/></a:band1H></a:tblStyle>"
      "<a:tblStyle styleId=\"S\"><a:lastRow/></a:tblStyle><a:tblStyle styleId=\"Open\"><a:wholeTbl/>";
  const Theme theme = office_theme();
  TableStyleMap styles = read_table_style_text(text, theme, identity_color_map());
  // The later definition wins; a style that never ends is dropped.
  ASSERT_EQ(styles.size(), 1u);
  // The second S has only a lastRow. The first one's wholeTbl is gone, so a repeated id replaces
  // the earlier style and is not merged with it.
  EXPECT_FALSE(styles.at("S").parts[kWholeTbl]);

  // Cuts the text just before the second S and closes the list again, so that the first definition
  // stands alone.
  const std::string first = text.substr(0, text.find("<a:tblStyle styleId=\"S\"><a:lastRow/>")) + "</a:tblStyleLst>";
  styles = read_table_style_text(first, theme, identity_color_map());
  // The reference points into `styles`, so the map must not be assigned again while `whole` is in
  // use.
  const TableStylePart& whole = *styles.at("S").parts[kWholeTbl];
  EXPECT_EQ(whole.bold, true);
  EXPECT_EQ(whole.font_family, "Calibri");
  // The text style names two colours. The one directly inside it, green, wins over the accent1
  // nested in the fontRef, which then supplies only the face.
  EXPECT_EQ(whole.text_color, (model::Rgb{0, 255, 0}));
  ASSERT_TRUE(whole.borders[kLeft]);
  // 12700 EMU is one point, and lt1 passes through the identity map to the theme's white.
  EXPECT_EQ(*whole.borders[kLeft], (model::LineStyle{1.0, {255, 255, 255}}));
  ASSERT_TRUE(whole.borders[kTop]);
  // lnRef 3 selects the third theme line, 19050 EMU, and 19050 / 12700 = 1.5.
  EXPECT_DOUBLE_EQ(whole.borders[kTop]->width, 1.5);
  // The bottom line has a width but no paint, so it gives no border at all.
  EXPECT_FALSE(whole.borders[kBottom]);
  EXPECT_EQ(whole.fill, (model::Rgb{0, 0, 255}));
  // An alpha of 50000 is 50 percent. It is kept beside the fill colour, which stays unmixed.
  EXPECT_EQ(whole.fill_opacity, 0.5);
  // The value def asks for the default weight, which reads as not bold.
  EXPECT_EQ(styles.at("S").parts[kBand1H]->bold, false);
}

// `attrs` needs a leading space. `tc_pr` is pasted right after the tag name, so it must finish the
// opening tag itself: "><a:noFill/>" for children alone, or " marL=\"91440\">" when there are
// attributes too.
std::string cell(const std::string& text, const std::string& attrs = "", const std::string& tc_pr = "") {
  return "<a:tc" + attrs + "><a:txBody><a:bodyPr/><a:p><a:r><a:rPr lang=\"en-US\"/><a:t>" + text +
         "</a:t></a:r></a:p></a:txBody>" + (tc_pr.empty() ? "<a:tcPr/>" : "<a:tcPr" + tc_pr + "</a:tcPr>") + "</a:tc>";
}

// Each column is 1270000 EMU, or 100 points, so the default two fill the frame's width of 2540000.
// Passing 0 leaves the grid empty, which the span test uses to take away the column count.
std::string table_frame(const std::string& tbl_pr, const std::string& rows, int columns = 2) {
  std::string grid;
  for (int i = 0; i < columns; ++i) grid += "<a:gridCol w=\"1270000\"/>";
  return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"5\" name=\"Tb\"/><p:cNvGraphicFramePr/><p:nvPr/>"
         "</p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"2540000\" cy=\"741680\"/></p:xfrm>"
         "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl>" +
         tbl_pr + "<a:tblGrid>" + grid + "</a:tblGrid>" + rows + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

// The reference points into `parsed`. A slide without a table throws, so a test stops with a clear
// message instead of reading through a null pointer.
const model::Table& first_table(const pipeline::ParsedDocument& parsed) {
  for (const auto& element : page_at(parsed, 0).elements)
    if (const auto* table = std::get_if<model::Table>(&element.kind)) return *table;
  throw std::runtime_error("no table");
}

TEST(PptxTables, StyleRegionsFillOnlyWhatTheCellLeavesUnset) {
  const std::string style = "<a:tblPr firstRow=\"1\" bandRow=\"1\"><a:tableStyleId>"
                            "{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}</a:tableStyleId></a:tblPr>";
  // The rows take three forms of height: a real one, an explicit 0 and none. Their cells set,
  // between them, one border, a fill, a margin with a cleared border and fill, or nothing.
  const std::string rows =
      "<a:tr h=\"370840\">" + cell("H1") + cell("H2") + "</a:tr>" +
      "<a:tr h=\"0\">" + cell("B1", "", "><a:lnB w=\"25400\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:lnB>") +
      cell("B2", "", "><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill>") + "</a:tr>" +
      "<a:tr>" + cell("C1", "", " marL=\"91440\"><a:lnT><a:noFill/></a:lnT><a:noFill/>") + cell("C2") + "</a:tr>";
  const auto parsed = parse_parts(deck({slide_xml(table_frame(style, rows))}));
  ASSERT_TRUE(parsed.ok());
  const model::Table& table = first_table(parsed.value());
  EXPECT_EQ(table.header_rows, 1u);
  // A row's height is the least it takes: it grows with its text.
  EXPECT_NEAR(*table.rows[0].min_height, 29.2, 1e-9);
  EXPECT_FALSE(table.rows[0].exact_height);
  // A height of 0 is treated as not given, which leaves the row to its text.
  EXPECT_FALSE(table.rows[1].min_height);
  const auto& header = table.rows[0].cells[0];
  // The header row takes the firstRow part, the full accent1, instead of the whole-table tint
  // beneath it.
  EXPECT_EQ(header.fill, (model::Rgb{68, 114, 196}));
  const auto& header_run = std::get<model::Paragraph>(header.blocks.at(0).kind).runs.at(0);
  EXPECT_EQ(header_run.style.color, (model::Rgb{255, 255, 255}));
  EXPECT_EQ(header_run.style.font_family, "Calibri");
  // Row 1 is band 1, row 2 band 2 (absent: only wholeTbl).
  const auto& banded = table.rows[1].cells[0];
  EXPECT_EQ(banded.fill, (model::Rgb{218, 227, 243}));
  ASSERT_TRUE(banded.borders && banded.borders->bottom);
  // The cell's own line of 25400 EMU is 2 points wide.
  EXPECT_EQ(*banded.borders->bottom, (model::LineStyle{2.0, {255, 0, 0}}));
  EXPECT_FALSE(banded.borders->top);  // the cell's own borders replace the style's
  EXPECT_EQ(table.rows[1].cells[1].fill, (model::Rgb{0, 255, 0}));
  const auto& plain = table.rows[2].cells[0];
  // noFill is a choice and not a gap, so the style's fill must not come back here. C2 beside it
  // says nothing and takes the whole-table tint.
  EXPECT_FALSE(plain.fill);
  ASSERT_TRUE(plain.margins);
  // The left margin is the last of the four values: 91440 / 12700 = 7.2. The sides the cell does
  // not name read as 0.
  EXPECT_EQ(*plain.margins, (model::Insets{0, 0, 0, 7.2}));
  ASSERT_TRUE(plain.borders);
  EXPECT_FALSE(plain.borders->top);  // a noFill side clears the style's side
  // Unlike B1's painted line, which takes the place of the style's borders, a cleared side removes
  // only itself and the style's bottom line remains.
  EXPECT_TRUE(plain.borders->bottom);
  EXPECT_EQ(table.rows[2].cells[1].fill, (model::Rgb{236, 241, 249}));
}

TEST(PptxTables, TextOutlineColourStaysOffTheText) {
  // The only fill in these run properties is nested in the text's outline. A reader that took the
  // first solidFill it found would turn the text red.
  const std::string outlined = "<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:rPr><a:ln><a:solidFill><a:srgbClr val=\"FF0000\"/>"
                               "</a:solidFill></a:ln></a:rPr>"
                               "<a:t>x</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>";
  // The table names no style, so no colour can reach the run from there and hide the result.
  const auto coloured = parse_parts(deck({slide_xml(table_frame("", "<a:tr>" + outlined + "</a:tr>", 1))}));
  ASSERT_TRUE(coloured.ok());
  // The text outline's colour is not the text's.
  EXPECT_EQ(std::get<model::Paragraph>(first_table(coloured.value()).rows.at(0).cells.at(0).blocks.at(0).kind)
                .runs.at(0).style.color,
            std::nullopt);
}

TEST(PptxTables, SpansAndMergesSurviveHostileValues) {
  // 4294967295 is the largest 32-bit unsigned value, so adding a column index to it would wrap
  // around. A rowSpan of 0 would cover no row at all.
  const std::string rows = "<a:tr h=\"370840\">" + cell("A", " gridSpan=\"4294967295\" rowSpan=\"0\"") +
                           cell("", " hMerge=\"0\" vMerge=\"1\"") + "</a:tr>";
  const auto parsed = parse_parts(deck({slide_xml(table_frame("", rows))}));
  ASSERT_TRUE(parsed.ok());
  const auto& cells = first_table(parsed.value()).rows.at(0).cells;
  // The span is cut to the two columns of the grid, and the row span of 0 is raised to 1.
  EXPECT_EQ(cells.at(0).colspan, 2u);
  EXPECT_EQ(cells.at(0).rowspan, 1u);
  // The cell under A's span stays in the row with a colspan of 0 instead of being removed, so cell
  // positions still follow the file.
  EXPECT_EQ(cells.at(1).colspan, 0u);
  EXPECT_EQ(cells.at(1).rowspan, 1u);
  // Without a grid the span still has a bound.
  const auto ungridded = parse_parts(deck({slide_xml(table_frame("", "<a:tr>" + cell("A", " gridSpan=\"4294967295\"") +
                                                                        "</a:tr>", 0))}));
  ASSERT_TRUE(ungridded.ok());
  // With no columns to clamp to, a fixed limit of 1024 applies, which keeps a single cell from
  // asking for billions of columns.
  EXPECT_EQ(first_table(ungridded.value()).rows.at(0).cells.at(0).colspan, 1024u);
  // Cell text without a latin face takes the theme's minor font.
  EXPECT_EQ(std::get<model::Paragraph>(cells.at(0).blocks.at(0).kind).runs.at(0).style.font_family, "Calibri");
}

// A cell as PowerPoint writes one: its own list style with an indented, bulleted second
// level, a Wingdings bullet, capitals, letter spacing, an East Asian face, a default run
// size and a paragraph mark. Cell text takes none of the slide's text styles.
TEST(PptxTables, CellTextReadsAsShapeTextDoes) {
  // The cell's list style gives level 1 no bullet and 14 point text, and level 2 a bullet and 12
  // point text. The paragraphs then inherit from it, switch level with lvl, or override it with a
  // bullet of their own.
  const std::string body =
      "<a:tc><a:txBody><a:bodyPr/><a:lstStyle><a:lvl1pPr marL=\"0\" indent=\"0\"><a:buNone/><a:defRPr sz=\"1400\"/>"
      "</a:lvl1pPr><a:lvl2pPr marL=\"342900\" indent=\"-228600\"><a:buFont typeface=\"Wingdings\" pitchFamily=\"2\" "
      "charset=\"2\"/><a:buChar char=\"&#167;\"/><a:defRPr sz=\"1200\"/></a:lvl2pPr></a:lstStyle>"
      "<a:p><a:r><a:rPr lang=\"en-US\" cap=\"all\" spc=\"300\"><a:ea typeface=\"MS Gothic\"/></a:rPr><a:t>Heading</a:t>"
      "</a:r></a:p><a:p><a:pPr lvl=\"1\"/><a:r><a:rPr lang=\"en-US\"/><a:t>First point</a:t></a:r></a:p>"
      "<a:p><a:pPr lvl=\"1\"/><a:r><a:rPr lang=\"en-US\"/><a:t>Second point</a:t></a:r><a:r><a:rPr lang=\"en-US\" "
      "baseline=\"30000\"/><a:t>2</a:t></a:r></a:p>"
      "<a:p><a:pPr marL=\"0\" indent=\"0\"><a:buFont typeface=\"Arial\"/><a:buChar char=\"&#8226;\"/></a:pPr>"
      "<a:r><a:rPr lang=\"en-US\"/><a:t>Own bullet</a:t></a:r></a:p>"
      "<a:p><a:endParaRPr lang=\"en-US\" sz=\"2000\"/></a:p></a:txBody><a:tcPr/></a:tc>";
  const auto parsed = parse_parts(deck({slide_xml(table_frame("", "<a:tr h=\"370840\">" + body + "</a:tr>", 1))}));
  ASSERT_TRUE(parsed.ok());
  const auto& blocks = first_table(parsed.value()).rows.at(0).cells.at(0).blocks;
  ASSERT_EQ(blocks.size(), 3u);  // heading, the bulleted items, the empty paragraph
  const auto& heading = std::get<model::Paragraph>(blocks[0].kind);
  const auto& caps = heading.runs.at(0).style;
  EXPECT_EQ(caps.all_caps, model::TriState::On);
  // Letter spacing is given in hundredths of a point, so 300 is 3 points.
  EXPECT_EQ(caps.letter_spacing, 3.0);
  EXPECT_EQ(caps.east_asian_family, "MS Gothic");
  // The run states no size, so the 1400 of the cell's first-level style applies, in hundredths of
  // a point.
  EXPECT_EQ(caps.size, 14.0);
  const auto& pair = std::get<model::List>(blocks[1].kind);
  // Neighbouring bulleted paragraphs form one list even when their levels and bullets differ, so
  // the paragraph with its own bullet joins the two points before it.
  ASSERT_EQ(pair.items.size(), 3u);
  // The lvl attribute counts from 0, so lvl 1 is the second level and reads lvl2pPr.
  EXPECT_EQ(pair.items[0].level, 1u);
  EXPECT_EQ(pair.levels.at(1).marker_text, "\u25AA");  // Wingdings' small square
  const auto& point = pair.items[0].paragraphs.at(0);
  // 342900 / 12700 = 27 for the margin and -228600 / 12700 = -18 for the first line, which hangs
  // to the left to make room for the bullet.
  EXPECT_EQ(point.style.indent_left, 27.0);
  EXPECT_EQ(point.style.first_line_indent, -18.0);
  EXPECT_EQ(point.runs.at(0).style.size, 12.0);
  // A raised run is drawn smaller, its offset kept.
  const auto& raised = pair.items[1].paragraphs.at(0).runs.at(1).style;
  // Two thirds of 12 points is 8. The shift is relative to that drawn size: 30 percent of 12 is
  // 3.6 points, and 3.6 / 8 = 0.45.
  EXPECT_EQ(raised.size, 8.0);
  EXPECT_NEAR(*raised.baseline_shift, 0.45, 1e-9);
  // This paragraph names no level, so it is at level 0, where the list style says buNone. Its own
  // bullet overrides that, and it is why the list has a marker for level 0.
  EXPECT_EQ(pair.items[2].level, 0u);
  EXPECT_EQ(pair.levels.at(0).marker_text, "\u2022");
  EXPECT_EQ(pair.items[2].paragraphs.at(0).style.indent_left, 0.0);
  // The empty paragraph keeps the height of its mark.
  const auto& empty = std::get<model::Paragraph>(blocks[2].kind);
  // The paragraph has no text, so its end mark's 2000 becomes the size of a single run: without a
  // run there would be nothing to carry the 20 points.
  ASSERT_EQ(empty.runs.size(), 1u);
  EXPECT_EQ(empty.runs[0].style.size, 20.0);
}

// PowerPoint writes a symbol inserted into text as its private-use character under a sym
// face; text set in a symbol font keeps its bytes. Both read as the glyphs' characters,
// in a face that has them, apart from the text around them.
TEST(PptxText, SymbolFontRunsReadAsTheirGlyphs) {
  // Returns a copy of the run, so the result stays valid after the parsed document is gone.
  const auto first_run = [](const pipeline::ParsedDocument& parsed) {
    const auto& box = std::get<model::TextBoxShape>(page_at(parsed, 0).elements.at(0).kind);
    return std::get<model::Paragraph>(box.blocks.at(0).kind).runs.at(0);
  };
  // The last argument lands inside the fixture's rPr tag. The string therefore finishes that
  // element with its sym child and opens a second rPr, which the fixture's own ending closes. The
  // text is U+F0E0 in UTF-8; its low byte E0 is the arrow's place in Wingdings.
  const auto sym = parse_parts(deck({slide_xml(text_shape(
      "\xEF\x83\xA0", 72, 72, 400, 60, "",
      "sz=\"1800\"><a:sym typeface=\"Wingdings\" panose=\"05000000000000000000\" pitchFamily=\"2\" charset=\"2\"/>"
      "</a:rPr><a:rPr"))}));
  ASSERT_TRUE(sym.ok());
  EXPECT_EQ(first_run(sym.value()).text, "\u2192");
  // Here the same splice writes whole runs: text, the symbol, then more text. The fixture's own
  // text follows as one further run.
  const auto between = parse_parts(deck({slide_xml(text_shape(
      "IDs ", 72, 72, 400, 60, "",
      "sz=\"1800\"/><a:t>IDs </a:t></a:r><a:r><a:rPr lang=\"en-US\" sz=\"1800\"><a:sym typeface=\"Wingdings\"/>"
      "</a:rPr><a:t>\xEF\x83\xA0</a:t></a:r><a:r><a:rPr lang=\"en-US\" sz=\"1800\"/><a:t> need</a:t></a:r><a:r><a:rPr"))}));
  ASSERT_TRUE(between.ok());
  const auto& box = std::get<model::TextBoxShape>(page_at(between.value(), 0).elements.at(0).kind);
  const auto& runs = std::get<model::Paragraph>(box.blocks.at(0).kind).runs;
  // The closing text may be joined to the run before it, so the count has only a lower bound and
  // the last check searches for a word instead of comparing the whole run.
  ASSERT_GE(runs.size(), 3u);
  EXPECT_EQ(runs[1].text, "\u2192");
  EXPECT_NE(runs[2].text.find("need"), std::string::npos) << "the text after the symbol keeps its own run";
  // This time the font is the run's latin face and the text holds ordinary characters. Byte A7 is
  // the small square and the letter n the larger one.
  const auto latin = parse_parts(deck({slide_xml(
      text_shape("\xC2\xA7n?", 72, 72, 400, 60, "", "sz=\"1800\"><a:latin typeface=\"Wingdings\"/></a:rPr><a:rPr"))}));
  ASSERT_TRUE(latin.ok());
  const model::Run run = first_run(latin.value());
  EXPECT_EQ(run.text, "\u25AA\u25A0?");  // a glyph the table lacks keeps its character
  // The characters are no longer Wingdings codes, so leaving the run in that font would draw the
  // wrong glyphs.
  EXPECT_EQ(run.style.font_family, "Arial");
  // Without a symbol face the same characters are plain text and must pass through unchanged.
  const auto plain = parse_parts(deck({slide_xml(text_shape("\xC2\xA7n"))}));
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(first_run(plain.value()).text, "\xC2\xA7n");
}

// Places an empty shape at the given box, in points, with a rotation in degrees only if one is
// passed, so that the tests can tell no rotation from 0.
model::FixedElement shape_at(double x, double y, double w, double h, std::optional<double> rotation = {}) {
  model::Shape shape;
  shape.rotation = rotation;
  return model::FixedElement{shape, x, y, w, h};
}

TEST(PptxGroups, ChildrenMapIntoTheGroupFrame) {
  // The first four numbers are the group's frame on the slide and the next four the child space
  // mapped onto it. 200 / 100 and 100 / 50 both scale by 2, so a child at (5, 5) lands at 10 + 5 *
  // 2 = 20 and 20 + 5 * 2 = 30.
  GroupTransform doubled{10, 20, 200, 100, 0, 0, 100, 50};
  std::vector<model::FixedElement> elements{shape_at(5, 5, 10, 10)};
  model::Image image;
  image.width = 10;
  image.outline = model::LineStyle{1.0};
  elements.push_back(model::FixedElement{image, 0, 0, 10, 10});
  map_group_elements(doubled, elements, 0);
  EXPECT_EQ((std::array{elements[0].x, elements[0].y, elements[0].width, elements[0].height}),
            (std::array{20.0, 30.0, 20.0, 20.0}));
  // An image holds a width and an outline of its own besides the element's box. They have to scale
  // with it, or the picture and its frame would no longer match.
  const auto& mapped = std::get<model::Image>(elements[1].kind);
  EXPECT_EQ(mapped.width, 20.0);
  EXPECT_EQ(mapped.outline->width, 2.0);

  // A quarter turn moves the child about the group's centre and turns it; a table moves only.
  GroupTransform turned{0, 0, 100, 100, 0, 0, 100, 100, 90.0};
  std::vector<model::FixedElement> children{shape_at(0, 0, 20, 10), model::FixedElement{model::Table{}, 0, 0, 20, 10}};
  map_group_elements(turned, children, 0);
  // The child's centre (10, 5) is (-40, -45) from the group's centre (50, 50). A clockwise quarter
  // turn makes that (45, -40), so the centre moves to (95, 10). The box keeps its size, which puts
  // its corner at (85, 5).
  EXPECT_NEAR(children[0].x, 85.0, 1e-9);
  EXPECT_NEAR(children[0].y, 5.0, 1e-9);
  EXPECT_EQ(std::get<model::Shape>(children[0].kind).rotation, 90.0);
  EXPECT_NEAR(children[1].x, 85.0, 1e-9);

  // A mirrored group puts the child on the other side.
  GroupTransform mirrored{0, 0, 100, 100, 0, 0, 100, 100, 0.0, true};
  std::vector<model::FixedElement> left{shape_at(0, 0, 20, 10, 30.0)};
  map_group_elements(mirrored, left, 0);
  // Mirrored across a width of 100, the box that covered 0 to 20 covers 80 to 100. Its rotation
  // changes sign because a mirror reverses the direction of turning.
  EXPECT_EQ(left[0].x, 80.0);
  EXPECT_EQ(std::get<model::Shape>(left[0].kind).rotation, -30.0);
}

TEST(PptxGroups, TurnedLineUnderUnequalScaleKeepsItsEnds) {
  // The scale is 2 across and 1 down. Scaling the line's unturned box first would make it 20 long
  // before the turn, so the turn has to be worked into the end points and these then scaled.
  GroupTransform stretched{0, 0, 200, 100, 0, 0, 100, 100};
  model::Shape line;
  line.geometry = model::shape_geometry::Line{{}, 0, 0, 10, 0};
  line.rotation = 90.0;
  std::vector<model::FixedElement> elements{model::FixedElement{line, 0, 0, 10, 0}};
  map_group_elements(stretched, elements, 0);
  const auto& mapped = std::get<model::Shape>(elements[0].kind);
  // The turn is now part of the end points, so a rotation left on the shape would apply it twice.
  EXPECT_FALSE(mapped.rotation);
  // The vertical line from (5, -5) to (5, 5) lands at x 10, its length unscaled.
  EXPECT_NEAR(elements[0].x, 10.0, 1e-9);
  EXPECT_NEAR(elements[0].width, 0.0, 1e-9);
  EXPECT_NEAR(elements[0].height, 10.0, 1e-9);
}

TEST(PptxGroups, HundredThousandNestedGroupsEndWithOneWarning) {
  // Each level is a complete group with empty properties, so the depth alone makes this input
  // unusual.
  const std::string head = "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"9\" name=\"G\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
                           "<p:grpSpPr/>";
  std::string nested;
  // A reader that called itself once per group could run out of stack at this depth, so the
  // nesting has to be bounded.
  for (int i = 0; i < 100000; ++i) nested += head;
  nested += text_shape("Deep");
  for (int i = 0; i < 100000; ++i) nested += "</p:grpSp>";
  const auto parsed = parse_parts(deck({slide_xml(nested + text_shape("After"))}));
  ASSERT_TRUE(parsed.ok());
  // The shape at the bottom is dropped with its groups while the one after them is still read, so
  // the reader must find the matching end of the outermost group.
  EXPECT_EQ(page_at(parsed.value(), 0).elements.size(), 1u);
  // One warning stands for the whole nest; one per level would bury the other warnings.
  EXPECT_EQ(parsed.value().warnings.size(), 1u);
}

// These groups stand side by side, so the nesting limit must not count them. A depth that was not
// lowered again at each group's end would soon drop the later ones. Missing group properties mean
// that the children keep their own coordinates.
TEST(PptxGroups, ManyGroupsWithoutPropertiesKeepTheirChildren) {
  std::string groups;
  for (int i = 0; i < 10000; ++i) groups += "<p:grpSp>" + text_shape("g") + "</p:grpSp>";
  const auto parsed = parse_parts(deck({slide_xml(groups)}));
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(page_at(parsed.value(), 0).elements.size(), 10000u);
  EXPECT_TRUE(parsed.value().warnings.empty());
}

TEST(PptxGroups, RotatedGroupOnASlideTurnsTextBoxes) {
  // The frame is 100 points wide and the child space 50, so children double in size. The rotation
  // of 5400000 is 90 degrees.
  const std::string xfrm = "<a:xfrm rot=\"5400000\"><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1270000\" cy=\"1270000\"/>"
                           "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"635000\" cy=\"635000\"/></a:xfrm>";
  const std::string group = "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"9\" name=\"G\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
                            "<p:grpSpPr>" + xfrm + "</p:grpSpPr>" + text_shape("Turned", 0, 0, 20, 10) + "</p:grpSp>";
  const auto parsed = parse_parts(deck({slide_xml(group)}));
  ASSERT_TRUE(parsed.ok());
  const auto& element = page_at(parsed.value(), 0).elements.at(0);
  // The width is that of the box before turning, 20 * 2 = 40, and the turn is kept apart in the
  // text box's rotation.
  EXPECT_DOUBLE_EQ(element.width, 40);
  EXPECT_EQ(std::get<model::TextBoxShape>(element.kind).rotation, 90.0);
}

// Builds a slide that shows the same diagram in two frames. `data_extra` goes at the end of the
// data model, where an extension can name the drawing part by relationship id.
testing::Parts diagram_deck(const std::string& data_extra, bool with_drawing) {
  const std::string frame =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"6\" name=\"D\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"1270000\" y=\"635000\"/><a:ext cx=\"1270000\" cy=\"1270000\"/></p:xfrm>"
      "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\">"
      "<dgm:relIds xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" r:dm=\"rIdD\"/>"
      "</a:graphicData></a:graphic></p:graphicFrame>";
  auto parts = deck({slide_xml(frame + frame)});
  // rIdW is listed even when `with_drawing` is false, so that case has a relationship whose part
  // is absent from the package.
  parts["ppt/slides/_rels/slide1.xml.rels"] =
      rels("<Relationship Id=\"rIdD\" Type=\"x\" Target=\"../diagrams/data1.xml\"/>"
           "<Relationship Id=\"rIdW\" Type=\"x\" Target=\"../diagrams/drawing1.xml\"/>");
  // The model has a document point and one node, joined by a connection from 0 to 1. The text list
  // gets its nesting from such connections.
  parts["ppt/diagrams/data1.xml"] =
      std::string("<dgm:dataModel xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" ") + kA +
      "><dgm:ptLst><dgm:pt modelId=\"0\" type=\"doc\"/><dgm:pt modelId=\"1\"><dgm:t><a:p><a:r><a:t>Node</a:t></a:r>"
      "</a:p></dgm:t></dgm:pt></dgm:ptLst><dgm:cxnLst><dgm:cxn modelId=\"9\" srcId=\"0\" destId=\"1\"/></dgm:cxnLst>" +
      data_extra + "</dgm:dataModel>";
  // The drawing holds one filled rectangle with text, 10 points from the left edge of its own
  // space and at its top.
  if (with_drawing)
    parts["ppt/diagrams/drawing1.xml"] =
        std::string("<dsp:drawing xmlns:dsp=\"http://schemas.microsoft.com/office/drawing/2008/diagram\" ") + kA +
        "><dsp:spTree><dsp:sp><dsp:spPr><a:xfrm><a:off x=\"127000\" y=\"0\"/><a:ext cx=\"254000\" cy=\"127000\"/>"
        "</a:xfrm><a:prstGeom prst=\"rect\"/><a:solidFill><a:srgbClr val=\"4472C4\"/></a:solidFill></dsp:spPr>"
        "<dsp:txBody><a:bodyPr/><a:p><a:r><a:t>Drawn</a:t></a:r></a:p></dsp:txBody></dsp:sp></dsp:spTree></dsp:drawing>";
  return parts;
}

TEST(PptxSmartArt, DrawingCacheWinsOverTheTextList) {
  // The extension's relId is looked up among the slide's relationships, where diagram_deck puts
  // rIdW.
  const std::string ext = "<dgm:extLst><a:ext><dsp:dataModelExt xmlns:dsp=\"http://schemas.microsoft.com/office/"
                          "drawing/2008/diagram\" relId=\"rIdW\"/></a:ext></dgm:extLst>";
  const auto drawn = parse_parts(diagram_deck(ext, true));
  ASSERT_TRUE(drawn.ok());
  const auto& elements = page_at(drawn.value(), 0).elements;
  ASSERT_EQ(elements.size(), 2u);  // one shape per frame
  EXPECT_DOUBLE_EQ(elements[0].x, 110.0);  // 10 in the drawing, 100 the frame
  // The shape is at y 0 in the drawing, so the frame's 635000 EMU, or 50 points, is all that
  // remains.
  EXPECT_DOUBLE_EQ(elements[0].y, 50.0);
  EXPECT_TRUE(std::holds_alternative<model::TextBoxShape>(elements[0].kind));
  EXPECT_TRUE(drawn.value().warnings.empty());

  // Without a drawing part: the text list, warned once per diagram.
  const auto listed = parse_parts(diagram_deck(ext, false));
  ASSERT_TRUE(listed.ok());
  const auto& list = page_at(listed.value(), 0).elements;
  ASSERT_EQ(list.size(), 2u);
  // The document point is the root and not an entry, so its child starts at level 0.
  EXPECT_EQ(std::get<model::fixed_element_kind::SmartArt>(list[0].kind).nodes,
            (std::vector<model::SmartArtNode>{{"Node", 0}}));
  // The two frames share one data part, yet each is a diagram on the slide and warns for itself.
  ASSERT_EQ(listed.value().warnings.size(), 2u);
  EXPECT_EQ(listed.value().warnings[0].display(), "[PPTX] fallback: SmartArt diagram rendered as text list");
}

TEST(PptxSmartArt, CachedPresetsExpandToTheStandardOutline) {
  // One list collects the warnings of the whole test, so the count of 2 further down also shows
  // that the earlier calls added none.
  std::vector<ConversionWarning> warnings;
  // Natively drawn presets and rect pass through byte for byte.
  const std::string native = std::string("<dsp:spTree ") + kA +
                             "><a:prstGeom prst=\"ellipse\"><a:avLst/></a:prstGeom><a:prstGeom prst=\"rect\"/></dsp:spTree>";
  EXPECT_EQ(rewrite_cached_presets(native, warnings).value(), native);
  EXPECT_TRUE(warnings.empty());
  // What the walker draws as a polygon stays a preset; what it would draw as its box is expanded.
  const std::string star = "<a:prstGeom prst=\"star5\"><a:avLst/></a:prstGeom>";
  EXPECT_EQ(rewrite_cached_presets(star, warnings).value(), star);
  const std::string triangle = "<a:prstGeom prst=\"triangle\"><a:avLst/></a:prstGeom>";
  EXPECT_EQ(rewrite_cached_presets(triangle, warnings).value(), triangle);
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the text begins with custGeom.
  EXPECT_EQ(rewrite_cached_presets("<a:prstGeom prst=\"hexagon\"><a:avLst/></a:prstGeom>", warnings).value().rfind(
                "<a:custGeom>", 0),
            0u);
  EXPECT_TRUE(warnings.empty());

  // The cached shape sets adj1 only. Its value must replace the standard one, while the adjustment
  // it leaves out keeps its default.
  const auto expanded = rewrite_cached_presets(
      "<a:prstGeom prst=\"wedgeEllipseCallout\"><a:avLst><a:gd name=\"adj1\" fmla=\"val 5000\"/></a:avLst></a:prstGeom>",
      warnings);
  ASSERT_TRUE(expanded.ok());
  const std::string& text = expanded.value();
  EXPECT_EQ(text.rfind("<a:custGeom>", 0), 0u) << text;
  EXPECT_NE(text.find("fmla=\"val 5000\""), std::string::npos) << text;
  EXPECT_NE(text.find("fmla=\"val 62500\""), std::string::npos) << text;  // adj2 keeps the standard value
  EXPECT_NE(text.find("<pathLst"), std::string::npos);
  // The adjust handles and the text rectangle of the standard definition are left out of the
  // expansion; the guides and the path list carry the outline.
  EXPECT_EQ(text.find("ahLst"), std::string::npos);
  EXPECT_EQ(text.find("<rect"), std::string::npos);
  EXPECT_TRUE(warnings.empty());

  // Outline-only paths and unknown names stay as written, with a warning each.
  const std::string kept = "<a:prstGeom prst=\"accentBorderCallout1\"/><a:prstGeom prst=\"noSuchShape\"/>";
  // A preset that cannot be expanded is not an error: the text comes back unchanged and the
  // warning says what will be drawn instead.
  EXPECT_EQ(rewrite_cached_presets(kept, warnings).value(), kept);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[1].display(), ConversionWarning::partial_rendering(
                                       "DrawingML", "cached preset noSuchShape",
                                       "Preset outline or per-path painting is unsupported; using bounding rectangle")
                                       .display());

  // Here the end of the element cannot be found, so there is no telling which text to replace, and
  // the call fails instead of returning half a rewrite.
  const auto unclosed = rewrite_cached_presets("<a:prstGeom prst=\"cloud\"><a:avLst>", warnings);
  ASSERT_FALSE(unclosed.ok());
  EXPECT_EQ(unclosed.error().display(), "parse error: Unclosed cached preset geometry");
}

// `id` must match a relationship of the slide. In points the frame is at (10, 20) and measures 200
// by 100.
std::string chart_frame(const std::string& id) {
  return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"7\" name=\"C\"/><p:cNvGraphicFramePr/><p:nvPr/>"
         "</p:nvGraphicFramePr><p:xfrm><a:off x=\"127000\" y=\"254000\"/><a:ext cx=\"2540000\" cy=\"1270000\"/></p:xfrm>"
         "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
         "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"" + id + "\"/>"
         "</a:graphicData></a:graphic></p:graphicFrame>";
}

TEST(PptxCharts, ChartsAreDrawnLastAndWarnWhenOnlyATableRemains) {
  // The chart comes first in the slide's tree but must come out as the second element, since
  // charts are added after the other shapes.
  auto parts = deck({slide_xml(chart_frame("rIdC") + text_shape("After"))});
  parts["ppt/slides/_rels/slide1.xml.rels"] =
      rels("<Relationship Id=\"rIdC\" Type=\"x\" Target=\"../charts/chart1.xml\"/>"
           "<Relationship Id=\"rIdS\" Type=\"x\" Target=\"../charts/chartStyle1.xml\"/>");
  // A bubble chart is used because it is not drawn as a plot, which makes the data table and its
  // warning appear. The title gives the warning a name to show.
  parts["ppt/charts/chart1.xml"] =
      std::string("<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" ") + kA +
      "><c:chart><c:title><c:tx><c:rich><a:p><a:r><a:t>Sales</a:t></a:r></a:p></c:rich></c:tx></c:title>"
      "<c:plotArea><c:bubbleChart><c:ser><c:idx val=\"0\"/><c:yVal><c:numRef><c:numCache><c:pt idx=\"0\"><c:v>1</c:v>"
      "</c:pt></c:numCache></c:numRef></c:yVal></c:ser></c:bubbleChart></c:plotArea></c:chart></c:chartSpace>";
  // The slide also links to a style part that is no chart. The single warning expected below shows
  // that it is neither read as one nor reported.
  parts["ppt/charts/chartStyle1.xml"] = "<not a chart/>";
  const auto parsed = parse_parts(parts);
  ASSERT_TRUE(parsed.ok());
  const auto& elements = page_at(parsed.value(), 0).elements;
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<model::TextBoxShape>(elements[0].kind));
  ASSERT_TRUE(std::holds_alternative<model::Box<model::Chart>>(elements[1].kind));
  EXPECT_DOUBLE_EQ(elements[1].x, 10.0);
  EXPECT_DOUBLE_EQ(elements[1].width, 200.0);
  ASSERT_EQ(parsed.value().warnings.size(), 1u);
  EXPECT_EQ(parsed.value().warnings[0].display(), "[PPTX] fallback: chart (Sales) rendered as data table");
}

TEST(PptxCharts, SeriesLeftOutForTheirSizeAreWarnedAbout) {
  auto parts = deck({slide_xml(chart_frame("rIdC"))});
  parts["ppt/slides/_rels/slide1.xml.rels"] = rels("<Relationship Id=\"rIdC\" Type=\"x\" Target=\"../charts/chart1.xml\"/>");
  // One cached point at index 1048575 makes a series 1048576 long, so a few bytes ask for a great
  // deal of memory.
  const std::string series = "<c:ser><c:idx val=\"0\"/><c:val><c:numRef><c:numCache><c:ptCount val=\"1048576\"/>"
                             "<c:pt idx=\"1048575\"><c:v>1</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser>";
  // The first series just reaches the limit and is kept. The second would go past it, which is the
  // one series that the warning counts.
  parts["ppt/charts/chart1.xml"] =
      std::string("<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" ") + kA +
      "><c:chart><c:plotArea><c:barChart>" + series + series + "</c:barChart></c:plotArea></c:chart></c:chartSpace>";
  const auto parsed = parse_parts(parts);
  ASSERT_TRUE(parsed.ok());
  // Only the first warning is fixed here, because the series that is kept may bring others, such
  // as the cut to the drawn points.
  ASSERT_FALSE(parsed.value().warnings.empty());
  EXPECT_EQ(parsed.value().warnings[0].display(),
            "[PPTX] skipped: Chart series past 1048576 category points were left out (1 series)");
}

// A plot draws at most 20,000 points of all its series: the first points of each series
// are kept and the cut is warned about; a plot within the bound keeps every point.
TEST(PptxCharts, PlotsPastTheDrawnPointBoundKeepTheirFirstPoints) {
  struct Case {
    int series;
    int points;
    std::size_t kept;
    bool warned;
  };
  // The bound is shared out evenly: 20000 / 4 = 5000 for each of four series. Two series of 10000
  // reach exactly 20000 and are left whole, so the bound itself is allowed.
  const Case cases[] = {{1, 30'000, 20'000, true}, {4, 6'000, 5'000, true}, {2, 10'000, 10'000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.series) + " x " + std::to_string(c.points));
    std::string values;
    // The values repeat from 0 to 6, since only the number of points matters here.
    for (int i = 0; i < c.points; ++i) values += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + std::to_string(i % 7) + "</c:v></c:pt>";
    std::string series;
    for (int s = 0; s < c.series; ++s) {
      series += "<c:ser><c:idx val=\"" + std::to_string(s) + "\"/><c:val><c:numRef><c:numCache><c:ptCount val=\"" +
                std::to_string(c.points) + "\"/>" + values + "</c:numCache></c:numRef></c:val></c:ser>";
    }
    auto parts = deck({slide_xml(chart_frame("rIdC"))});
    parts["ppt/slides/_rels/slide1.xml.rels"] = rels("<Relationship Id=\"rIdC\" Type=\"x\" Target=\"../charts/chart1.xml\"/>");
    parts["ppt/charts/chart1.xml"] =
        std::string("<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" ") + kA +
        "><c:chart><c:plotArea><c:lineChart>" + series + "</c:lineChart></c:plotArea></c:chart></c:chartSpace>";
    const auto parsed = parse_parts(parts);
    ASSERT_TRUE(parsed.ok());
    const auto& elements = page_at(parsed.value(), 0).elements;
    ASSERT_EQ(elements.size(), 1u);
    const auto* chart = std::get_if<model::Box<model::Chart>>(&elements[0].kind);
    ASSERT_NE(chart, nullptr);
    // `chart` points to a Box, so one star reaches the box and the second the chart inside it.
    for (const model::ChartSeries& s : (**chart).series) EXPECT_EQ(s.values.size(), c.kept);
    // The categories are cut with the values; otherwise labels would remain that no point belongs
    // to.
    EXPECT_EQ((**chart).categories.size(), c.kept);
    std::vector<std::string> warnings;
    for (const auto& w : parsed.value().warnings) warnings.push_back(w.display());
    const std::vector<std::string> expected =
        c.warned ? std::vector<std::string>{"[PPTX] partial rendering of chart (untitled): drawn from its first 20000 points"}
                 : std::vector<std::string>{};
    EXPECT_EQ(warnings, expected);
  }
}

TEST(PptxLinks, SlideJumpsFollowTheSlidesThatBecamePages) {
  // The text closes the fixture's rPr with a link inside it and opens another for the fixture to
  // finish, as in the symbol tests.
  const std::string jump_rpr = "><a:hlinkClick r:id=\"rIdJ\" action=\"ppaction://hlinksldjump\"/></a:rPr><a:rPr";
  std::vector<std::string> slides;
  slides.push_back(slide_xml(text_shape("To five", 0, 0, 9, 9, "", jump_rpr) +
                             text_shape("To four", 0, 0, 9, 9, "", "><a:hlinkClick r:id=\"rIdK\" "
                                        "action=\"ppaction://hlinksldjump\"/></a:rPr><a:rPr")));
  for (int i = 2; i <= 5; ++i) slides.push_back(slide_xml(text_shape("S" + std::to_string(i))));
  auto parts = deck(slides);
  // The jump targets carry the real slide relationship type, unlike the pictures and charts above,
  // whose type is just x.
  const std::string slide_type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";
  parts["ppt/slides/_rels/slide1.xml.rels"] =
      rels("<Relationship Id=\"rIdJ\" Type=\"" + slide_type + "\" Target=\"slide5.xml\"/>"
           "<Relationship Id=\"rIdK\" Type=\"" + slide_type + "\" Target=\"slide4.xml\"/>");
  // The end tags do not match, so this slide cannot be read as XML. Such a slide is left out and
  // the rest of the deck goes on, whereas undecodable text refuses the whole deck.
  parts["ppt/slides/slide4.xml"] = "<p:sld><p:cSld><p:spTree></p:sld>";
  const auto parsed = parse_parts(parts);
  ASSERT_TRUE(parsed.ok());
  ASSERT_EQ(parsed.value().document.pages.size(), 4u);
  const auto& elements = page_at(parsed.value(), 0).elements;
  auto link_of = [&](std::size_t i) {
    return std::get<model::Paragraph>(std::get<model::TextBoxShape>(elements.at(i).kind).blocks.at(0).kind).runs.at(0).link;
  };
  // Slides 1, 2, 3 and 5 become pages 0 to 3, so the jump to slide 5 must point to page 3. Taking
  // the slide number less one would give 4, a page that does not exist.
  EXPECT_EQ(link_of(0), (model::LinkTarget{model::link_target::Internal{3}}));
  // Slide 4 has no page, so its link is removed; the nearest page would be a wrong target.
  EXPECT_FALSE(link_of(1));
}

TEST(PptxLinks, ClickableShapesAndGroupsGiveAreas) {
  std::vector<model::LinkArea> areas;
  const model::LinkTarget url = model::link_target::Url{"https://example.com"};
  const std::vector<model::FixedElement> elements{model::FixedElement{model::Shape{}, 10, 20, 30, 40},
                                                  model::FixedElement{model::Shape{}, 5, 25, 10, 10}};
  // Several elements under one link share a single area, the box around them: x from 5 to 40 and y
  // from 20 to 60, which makes 35 by 40.
  push_link_area(areas, elements, url);
  // Without elements there is nothing to click, so no area is added.
  push_link_area(areas, {}, url);
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0], (model::LinkArea{5, 20, 35, 40, url}));

  // A shape jumping to slide 3 (slide 2 lost), a group jumping to slide 2, a grouped child's own link.
  auto clickable = [](const std::string& id, int x) {
    std::string shape = text_shape("Click", x, 10, 50, 20);
    return shape.replace(shape.find("<p:cNvPr id=\"2\" name=\"T\"/>"), 29,
                         "<p:cNvPr id=\"2\" name=\"T\"><a:hlinkClick r:id=\"" + id +
                             "\" action=\"ppaction://hlinksldjump\"/></p:cNvPr>");
  };
  const std::string group = "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"9\" name=\"G\"><a:hlinkClick r:id=\"rId2\" "
                            "action=\"ppaction://hlinksldjump\"/></p:cNvPr><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
                            "<p:grpSpPr/>" + clickable("rId3", 200) + "</p:grpSp>";
  auto parts = deck({slide_xml(clickable("rId3", 100) + group), slide_xml(text_shape("Two")), slide_xml(text_shape("Three"))});
  const std::string slide_type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";
  parts["ppt/slides/_rels/slide1.xml.rels"] =
      rels("<Relationship Id=\"rId2\" Type=\"" + slide_type + "\" Target=\"slide2.xml\"/>"
           "<Relationship Id=\"rId3\" Type=\"" + slide_type + "\" Target=\"slide3.xml\"/>");
  auto all = parse_parts(parts);
  ASSERT_TRUE(all.ok());
  const auto& links = page_at(all.value(), 0).links;
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0], (model::LinkArea{100, 10, 50, 20, model::link_target::Internal{2}}));
  // The group's link covers its child: the area at x 200 leads to slide 2, the group's target, and
  // not to the child's own slide 3.
  EXPECT_EQ(links[1], (model::LinkArea{200, 10, 50, 20, model::link_target::Internal{1}}));

  // Breaking slide 2 takes away the group's target and moves slide 3 from page 2 to page 1.
  parts["ppt/slides/slide2.xml"] = "<p:sld><p:cSld><p:spTree></p:sld>";
  auto lost = parse_parts(parts);
  ASSERT_TRUE(lost.ok());
  // The group's area goes with its target, and the child's own link does not take its place even
  // though slide 3 still exists.
  EXPECT_EQ(page_at(lost.value(), 0).links, (std::vector<model::LinkArea>{{100, 10, 50, 20, model::link_target::Internal{1}}}));
}

TEST(PptxDeck, TypefaceClassesCorePropertiesAndLanguage) {
  struct Case {
    std::optional<std::string> pitch, panose;
    std::optional<std::uint8_t> expected;
  } cases[] = {{"34", {}, 1}, {"18", {}, 0}, {"49", {}, 2}, {"0", "02020603050405020304", 0},
               {{}, "020B0604020202020204", 1}, {{}, "030B0604020202020204", std::nullopt}, {"-1", {}, std::nullopt}};
  // The family is the high half of the pitch value: 34 is 0x22, whose 2 means sans serif and gives
  // 1, while 18 is 0x12, serif, and 49 is 0x31, monospaced. A pitch of 0 says nothing, so the
  // panose digits decide; a script face or a negative pitch gives no class.
  for (const auto& c : cases) EXPECT_EQ(typeface_class(c.pitch, c.panose), c.expected) << c.pitch.value_or("-");

  auto parts = deck({slide_xml(text_shape("x", 72, 72, 400, 60, "",
                                          "sz=\"2400\"><a:latin typeface=\"Calibri\" pitchFamily=\"34\"/></a:rPr><a:rPr") +
                               text_shape("unsized", 72, 200, 400, 60, "", "b=\"0\""))});
  // The namespaces are stand-alone letters, so the properties are found by their element names and
  // not by a full namespace address.
  parts["docProps/core.xml"] =
      "<cp:coreProperties xmlns:cp=\"c\" xmlns:dc=\"d\"><dc:title>Deck</dc:title><dc:creator>Ann</dc:creator>"
      "</cp:coreProperties>";
  // `presentation` refers to the entry in `parts`, so the insertion changes the deck that is
  // parsed below.
  auto& presentation = parts["ppt/presentation.xml"];
  presentation.insert(presentation.find("</p:presentation>"),
                      "<p:defaultTextStyle><a:defPPr><a:defRPr lang=\"de-DE\" sz=\"900\"/></a:defPPr>"
                      "<a:lvl1pPr><a:defRPr sz=\"1400\" lang=\"en-US\"/></a:lvl1pPr></p:defaultTextStyle>");
  const auto parsed = parse_parts(parts);
  ASSERT_TRUE(parsed.ok());
  const model::Document& document = parsed.value().document;
  // The face name is the key in lower case, and 1 is the class that pitch 34 gives.
  EXPECT_EQ(document.style_map.at("calibri"), 1u);
  EXPECT_EQ(document.title, "Deck");
  EXPECT_EQ(document.author, "Ann");
  // The language comes from defPPr although lvl1pPr names another, while the default size is taken
  // the other way round, so the two must not be read from one element.
  EXPECT_EQ(document.language, (model::DocumentLanguage{"de", "DE"}));
  // The size of lvl1pPr, not of defPPr, is the default for runs without one.
  const auto& unsized = std::get<model::TextBoxShape>(page_at(parsed.value(), 0).elements.at(1).kind);
  EXPECT_EQ(std::get<model::Paragraph>(unsized.blocks.at(0).kind).runs.at(0).style.size, 14.0);

  // A run without a face of its own takes the theme's minor font, and without one Calibri.
  auto plain = deck({slide_xml(text_shape("$5"))});
  // Returns the name by value, since the calls below pass in a document that ends with the
  // statement.
  const auto run_family = [](const pipeline::ParsedDocument& doc) {
    const auto& box = std::get<model::TextBoxShape>(page_at(doc, 0).elements.at(0).kind);
    return std::get<model::Paragraph>(box.blocks.at(0).kind).runs.at(0).style.font_family;
  };
  plain["ppt/theme/theme1.xml"] = theme_xml("<a:dk1><a:srgbClr val=\"000000\"/></a:dk1>",
                                            "<a:fontScheme><a:minorFont><a:latin typeface=\"Aptos\"/></a:minorFont></a:fontScheme>");
  EXPECT_EQ(run_family(parse_parts(plain).value()), "Aptos");
  // This theme has no font scheme at all, which leaves only the built-in fallback.
  plain["ppt/theme/theme1.xml"] = theme_xml("");
  EXPECT_EQ(run_family(parse_parts(plain).value()), "Calibri");
  // A heading-font reference names the theme's major font.
  const auto heading = parse_parts(deck({slide_xml(text_shape(
      "Title", 72, 72, 400, 60, "", "sz=\"2400\"><a:latin typeface=\"+mj-lt\"/></a:rPr><a:rPr"))}));
  EXPECT_EQ(run_family(heading.value()), "Calibri Light");

  auto no_rels = deck({slide_xml(text_shape("x"))});
  no_rels.erase("ppt/_rels/presentation.xml.rels");
  const auto failed = parse_parts(no_rels);
  ASSERT_FALSE(failed.ok());
  // Only the start of the message is compared, because the reason that follows the last colon is
  // not part of what this test fixes.
  EXPECT_EQ(failed.error().display().rfind("parse error: Missing ppt/_rels/presentation.xml.rels in PPTX: ", 0), 0u);
}

}  // namespace
}  // namespace pptx_deck_test
}  // namespace kestrevane::parser::pptx
