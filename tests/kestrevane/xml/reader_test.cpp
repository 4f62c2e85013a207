/*
 * Exercises the pull reader from several sides: the event sequence for a given input and options,
 * the errors it ends in, the byte offsets of events, nesting depth and text decoding. Sequences
 * and errors are tables, with each event list rendered as short strings. The offset tests rely on
 * events covering the input without gaps, which is what lets callers cut out subtrees and child
 * ranges as plain slices. The reader is driven by repeated next() calls until Eof or an error.
 */
#include "kestrevane/xml/reader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "event_dump.h"
#include "kestrevane/xml/subtree.h"

namespace kestrevane::xml {
namespace {

using testing::dump;
using Events = std::vector<std::string>;

// Takes a pointer to a bool member and returns default options with just that flag switched on, so
// a table row can name the option it depends on.
Options with(bool Options::*flag) {
  Options options;
  options.*flag = true;
  return options;
}

struct SequenceCase {
  const char* label;
  std::string input;
  Options options;
  Events expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label in place of the
// bytes of the struct.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.label; }

class ReaderSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(ReaderSequence, YieldsTheEvents) {
  EXPECT_EQ(dump(GetParam().input, GetParam().options), GetParam().expected);
}

// Options{false} sets the first field by position, which switches off the matching of end tag
// names; reordering the fields would change these rows without a compile error. Splitting applies
// once: "&amp;lt;" becomes the reference amp followed by the plain text "lt;". Trimming combined
// with splitting strips only the outer edges of the run, so " x &amp; y " keeps the spaces next to
// the reference. Elements still open at the end give Eof, not an error.
INSTANTIATE_TEST_SUITE_P(
    Xml, ReaderSequence,
    ::testing::Values(
        SequenceCase{"self_closing_is_empty", "<a/><b></b>", {},
                     {"Empty:a", "Start:b", "End:b", "Eof"}},
        SequenceCase{"empty_with_attributes", "<w:p w:a=\"1\" />", {}, {"Empty:w:p", "Eof"}},
        SequenceCase{"slash_inside_a_value_is_not_empty", "<a x=\"/\">t</a>", {},
                     {"Start:a", "Text:t", "End:a", "Eof"}},
        SequenceCase{"gt_inside_a_value", "<a x='1>2'/>", {}, {"Empty:a", "Eof"}},
        SequenceCase{"expanded_empty", "<a/>", with(&Options::expand_empty),
                     {"Start:a", "End:a", "Eof"}},
        SequenceCase{"markup_kinds",
                     "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"x>\"><!-- ] > -->]>"
                     "<?pi  data ?><r><!--c--><![CDATA[<&>]]></r>",
                     {},
                     {"Decl: version=\"1.0\"", "DocType: r [<!ENTITY e \"x>\"><!-- ] > -->]",
                      "PI:pi|data ", "Start:r", "Comment:c", "CData:<&>", "End:r", "Eof"}},
        SequenceCase{"xml_prefixed_target_is_a_pi", "<?xml-stylesheet href='a'?>", {},
                     {"PI:xml-stylesheet|href='a'", "Eof"}},
        SequenceCase{"doctype_entity_never_expands", "<!DOCTYPE r [<!ENTITY e \"boom\">]><r>&e;</r>",
                     with(&Options::split_references),
                     {"DocType: r [<!ENTITY e \"boom\">]", "Start:r", "GeneralRef:e", "End:r",
                      "Eof"}},
        SequenceCase{"references_split_from_text", "<t>a &amp;lt; b&#65;</t>",
                     with(&Options::split_references),
                     {"Start:t", "Text:a ", "GeneralRef:amp", "Text:lt; b", "GeneralRef:#65",
                      "End:t", "Eof"}},
        SequenceCase{"references_kept_in_text", "<t>a &amp; b</t>", {},
                     {"Start:t", "Text:a &amp; b", "End:t", "Eof"}},
        SequenceCase{"whitespace_text_kept", "<a>\n  <b/>\n</a>", {},
                     {"Start:a", "Text:\n  ", "Empty:b", "Text:\n", "End:a", "Eof"}},
        SequenceCase{"trimmed", "<a>\n  <b> x &amp; y </b>\n</a>", with(&Options::trim_text),
                     {"Start:a", "Start:b", "Text:x &amp; y", "End:b", "End:a", "Eof"}},
        SequenceCase{"trimmed_and_split_keeps_inner_spaces", "<b> x &amp; y </b>",
                     Options{true, true, true, false, false},
                     {"Start:b", "Text:x ", "GeneralRef:amp", "Text: y", "End:b", "Eof"}},
        SequenceCase{"open_elements_at_end_are_eof", "<a><b>text", {},
                     {"Start:a", "Start:b", "Text:text", "Eof"}},
        SequenceCase{"end_tag_with_space", "<a></a >", {}, {"Start:a", "End:a", "Eof"}},
        SequenceCase{"bom_skipped", "\xEF\xBB\xBF<a/>", {}, {"Empty:a", "Eof"}},
        SequenceCase{"mismatch_tolerated_without_check", "<a><b></a></b>", Options{false},
                     {"Start:a", "Start:b", "End:a", "End:b", "Eof"}}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

struct ErrorCase {
  const char* label;
  std::string input;
  Options options;
  std::string message;  // a part of the error text
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.label; }

class ReaderError : public ::testing::TestWithParam<ErrorCase> {};

// Errors are sticky: once next() has failed, a further call returns the same message instead of
// resuming in the middle of broken markup.
TEST_P(ReaderError, EndsInAnErrorValueThatStays) {
  Reader reader(GetParam().input, GetParam().options);
  std::string first_error;
  // The bound of 100 keeps a reader that never fails from hanging the test. In that case
  // first_error stays empty and the search for the message below fails.
  for (int i = 0; i < 100 && first_error.empty(); ++i) {
    auto event = reader.next();
    if (!event) first_error = event.error();
    ASSERT_TRUE(!event || event->kind != EventKind::Eof) << "reached Eof without an error";
  }
  EXPECT_NE(first_error.find(GetParam().message), std::string::npos) << first_error;
  auto again = reader.next();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), first_error);
}

// Byte positions are zero-based and point at the '<' of the tag at fault. In "<r><a x=\"1\"" the
// first tag fills bytes 0 to 2, so <a> is at 3; in "<a><b></a>" the wrong end tag is at 6. The two
// reference errors are checked with splitting on, where the reader has to find the end of each
// reference itself.
INSTANTIATE_TEST_SUITE_P(
    Xml, ReaderError,
    ::testing::Values(
        ErrorCase{"cut_in_start_tag", "<r><a x=\"1\"", {}, "end of input inside tag <a> at byte 3"},
        ErrorCase{"cut_in_value", "<a x=\"1>", {}, "end of input inside tag <a>"},
        ErrorCase{"cut_after_lt", "<r><", {}, "end of input after '<'"},
        ErrorCase{"cut_in_end_tag", "<r></r", {}, "end of input inside an end tag"},
        ErrorCase{"cut_in_comment", "<r><!-- x", {}, "inside a comment"},
        ErrorCase{"cut_in_cdata", "<r><![CDATA[x]]", {}, "inside a CDATA section"},
        ErrorCase{"cut_in_markup_opener", "<r><!-", {}, "inside markup"},
        ErrorCase{"cut_in_pi", "<?xml version='1.0'", {}, "processing instruction"},
        ErrorCase{"cut_in_doctype", "<!DOCTYPE r [ <!ELEMENT r ANY>", {}, "inside a DOCTYPE"},
        ErrorCase{"lt_inside_tag", "<a <b>", {}, "'<' inside tag <a>"},
        ErrorCase{"missing_name", "< a>", {}, "missing element name"},
        ErrorCase{"mismatched_end", "<a><b></a>", {},
                  "end tag </a> does not match start tag <b> at byte 6"},
        ErrorCase{"end_without_start", "</a>", {}, "without a start tag"},
        ErrorCase{"unterminated_reference", "<t>AT&T</t>", with(&Options::split_references),
                  "unterminated reference"},
        ErrorCase{"empty_reference", "<t>&;</t>", with(&Options::split_references),
                  "empty reference"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// Cuts the document at every byte, including 0 and the full length. Either an error or Eof is
// acceptable; what must not happen is an endless loop or an event that reaches past the cut.
TEST(XmlReaderError, EveryCutOfADocumentEndsCleanly) {
  const std::string doc =
      "<?xml version=\"1.0\"?><!DOCTYPE d><d xmlns:w=\"u\"><w:p w:a=\"&amp;\">x&#65;y"
      "<![CDATA[c]]><!--m--><?p q?><e/></w:p></d>";
  for (std::size_t cut = 0; cut <= doc.size(); ++cut) {
    Options options;
    options.split_references = true;
    options.resolve_namespaces = true;
    // Slicing a string_view refers to doc itself, which outlives the reader, whereas doc.substr
    // would create a temporary copy.
    Reader reader(std::string_view(doc).substr(0, cut), options);
    int guard = 0;
    while (guard++ < 100) {
      auto event = reader.next();
      if (!event || event->kind == EventKind::Eof) break;
      ASSERT_LE(event->end, cut);
    }
    // Exhausting the loop leaves guard at 101, because the failing test still increments it; a
    // normal break leaves it at the number of events read.
    EXPECT_LT(guard, 100) << "cut " << cut;
  }
}

constexpr std::string_view kDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:body><w:p><w:r><w:t xml:space='preserve'> a &lt; b </w:t></w:r></w:p>"
    "<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:sectPr/></w:body></w:document>";

// Each event must begin where the one before it ended, and its raw text must equal that slice.
// Splitting references cuts the text into more events but must not open a gap, so both settings
// are run.
TEST(XmlReaderOffsets, EventsTileTheInputExactly) {
  for (const bool split : {false, true}) {
    Options options;
    options.split_references = split;
    Reader reader(kDocument, options);
    std::size_t expected_begin = 0;
    while (true) {
      auto event = reader.next();
      ASSERT_TRUE(event.ok()) << event.error();
      EXPECT_EQ(event->begin, expected_begin);
      EXPECT_EQ(event->raw, kDocument.substr(event->begin, event->end - event->begin));
      // Updated before the Eof check, so the comparison after the loop uses the end of the Eof
      // event.
      expected_begin = event->end;
      if (event->kind == EventKind::Eof) break;
    }
    EXPECT_EQ(expected_begin, kDocument.size());
  }
}

TEST(XmlReaderOffsets, SubtreeSlicesExactly) {
  Reader reader(kDocument);
  while (true) {
    auto event = reader.next();
    ASSERT_TRUE(event.ok());
    // Stops the test if the table is never found; the loop has no other exit at the end of input.
    ASSERT_NE(event->kind, EventKind::Eof);
    if (event->name == "w:tbl") {
      // Consumes everything up to and including the matching end tag, so the next event is the
      // sibling w:sectPr. The outer slice includes the element's own tags, the inner one leaves
      // them out.
      auto tree = skip_subtree(reader, *event);
      ASSERT_TRUE(tree.ok()) << tree.error();
      EXPECT_TRUE(tree->closed);
      EXPECT_EQ(tree->outer(kDocument), "<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>");
      EXPECT_EQ(tree->inner(kDocument), "<w:tr><w:tc><w:p/></w:tc></w:tr>");
      auto after = reader.next();
      ASSERT_TRUE(after.ok());
      EXPECT_EQ(after->name, "w:sectPr");
      return;
    }
  }
}

// For an empty element the subtree is the tag itself and nothing more is read, so <open> comes
// next. An element that never closes is still a success, but closed is false and both slices run
// to the end of the input.
TEST(XmlReaderOffsets, SubtreeOfAnEmptyAndOfAnUnclosedElement) {
  constexpr std::string_view input = "<r><e a='1'/><open><x>";
  Reader reader(input);
  ASSERT_TRUE(reader.next().ok());
  auto empty = reader.next();
  ASSERT_TRUE(empty.ok());
  auto tree = skip_subtree(reader, *empty);
  ASSERT_TRUE(tree.ok());
  EXPECT_EQ(tree->outer(input), "<e a='1'/>");
  EXPECT_EQ(tree->inner(input), "");

  auto open = reader.next();
  ASSERT_TRUE(open.ok());
  auto unclosed = skip_subtree(reader, *open);
  ASSERT_TRUE(unclosed.ok());
  EXPECT_FALSE(unclosed->closed);
  EXPECT_EQ(unclosed->outer(input), "<open><x>");
  EXPECT_EQ(unclosed->inner(input), "<x>");
}

// position() between two calls is the boundary between two events. Here children becomes 41, just
// after </p:grpSpPr>, and before ends at 62, the start of </p:grpSp>; the 21 bytes between them
// are the two shapes.
TEST(XmlReaderOffsets, PositionMarksWhereAGroupsChildrenStart) {
  constexpr std::string_view input =
      "<p:grpSp><p:grpSpPr><a:xfrm/></p:grpSpPr><p:sp>1</p:sp><p:sp/></p:grpSp>";
  Reader reader(input, Options{false});
  std::size_t children = 0;
  std::size_t before = 0;
  while (true) {
    // Must be taken ahead of next(), since afterwards the position already lies behind the event
    // just read.
    before = reader.position();
    auto event = reader.next();
    ASSERT_TRUE(event.ok());
    if (event->kind == EventKind::End && event->name == "p:grpSpPr") children = reader.position();
    if (event->kind == EventKind::End && event->name == "p:grpSp") break;
  }
  EXPECT_EQ(input.substr(children, before - children), "<p:sp>1</p:sp><p:sp/>");
}

// Depth is sampled after each event: a start tag already counts itself, an end tag no longer does,
// and an empty element leaves the depth unchanged. That gives 1 for <a>, 1 for <b/>, 2 and 1
// around c, and 0 after </a>.
TEST(XmlReaderDepth, FollowsOpenElements) {
  Reader reader("<a><b/><c></c></a>");
  std::vector<std::size_t> depths;
  for (auto event = reader.next(); event.ok() && event->kind != EventKind::Eof;
       event = reader.next()) {
    depths.push_back(reader.depth());
  }
  EXPECT_EQ(depths, (std::vector<std::size_t>{1, 1, 2, 1, 0}));
}

TEST(XmlReaderText, DecodesOnceAndBorrowsWhenPlain) {
  Reader reader("<t>&amp;lt;</t><u>plain</u>", Options{false});
  ASSERT_TRUE(reader.next().ok());
  auto text = reader.next();
  ASSERT_TRUE(text.ok());
  ASSERT_TRUE(text->text().has_value());
  // One pass turns "&amp;lt;" into "&lt;"; a second pass would wrongly give "<".
  EXPECT_EQ(text->text()->view(), "&lt;");
  // Steps over </t> and <u> to reach the second text.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(reader.next().ok());
  auto plain = reader.next();
  ASSERT_TRUE(plain.ok());
  ASSERT_TRUE(plain->text().has_value());
  EXPECT_TRUE(plain->text()->borrowed());
  EXPECT_EQ(plain->text()->view(), "plain");
}

// The entity nbsp is not predefined in XML, so it resolves to nothing, yet it still arrives as an
// event and reading continues.
TEST(XmlReaderText, GeneralRefResolvesOnlyPredefinedAndNumeric) {
  Reader reader("<t>&lt;&#x263A;&nbsp;</t>", with(&Options::split_references));
  ASSERT_TRUE(reader.next().ok());
  std::vector<std::optional<std::string>> resolved;
  for (int i = 0; i < 3; ++i) {
    auto event = reader.next();
    ASSERT_TRUE(event.ok());
    ASSERT_EQ(event->kind, EventKind::GeneralRef);
    resolved.push_back(event->resolve());
  }
  EXPECT_EQ(resolved, (std::vector<std::optional<std::string>>{"<", "\xE2\x98\xBA", std::nullopt}));
}

}  // namespace
}  // namespace kestrevane::xml
