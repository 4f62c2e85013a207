// PDFs of consecutive page ranges joined into one: pages in order, the first part's
// document information kept, page labels running on across the parts.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>

#include <set>
#include <string>
#include <vector>

#include "image/encode.h"
#include "kestrevane/render/pdf_join.h"
#include "tests/kestrevane/pictures/picture_fixtures.h"
#include "tests/kestrevane/render/test_support.h"

namespace kestrevane::render {
namespace {

namespace rt = testing;

// A part of `pages` pages printing "<name><n>", numbered as `numbering` says (none: unnumbered).
std::vector<std::uint8_t> part(const std::string& name, int pages, const std::string& numbering) {
  // The part's name goes into the title as well as the page text, so a joined file shows which
  // part its document information came from.
  std::string markup = "#set document(title: \"Ledger " + name + "\")\n#set page(width: 120pt, height: 80pt";
  if (!numbering.empty()) markup += ", numbering: \"" + numbering + "\"";
  markup += ")\n";
  for (int k = 1; k <= pages; ++k) {
    // The break comes before each page but the first, so the part has exactly `pages` pages and no
    // blank one in front.
    if (k > 1) markup += "#pagebreak()\n";
    markup += name + std::to_string(k) + "\n";
  }
  auto document = rt::compile_markup(markup);
  // ASSERT_TRUE needs a function returning void, so a failure is recorded here and an empty vector
  // returned.
  EXPECT_TRUE(document) << document.error();
  if (!document) return {};
  auto pdf = export_pdf(*document, {});
  EXPECT_TRUE(pdf) << pdf.error();
  return pdf ? *pdf : std::vector<std::uint8_t>{};
}

// One page drawing the named pictures.
std::vector<std::uint8_t> picture_part(const std::vector<std::string>& names) {
  // Setting 8 * 8 * 4 bytes to 0x80 makes the alpha half transparent too. That is what gives the
  // logo a soft mask in the PDF, while the striped photo has none.
  qv::image::Picture logo = kestrevane::testing::striped(8, 8);
  logo.layout = qv::image::Layout::Rgba;
  logo.pixels.assign(8 * 8 * 4, 0x80);
  const rt::Files files = {{"logo.png", qv::image::encode_png(logo).value()},
                           {"photo.png", qv::image::encode_png(kestrevane::testing::striped(6, 4)).value()}};
  std::string markup = "#set page(width: 120pt, height: 80pt)\n";
  for (const std::string& name : names) markup += "#image(\"" + name + "\", width: 20pt)\n";
  auto document = rt::compile_markup(markup, files);
  EXPECT_TRUE(document) << document.error();
  if (!document) return {};
  auto pdf = export_pdf(*document, {});
  EXPECT_TRUE(pdf) << pdf.error();
  return pdf ? *pdf : std::vector<std::uint8_t>{};
}

// Separates uses from storage: a picture drawn on three pages counts three times in `drawn`, but
// its stream appears once in `stored` if the pages share the object.
struct Pictures {
  std::size_t drawn = 0;            // picture uses on the pages
  std::set<QPDFObjGen> stored;      // picture and mask streams behind them
};

Pictures pictures_of(std::vector<std::uint8_t> pdf) {
  QPDF file;
  // QPDF reads from this buffer without copying it, so the bytes must outlive `file`. The by-value
  // parameter does.
  file.processMemoryFile("joined", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  Pictures out;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(file).getAllPages()) {
    for (auto& [name, image] : page.getImages()) {
      ++out.drawn;
      out.stored.insert(image.getObjGen());
      QPDFObjectHandle mask = image.getDict().getKey("/SMask");
      // Without a mask the key yields a null object, which is not a stream.
      if (mask.isStream()) out.stored.insert(mask.getObjGen());
    }
  }
  return out;
}

// Each page's label as "<style>:<start>", "-" for a page without a numbering style.
std::vector<std::string> labels_of(std::vector<std::uint8_t> pdf) {
  QPDF file;
  file.processMemoryFile("joined", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  QPDFPageLabelDocumentHelper labels(file);
  std::vector<std::string> out;
  for (long long page = 0; page < static_cast<long long>(file.getAllPages().size()); ++page) {
    // The label is worked out for the page asked for, even if the labelling range began earlier.
    // The second page of a roman range therefore reports "/r:2".
    QPDFObjectHandle label = labels.getLabelForPage(page);
    if (!label.isDictionary() || !label.getKey("/S").isName()) {
      out.push_back("-");
      continue;
    }
    QPDFObjectHandle start = label.getKey("/St");
    // A missing start value means 1 in a PDF page label.
    out.push_back(label.getKey("/S").getName() + ":" + std::to_string(start.isInteger() ? start.getIntValue() : 1));
  }
  return out;
}

// Parts of 2, 3 and 1 pages give six pages. The second and third parts keep their own numbering
// from 1, and do not continue the count of the part before.
TEST(PdfJoin, PagesFollowInOrderWithTheirLabelsAndTheFirstPartsTitle) {
  if (!rt::tool_available("pdftotext") || !rt::tool_available("pdfinfo")) GTEST_SKIP() << "poppler tools missing";
  const std::vector<std::vector<std::uint8_t>> parts = {part("a", 2, "i"), part("b", 3, "1"), part("c", 1, "1")};
  auto joined = join_pdf_parts(parts);
  ASSERT_TRUE(joined) << joined.error();
  auto words = rt::pdf_words(*joined);
  ASSERT_TRUE(words);
  std::vector<std::string> printed;
  for (const rt::Word& word : *words) printed.push_back(std::to_string(word.page) + ":" + word.text);
  // Word pages count from zero, so b1, the first page of the second part, is on page 2.
  EXPECT_EQ(printed, (std::vector<std::string>{"0:a1", "1:a2", "2:b1", "3:b2", "4:b3", "5:c1"}));
  EXPECT_EQ(labels_of(*joined), (std::vector<std::string>{"/r:1", "/r:2", "/D:1", "/D:2", "/D:3", "/D:1"}));
  const std::string info = rt::pdf_info(*joined).value_or("");
  EXPECT_NE(info.find("Ledger a"), std::string::npos) << info;
  // The run of spaces is pdfinfo's own column padding and has to match exactly.
  EXPECT_NE(info.find("Pages:           6"), std::string::npos) << info;
}

TEST(PdfJoin, APictureThatSeveralPartsHoldIsStoredOnce) {
  const std::vector<std::vector<std::uint8_t>> parts = {picture_part({"logo.png"}), picture_part({"logo.png", "photo.png"}),
                                                        picture_part({"logo.png"})};
  // Establishes the count for one part first: logo, logo mask and photo make three streams for two
  // uses.
  const Pictures apart = pictures_of(parts[1]);
  ASSERT_EQ(apart.drawn, 2u);
  ASSERT_EQ(apart.stored.size(), 3u) << "the logo has a soft mask";
  auto joined = join_pdf_parts(parts);
  ASSERT_TRUE(joined) << joined.error();
  const Pictures together = pictures_of(*joined);
  // The uses add up to 1 + 2 + 1 = 4. Stored separately, the parts would hold 2 + 3 + 2 = 7
  // streams; sharing brings that down to the three distinct ones.
  EXPECT_EQ(together.drawn, 4u);
  EXPECT_EQ(together.stored.size(), 3u);
  EXPECT_LT(joined->size(), parts[0].size() + parts[1].size() + parts[2].size());
}

// Joining must not invent labels: without numbering in the parts, all three pages still report no
// style.
TEST(PdfJoin, UnlabelledPartsGainNoLabels) {
  const std::vector<std::vector<std::uint8_t>> parts = {part("a", 1, ""), part("b", 2, "")};
  auto joined = join_pdf_parts(parts);
  ASSERT_TRUE(joined) << joined.error();
  EXPECT_EQ(labels_of(*joined), (std::vector<std::string>{"-", "-", "-"}));
}

// A single part has to come back byte for byte, not merely as an equivalent PDF. An unreadable
// part fails the whole join, and so does an empty list.
TEST(PdfJoin, OnePartIsKeptAsItIsAndBrokenPartsFail) {
  const std::vector<std::vector<std::uint8_t>> one = {part("a", 1, "1")};
  auto same = join_pdf_parts(one);
  ASSERT_TRUE(same) << same.error();
  EXPECT_EQ(*same, one.front());
  const std::vector<std::vector<std::uint8_t>> broken = {part("a", 1, "1"), rt::bytes_of("not a PDF at all")};
  auto failed = join_pdf_parts(broken);
  ASSERT_FALSE(failed);
  // rfind with position 0 can only match at the start, so this tests for a prefix.
  EXPECT_EQ(failed.error().rfind("PDF export failed", 0), 0u) << failed.error();
  EXPECT_FALSE(join_pdf_parts({}));
}

}  // namespace
}  // namespace kestrevane::render
