/*
 * Tests how content that a Word body pulls in through altChunk elements is turned into ordinary
 * paragraphs, and what is reported when that fails. The helpers patch a fixture package in memory,
 * adding relationships and content types to the parts it already has. Some tests load or parse the
 * zipped package and compare warnings and rewritten XML; others call single steps directly:
 * namespace matching, path resolving, content type lookup and the spacing pass. The last one runs
 * the built qv and reads the text of the PDF.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../render/test_support.h"
#include "docx_fixture.h"
#include "kestrevane/parser/docx/package/altchunk.h"
#include "kestrevane/parser/docx/docx_parser.h"
#include "kestrevane/parser/xml_attributes.h"

namespace kestrevane::parser::docx {
namespace altchunk_test {
namespace {

constexpr const char* kChunkType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/aFChunk";

// A package whose body holds `body` and whose document relationships add `rels`.
testing::Parts chunk_package(const std::string& body, const std::string& rels, const std::string& overrides = "") {
  testing::Parts parts = testing::word_package(body);
  std::string& existing = parts["word/_rels/document.xml.rels"];
  // The new relationships go in just before the closing tag, so the fixture's own entries stay.
  // The fixture must contain that tag, since inserting at npos throws.
  existing.insert(existing.rfind("</Relationships>"), rels);
  std::string& types = parts["[Content_Types].xml"];
  types.insert(types.rfind("</Types>"), overrides);
  return parts;
}

// The last argument takes further attributes, such as TargetMode for an external target.
std::string relationship(const std::string& id, const std::string& target, const std::string& type = kChunkType,
                         const std::string& extra = "") {
  return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\" " + extra + "/>";
}

std::vector<std::string> displays(const std::vector<ConversionWarning>& warnings) {
  std::vector<std::string> out;
  for (const ConversionWarning& warning : warnings) out.push_back(warning.display());
  return out;
}

std::string document_part(std::span<const std::uint8_t> package) {
  auto archive = qv::zip::Archive::open(package);
  EXPECT_TRUE(archive);
  auto text = archive->read_string("word/document.xml", 1 << 20);
  EXPECT_TRUE(text);
  return text ? *text : "";
}

TEST(AltChunk, FailuresBecomeWarningsAndTheElementGoes) {
  // Five references fail in four ways: no such relationship, an external target, an unsupported
  // content type and a wrong relationship type. The third element has a plain id attribute without
  // the r prefix, so it counts as missing although rIdText exists.
  const std::string body = testing::para("before") + "<w:altChunk r:id=\"rIdMissing\"/>" +
                           "<w:altChunk r:id=\"rIdOut\"><w:altChunkPr/></w:altChunk><w:altChunk id=\"rIdText\"/>" +
                           "<w:altChunk r:id=\"rIdText\"/><w:altChunk r:id=\"rIdWrong\"/>" + testing::para("after");
  const testing::Parts parts = chunk_package(
      body,
      relationship("rIdOut", "https://example.com/a.htm", kChunkType, "TargetMode=\"External\"") +
          relationship("rIdText", "notes.txt") + relationship("rIdWrong", "a.htm", "http://x/aFChunk/"),
      "<Default Extension=\"txt\" ContentType=\"text/plain\"/>");
  // With notes.txt in the package, the failure of rIdText comes from its content type and not from
  // an absent part.
  testing::Parts with_part = parts;
  with_part["word/notes.txt"] = "plain";
  const auto bytes = testing::zip_parts(with_part);
  auto loaded = load_docx_package(bytes);
  ASSERT_TRUE(loaded) << loaded.error().display();
  // The warnings come in the order of the elements in the body, one for each failed chunk.
  EXPECT_EQ(displays(loaded->warnings),
            (std::vector<std::string>{"[DOCX] skipped: altChunk relationship is missing",
                                      "[DOCX] skipped: external altChunk imports are not fetched",
                                      "[DOCX] skipped: altChunk relationship is missing",
                                      "[DOCX] skipped: unsupported altChunk content type: text/plain",
                                      "[DOCX] skipped: altChunk relationship has the wrong type"}));
  // The pointers differ because the loader hands back a newly written package instead of a view of
  // the input.
  EXPECT_NE(loaded->bytes.data(), bytes.data());
  const std::string rewritten = document_part(loaded->bytes);
  EXPECT_EQ(rewritten.find("altChunk"), std::string::npos) << rewritten;
  // Every later step reads the rewritten package, not the input.
  ASSERT_TRUE(loaded->package);
  EXPECT_EQ(loaded->package->part_text("word/document.xml"), rewritten);
  EXPECT_NE(rewritten.find("before"), std::string::npos);
  EXPECT_NE(rewritten.find("after"), std::string::npos);

  // The other entries are copied as stored, in their order.
  auto in = qv::zip::Archive::open(std::span<const std::uint8_t>(bytes));
  auto out = qv::zip::Archive::open(loaded->bytes);
  ASSERT_TRUE(in && out);
  ASSERT_EQ(in->size(), out->size());
  // Entries are compared index by index, so a changed order fails as well as a changed name. The
  // compressed bytes are compared, not the unpacked text, which would miss an entry that had been
  // packed again. The main part is left out because its content was rewritten.
  for (std::size_t i = 0; i < in->size(); ++i) {
    EXPECT_EQ(in->entry(i).name, out->entry(i).name);
    if (in->entry(i).name == "word/document.xml") continue;
    const auto a = in->compressed_data(i);
    const auto b = out->compressed_data(i);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(std::equal(a->begin(), a->end(), b->begin(), b->end())) << in->entry(i).name;
  }
}

TEST(AltChunk, HtmlAndMhtmlChunksBecomeParagraphs) {
  const std::string body = testing::para("Intro") + "<w:altChunk r:id=\"rIdHtml\"/>" +
                           "<w:altChunk r:id=\"rIdMht\"/>" + testing::para("Outro");
  // One part is typed by an Override for its own name, the other by a Default for its extension,
  // and the second target is absolute. Both routes must lead to the part.
  testing::Parts parts = chunk_package(
      body, relationship("rIdHtml", "chunk.htm") + relationship("rIdMht", "/word/chunk.mht"),
      "<Override PartName=\"/word/chunk.htm\" ContentType=\"text/html\"/>"
      "<Default Extension=\"mht\" ContentType=\"message/rfc822\"/>");
  // Runs of white space collapse, so the double space and the line break in the first paragraph
  // each become one space. The image leaves a warning and no paragraph.
  parts["word/chunk.htm"] = "<html><body><p>First  &amp;\n chunk</p><div>Caf\xc3\xa9 <b>bold</b></div>"
                            "<img src=\"x.png\"></body></html>";
  // The HTML sits two multipart levels down, beside a plain text alternative that must not be
  // chosen. Decoding takes two steps: quoted-printable turns =E9 into the byte E9, then iso-8859-1
  // turns that byte into the letter that UTF-8 writes as C3 A9.
  parts["word/chunk.mht"] =
      "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"outer\"\r\n\r\n"
      "--outer\r\nContent-Type: multipart/alternative; boundary=\"inner\"\r\n\r\n"
      "--inner\r\nContent-Type: text/plain\r\n\r\nnot this\r\n"
      "--inner\r\nContent-Type: text/html; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
      "<p>From M=E9ssage</p>\r\n--inner--\r\n--outer--\r\n";
  auto parsed = parse_docx(testing::zip_parts(parts));
  ASSERT_TRUE(parsed) << parsed.error().display();
  std::vector<std::string> texts;
  const auto& page = std::get<model::page::Flow>(parsed->document.pages.at(0).kind).section;
  for (const model::Block& block : page.blocks) {
    std::string text;
    // Runs are joined before comparing, since the bold word is likely to be a run of its own.
    // std::get throws if a block is not a paragraph, so a chunk that became another kind of block
    // fails the test too.
    for (const model::Run& run : std::get<model::Paragraph>(block.kind).runs) text += run.text;
    texts.push_back(text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Intro", "First & chunk", "Caf\xc3\xa9 bold", "From M\xc3\xa9ssage", "Outro"}));
  EXPECT_EQ(displays(parsed->warnings),
            (std::vector<std::string>{"[DOCX] skipped: HTML images are not supported in altChunk imports; surrounding "
                                      "text is retained"}));
}

TEST(AltChunk, NamespaceForms) {
  using xml::NamespaceStatus;
  // The match works in one direction: a strict namespace satisfies an expected transitional one,
  // but not the reverse. The package relationships namespace is matched exactly, with no strict
  // twin. A name without a namespace does not match even when the expected text is empty, so the
  // status counts and not just the URI.
  const std::string_view package = kPackageRelationshipsNamespace;
  const struct {
    xml::Resolved resolved;
    std::string_view expected;
    bool matches;
  } cases[] = {
      {{NamespaceStatus::bound, kWordprocessingMlTransitional}, kWordprocessingMlTransitional, true},
      {{NamespaceStatus::bound, kWordprocessingMlStrict}, kWordprocessingMlTransitional, true},
      {{NamespaceStatus::bound, kRelationshipsNamespaceStrict}, kRelationshipsNamespace, true},
      {{NamespaceStatus::bound, kWordprocessingMlTransitional}, kWordprocessingMlStrict, false},
      {{NamespaceStatus::bound, kRelationshipsNamespaceStrict}, kWordprocessingMlTransitional, false},
      {{NamespaceStatus::bound, "http://purl.oclc.org/ooxml/package/relationships"}, package, false},
      {{NamespaceStatus::bound, package}, package, true},
      {{NamespaceStatus::undeclared, {}}, kWordprocessingMlTransitional, false},
      {{NamespaceStatus::no_namespace, {}}, "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(namespace_matches(c.resolved, c.expected), c.matches) << c.resolved.uri;
}

TEST(AltChunk, ImportPartPaths) {
  struct Case {
    const char* target;
    const char* expected;  // or the failure
  };
  // Targets are resolved from word/, or from the package root after a leading slash. One step up
  // from word/ reaches the root, so ../customXml/a.mht is fine and ../../a.htm escapes. A percent
  // sequence is kept as written, while a scheme, a backslash or a fragment makes the target
  // invalid.
  const Case cases[] = {
      {"chunk.htm", "word/chunk.htm"},          {"/word/chunk.htm", "word/chunk.htm"},
      {"../customXml/a.mht", "customXml/a.mht"}, {"../../a.htm", "import part URI escapes the package"},
      {"./a/../b.htm", "word/b.htm"},            {"", "word"},
      {"chunk%201.htm", "word/chunk%201.htm"},   {"http://x/a.htm", "invalid import part URI"},
      {"a\\b.htm", "invalid import part URI"},   {"a.htm#x", "invalid import part URI"},
  };
  for (const Case& c : cases) {
    auto path = resolve_import_part_path(c.target);
    // The error is text as well, so one column of the table can hold either outcome.
    EXPECT_EQ(path ? *path : path.error(), c.expected) << c.target;
  }
}

TEST(AltChunk, ContentTypes) {
  // The second Default differs from the first only in the case of its extension and must not
  // replace it. An Override without a content type still hides the Default: b.htm gets no type
  // instead of text/html. Extra leading slashes in a part name are ignored.
  const std::string types =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"htm\" ContentType=\"text/html\"/><Default Extension=\"HTM\" ContentType=\"wrong\"/>"
      "<Override PartName=\"/word/b.htm\"/><Override PartName=\"//word/c.htm\" ContentType=\"Text/HTML; "
      "Charset=windows-1252\"/></Types>";
  EXPECT_EQ(lookup_part_content_type(types, "word/a.htm"), "text/html");
  EXPECT_EQ(lookup_part_content_type(types, "word/b.htm"), std::nullopt);
  // The value comes back as written, with its case and its charset parameter, so a caller has to
  // take it apart.
  EXPECT_EQ(lookup_part_content_type(types, "word/c.htm"), "Text/HTML; Charset=windows-1252");
  // A name without an extension matches no Default.
  EXPECT_EQ(lookup_part_content_type(types, "word"), std::nullopt);
}

TEST(AltChunk, FirstParagraphAutospacing) {
  // Builds a paragraph with automatic spacing before it. An empty second argument leaves out the
  // w:before attribute.
  const auto spaced = [](const char* auto_value = "1", const char* before = " w:before=\"280\"") {
    return std::string("<w:p><w:pPr><w:spacing") + before + " w:beforeAutospacing=\"" + auto_value +
           "\" w:after=\"5\"/></w:pPr></w:p>";
  };
  // The pass changes just the value of w:before; the automatic switch and the spacing after stay
  // as they were.
  const std::string zeroed = "<w:spacing w:before=\"0\" w:beforeAutospacing=\"1\" w:after=\"5\"/>";
  const std::string kept = "<w:spacing w:before=\"280\" w:beforeAutospacing=\"1\" w:after=\"5\"/>";
  // Within a container the pass looks at the first block, and a paragraph there loses its spacing
  // before. In the first case 280 becomes 0 in the first paragraph and stays in the second. A cell
  // is a container of its own, so a table at the start leaves the paragraph after it alone. A
  // paragraph inside a content control is passed over, and the next direct one is changed instead.
  const struct {
    const char* name;
    std::string body;
    std::string expected;  // the body after the pass
  } cases[] = {
      {"first of two", spaced() + spaced(), "<w:p><w:pPr>" + zeroed + "</w:pPr></w:p>" + spaced()},
      {"True is not a switch", spaced("True"), spaced("True")},
      {"on", spaced("on"),
       "<w:p><w:pPr><w:spacing w:before=\"0\" w:beforeAutospacing=\"on\" w:after=\"5\"/></w:pPr></w:p>"},
      {"no before to change", spaced("1", ""), spaced("1", "")},
      {"table first: its cell is a container of its own",
       "<w:tbl><w:tr><w:tc>" + spaced() + spaced() + "</w:tc></w:tr></w:tbl>" + spaced(),
       "<w:tbl><w:tr><w:tc><w:p><w:pPr>" + zeroed + "</w:pPr></w:p>" + spaced() + "</w:tc></w:tr></w:tbl>" + spaced()},
      {"cell whose first block is a table",
       "<w:tbl><w:tr><w:tc><w:tbl><w:tr><w:tc>" + spaced() + "</w:tc></w:tr></w:tbl>" + spaced() +
           "</w:tc></w:tr></w:tbl>",
       "<w:tbl><w:tr><w:tc><w:tbl><w:tr><w:tc><w:p><w:pPr>" + zeroed + "</w:pPr></w:p></w:tc></w:tr></w:tbl>" +
           spaced() + "</w:tc></w:tr></w:tbl>"},
      {"wrapped paragraph does not count", "<w:sdt><w:sdtContent>" + spaced() + "</w:sdtContent></w:sdt>" + spaced(),
       "<w:sdt><w:sdtContent>" + spaced() + "</w:sdtContent></w:sdt><w:p><w:pPr>" + zeroed + "</w:pPr></w:p>"},
      {"start element kept",
       "<w:p><w:pPr><w:spacing w:before=\"9\" w:beforeAutospacing=\"1\"></w:spacing></w:pPr></w:p>",
       "<w:p><w:pPr><w:spacing w:before=\"0\" w:beforeAutospacing=\"1\"></w:spacing></w:pPr></w:p>"},
  };
  for (const auto& c : cases) {
    auto out = suppress_first_paragraph_autospacing(testing::document_xml(c.body));
    ASSERT_TRUE(out) << c.name;
    // Whole documents are compared, so a byte changed anywhere else also fails.
    EXPECT_EQ(out.value(), testing::document_xml(c.expected)) << c.name;
  }
  // The strict namespace is bound to another prefix here, so the pass has to go by namespace and
  // not by the letters w:.
  const std::string strict =
      "<s:document xmlns:s=\"http://purl.oclc.org/ooxml/wordprocessingml/main\"><s:body><s:p><s:pPr><s:spacing "
      "s:before=\"5\" s:beforeAutospacing=\"1\"/></s:pPr></s:p></s:body></s:document>";
  auto out = suppress_first_paragraph_autospacing(strict);
  ASSERT_TRUE(out);
  EXPECT_NE(out.value().find("s:before=\"0\""), std::string::npos) << out.value();
  // Tags that do not pair up make the pass fail instead of returning half-changed text.
  EXPECT_FALSE(suppress_first_paragraph_autospacing("<a><b></a>"));
}

TEST(AltChunk, ImportedChunksInPlace) {
  const std::string body = "<w:altChunk r:id=\"rIdHtml\"/><w:altChunk r:id=\"rIdMht\"/><w:altChunk r:id=\"rIdDeep\"/>"
                           "<w:altChunk r:id=\"rIdGone\"/>" + testing::para("Outro");
  // The relationship type of rIdHtml ends in afchunk in lower case, unlike kChunkType, and must be
  // accepted too. rIdMht leads to a part outside word/.
  testing::Parts parts = chunk_package(
      body,
      relationship("rIdHtml", "afchunk.htm",
                   "http://schemas.openxmlformats.org/officeDocument/2006/relationships/afchunk") +
          relationship("rIdMht", "../customXml/chunk.mht") + relationship("rIdDeep", "deep.mht"),
      "<Override PartName=\"/word/afchunk.htm\" ContentType=\"text/html\"/>"
      "<Default Extension=\"mht\" ContentType=\"multipart/related\"/>");
  parts["word/afchunk.htm"] = "<p>one</p><p>two</p>";
  // The style sheet comes first and must be skipped in favour of the HTML part. The boundary has
  // no quotes, the type is in capitals, and the body holds the raw byte E9, which becomes C3 A9
  // after conversion from iso-8859-1.
  parts["customXml/chunk.mht"] =
      "Content-Type: multipart/related; boundary=x\r\n\r\n--x\r\nContent-Type: text/css\r\n\r\np{}\r\n"
      "--x\r\nContent-Type: TEXT/HTML; charset=iso-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
      "<p>caf\xE9</p>\r\n--x--";
  std::string deep;
  // Each round opens a multipart inside the one before, 100000 levels deep. The import has to give
  // up with a warning instead of following the nesting down to the HTML, as one stack frame per
  // level could exhaust the stack.
  for (int i = 0; i < 100000; ++i) {
    const std::string n = std::to_string(i);
    deep += "Content-Type: multipart/mixed; boundary=b" + n + "\r\n\r\n--b" + n + "\r\n";
  }
  parts["word/deep.mht"] = deep + "Content-Type: text/html\r\n\r\n<p>hidden</p>";
  auto loaded = load_docx_package(testing::zip_parts(parts));
  ASSERT_TRUE(loaded) << loaded.error().display();
  EXPECT_EQ(displays(loaded->warnings), (std::vector<std::string>{"[DOCX] skipped: MHTML has no HTML body",
                                                                  "[DOCX] skipped: altChunk relationship is missing"}));
  const std::string document = document_part(loaded->bytes);
  // Both imported paragraphs have automatic spacing. The first block of the body gets 0 before it,
  // and the second paragraph keeps 280, so the spacing pass must have run after the import.
  const std::size_t one = document.find("<w:spacing w:before=\"0\" w:beforeAutospacing=\"1\"");
  const std::size_t two = document.find("<w:spacing w:before=\"280\" w:beforeAutospacing=\"1\"");
  ASSERT_NE(one, std::string::npos) << document;
  ASSERT_NE(two, std::string::npos) << document;
  // Positions in the text show which spacing belongs to which paragraph: the 0 stands before
  // "one", and the 280 stands between "one" and "two".
  EXPECT_LT(one, document.find(">one<"));
  EXPECT_LT(document.find(">one<"), two);
  EXPECT_LT(two, document.find(">two<"));
  EXPECT_NE(document.find(">caf\xC3\xA9<"), std::string::npos);
  // Neither the deeply nested text nor an altChunk element may remain, including those of the
  // failed imports.
  EXPECT_EQ(document.find("hidden"), std::string::npos);
  EXPECT_EQ(document.find("altChunk"), std::string::npos);
}

TEST(AltChunk, ImportedHtmlReachesThePdf) {
  namespace rt = kestrevane::render::testing;
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  // rIdNone has no relationship. That chunk is dropped, and the conversion must still succeed.
  const std::string body =
      testing::para("Report start") + "<w:altChunk r:id=\"rIdChunk\"/>" + "<w:altChunk r:id=\"rIdNone\"/>" +
      testing::para("Report end") +
      "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
      "w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\"/></w:sectPr>";
  testing::Parts parts = chunk_package(body, relationship("rIdChunk", "afchunk.htm"),
                                       "<Override PartName=\"/word/afchunk.htm\" ContentType=\"text/html\"/>");
  // The inner list is a direct child of the outer one instead of sitting in an item, and the class
  // value has no quotes. Both occur in real HTML and must not lose text.
  parts["word/afchunk.htm"] =
      "<html><head><style>td{border:1px solid} .note{color:#a00}</style></head><body>"
      "<p>Imported <b>bold</b> text</p><ul><li>Outer item</li><ul><li>Nested item</li></ul></ul>"
      "<table><caption>Cap</caption><tr><td>x1</td><td class=note>y1</td></tr></table></body></html>";
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "x.docx", testing::zip_parts(parts));
  const auto result =
      rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "x.docx").string() + "' pdf 2>&1");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const std::string text =
      rt::run_command("pdftotext -layout '" + (dir.path() / "x.pdf").string() + "' - 2>&1").out;
  // Each search starts at the previous hit, so the texts must appear in this order and not just
  // somewhere. A missing text leaves the position unchanged, and the later ones are still checked.
  std::size_t previous = 0;
  for (const char* expected : {"Report start", "Imported bold text", "Outer item", "Nested item", "Cap", "x1", "y1",
                               "Report end"}) {
    const std::size_t at = text.find(expected, previous);
    EXPECT_NE(at, std::string::npos) << expected << "\n" << text;
    if (at != std::string::npos) previous = at;
  }
}

}  // namespace
}  // namespace altchunk_test
}  // namespace kestrevane::parser::docx
