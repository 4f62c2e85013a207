// Windows of a long document compiled apart: numbered again when one lays out more pages
// than planned, and set right to left as a whole when one of them writes such text. The
// writer here stands in for the markup generator so that a test can choose what each
// window lays out.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "kestrevane/fonts/font_cache.h"
#include "kestrevane/markup/text_state.h"
#include "kestrevane/compile/split_compile.h"
#include "tests/kestrevane/render/test_support.h"

namespace kestrevane::testing {
namespace {

namespace rt = render::testing;

constexpr std::size_t kPages = 12;

model::Document pages_document() {
  model::Document document;
  document.pages.resize(kPages);
  return document;
}

std::vector<markup::PageWindow> windows_of_three() {
  std::vector<markup::PageWindow> windows;
  for (std::size_t first = 0; first < kPages; first += 3) windows.push_back({first, first + 3, first + 1, kPages});
  return windows;
}

struct WriterRule {
  std::size_t doubled_page = kPages;  // the model page that lays out two pages
  std::size_t right_to_left_page = kPages;  // the model page whose writer reports such text
  std::size_t linking_page = kPages;  // the model page that links to the second page
};

// Every page prints "<page>:<number>/<count>:<mode>".
markup::TypstPieceGenerator writer(WriterRule rule) {
  return [rule](const model::Document&, const ConvertOptions&, const markup::PageWindow& window) {
    markup::GeneratedTypst out;
    out.markup = "#set page(width: 200pt, height: 100pt, margin: 10pt)\n#set text(font: \"Liberation Sans\")\n";
    out.markup += markup::page_window_start_markup(window.first_page_number, window.total_pages);
    const std::string mode = markup::rtl_mode() ? "rtl" : "ltr";
    const std::string stamp = "#context [#counter(page).display()/#query(" + std::string(markup::kPageTotalLabel) +
                              ").first().value:" + mode + "]";
    for (std::size_t page = window.first_page; page < window.end_page; ++page) {
      if (page > window.first_page) out.markup += "#pagebreak()\n";
      out.markup += "p" + std::to_string(page) + ":" + stamp + "\n";
      if (page == rule.doubled_page) out.markup += "#pagebreak()\np" + std::to_string(page) + "b:" + stamp + "\n";
      out.wrote_right_to_left = out.wrote_right_to_left || page == rule.right_to_left_page;
      if (page == rule.linking_page) out.markup += "#link((page: 2, x: 0pt, y: 0pt))[back]\n";
    }
    return ConvertOutcome<markup::GeneratedTypst>(std::move(out));
  };
}

// The text of each printed page, in order.
std::vector<std::string> printed(const WriterRule& rule, std::size_t workers, std::size_t pages_per_export) {
  const std::vector<render::Font> faces;
  const compile::PieceSettings settings{nullptr, &faces, fonts::system_font_collection(), {}, workers, pages_per_export};
  auto pdf = compile::compile_in_pieces(pages_document(), {}, windows_of_three(), writer(rule), settings);
  EXPECT_TRUE(pdf.ok()) << (pdf.ok() ? "" : pdf.error().display());
  if (!pdf.ok()) return {};
  auto words = rt::pdf_words(pdf->pdf);
  EXPECT_TRUE(words.has_value());
  if (!words) return {};
  std::vector<std::string> pages(pdf->page_count);
  for (const rt::Word& word : *words) pages.at(word.page) += word.text;
  return pages;
}

std::vector<std::string> expected(const std::vector<std::string>& labels, const std::string& mode) {
  std::vector<std::string> pages;
  for (std::size_t k = 0; k < labels.size(); ++k) {
    pages.push_back(labels[k] + ":" + std::to_string(k + 1) + "/" + std::to_string(labels.size()) + ":" + mode);
  }
  return pages;
}

std::vector<std::string> labels(std::size_t doubled) {
  std::vector<std::string> out;
  for (std::size_t page = 0; page < kPages; ++page) {
    out.push_back("p" + std::to_string(page));
    if (page == doubled) out.push_back("p" + std::to_string(page) + "b");
  }
  return out;
}

TEST(SplitRenumber, PagesAreNumberedFromWhatEachWindowLaidOut) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  struct Case {
    const char* name;
    WriterRule rule;
    const char* mode;
  };
  const Case cases[] = {
      {"as planned", {}, "ltr"},
      {"first window grows", {.doubled_page = 1}, "ltr"},
      {"last window grows", {.doubled_page = 11}, "ltr"},
      {"right to left in one window", {.right_to_left_page = 7}, "rtl"},
      {"grows and right to left", {.doubled_page = 4, .right_to_left_page = 0}, "rtl"},
  };
  // Exported whole, and in parts of one or two windows.
  const std::size_t exports[][2] = {{1, kPages}, {3, kPages}, {1, 4}, {3, 6}};
  for (const Case& c : cases) {
    for (const auto& [workers, pages_per_export] : exports) {
      SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers) + ", parts of " +
                   std::to_string(pages_per_export) + " pages");
      EXPECT_EQ(printed(c.rule, workers, pages_per_export), expected(labels(c.rule.doubled_page), c.mode));
    }
  }
}

TEST(SplitRenumber, FailingWindowStopsTheDocument) {
  const markup::TypstPieceGenerator failing = [](const model::Document&, const ConvertOptions&,
                                                 const markup::PageWindow& window) {
    if (window.first_page == 6) return ConvertOutcome<markup::GeneratedTypst>(ConvertError::render("window six"));
    return writer({})(model::Document{}, {}, window);
  };
  const std::vector<render::Font> faces;
  const compile::PieceSettings settings{nullptr, &faces, fonts::system_font_collection(), {}, 2};
  auto pdf = compile::compile_in_pieces(pages_document(), {}, windows_of_three(), failing, settings);
  ASSERT_FALSE(pdf.ok());
  EXPECT_EQ(pdf.error().detail(), "window six");
}

// A link to another page by number lands on that page, though the two pages lie in
// windows that a long document would export apart.
TEST(SplitRenumber, LinksToPagesKeepTheirTargets) {
  const std::vector<render::Font> faces;
  const compile::PieceSettings settings{nullptr, &faces, fonts::system_font_collection(), {}, 2, 4};
  auto pdf = compile::compile_in_pieces(pages_document(), {}, windows_of_three(), writer({.linking_page = 10}),
                                        settings);
  ASSERT_TRUE(pdf.ok()) << pdf.error().display();
  QPDF file;
  file.processMemoryFile("linked", reinterpret_cast<const char*>(pdf->pdf.data()), pdf->pdf.size());
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(file).getAllPages();
  ASSERT_EQ(pages.size(), kPages);
  std::vector<QPDFAnnotationObjectHelper> links = pages[10].getAnnotations("/Link");
  ASSERT_EQ(links.size(), 1u);
  QPDFObjectHandle dest = links[0].getObjectHandle().getKey("/Dest");
  if (!dest.isArray()) dest = links[0].getObjectHandle().getKey("/A").getKey("/D");
  ASSERT_TRUE(dest.isArray());
  EXPECT_EQ(dest.getArrayItem(0).getObjGen(), pages[1].getObjectHandle().getObjGen());
}

}  // namespace
}  // namespace kestrevane::testing
