// Windows of a long document compiled apart: numbered again when one lays out more pages
// than planned, and set right to left as a whole when one of them writes such text. The
// writer here stands in for the markup generator so that a test can choose what each
// window lays out.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kestrevane/fonts/font_cache.h"
#include "kestrevane/markup/text_state.h"
#include "kestrevane/split_compile.h"
#include "tests/kestrevane/render/test_support.h"

namespace kestrevane::testing {
namespace {

namespace rt = render::testing;

// Page indexes run from 0 to 11, so this value doubles as "no such page" in the rules below.
constexpr std::size_t kPages = 12;

// The pages stay empty because the writer takes everything it prints from the window and its rule.
model::Document pages_document() {
  model::Document document;
  document.pages.resize(kPages);
  return document;
}

// Four windows, each a half-open page range followed by its planned first number and the planned
// total; the last is {9, 12, 10, 12}. The plan assumes one printed page per model page. If page 1
// doubles, the second window has to start at 5 instead of 4.
std::vector<PageWindow> windows_of_three() {
  std::vector<PageWindow> windows;
  for (std::size_t first = 0; first < kPages; first += 3) windows.push_back({first, first + 3, first + 1, kPages});
  return windows;
}

struct WriterRule {
  std::size_t doubled_page = kPages;  // the model page that lays out two pages
  std::size_t right_to_left_page = kPages;  // the model page whose writer reports such text
};

// Every page prints "<page>:<number>/<count>:<mode>".
TypstPieceGenerator writer(WriterRule rule) {
  return [rule](const model::Document&, const ConvertOptions&, const PageWindow& window) {
    GeneratedTypst out;
    out.markup = "#set page(width: 200pt, height: 100pt, margin: 10pt)\n#set text(font: \"Liberation Sans\")\n";
    out.markup += page_window_start_markup(window.first_page_number, window.total_pages);
    // Read on each call and not when the generator is made, so a window written again in the other
    // mode carries the new mode in its text.
    const std::string mode = markup::rtl_mode() ? "rtl" : "ltr";
    // Typst works out the number and the total during layout, while the mode is already plain text
    // in the markup. A printed page thus shows both the numbering and the mode its window was
    // written with.
    const std::string stamp = "#context [#counter(page).display()/#query(" + std::string(kPageTotalLabel) +
                              ").first().value:" + mode + "]";
    for (std::size_t page = window.first_page; page < window.end_page; ++page) {
      if (page > window.first_page) out.markup += "#pagebreak()\n";
      out.markup += "p" + std::to_string(page) + ":" + stamp + "\n";
      if (page == rule.doubled_page) out.markup += "#pagebreak()\np" + std::to_string(page) + "b:" + stamp + "\n";
      // The flag stays set once a page matches, and only the window holding that page reports it.
      // The other windows can learn of it only through compile_in_pieces.
      out.wrote_right_to_left = out.wrote_right_to_left || page == rule.right_to_left_page;
    }
    return ConvertOutcome<GeneratedTypst>(std::move(out));
  };
}

// The text of each printed page, in order.
std::vector<std::string> printed(const WriterRule& rule, std::size_t workers) {
  // The settings hold a pointer to this list, so it must outlive the compile call.
  const std::vector<render::Font> faces;
  const PieceSettings settings{nullptr, &faces, fonts::system_font_collection(), {}, workers};
  auto pdf = compile_in_pieces(pages_document(), {}, windows_of_three(), writer(rule), settings);
  // ASSERT macros need a function returning void, so a failure is recorded here and an empty list
  // returned.
  EXPECT_TRUE(pdf.ok()) << (pdf.ok() ? "" : pdf.error().display());
  if (!pdf.ok()) return {};
  auto words = rt::pdf_words(pdf->pdf);
  EXPECT_TRUE(words.has_value());
  if (!words) return {};
  // Words are joined without spaces, so a label that pdftotext splits is whole again. A page index
  // past the page count makes at() throw.
  std::vector<std::string> pages(pdf->page_count);
  for (const rt::Word& word : *words) pages.at(word.page) += word.text;
  return pages;
}

// The total is the number of labels, not kPages: with page 1 doubled, the third entry is
// "p1b:3/13:ltr".
std::vector<std::string> expected(const std::vector<std::string>& labels, const std::string& mode) {
  std::vector<std::string> pages;
  for (std::size_t k = 0; k < labels.size(); ++k) {
    pages.push_back(labels[k] + ":" + std::to_string(k + 1) + "/" + std::to_string(labels.size()) + ":" + mode);
  }
  return pages;
}

// Passing kPages matches no page and gives the twelve plain labels.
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
  // The worker count must not change the output. A single right-to-left page is expected to turn
  // the mode of all pages, including those in windows that reported none.
  for (const Case& c : cases) {
    for (const std::size_t workers : {1u, 3u}) {
      SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
      EXPECT_EQ(printed(c.rule, workers), expected(labels(c.rule.doubled_page), c.mode));
    }
  }
}

TEST(SplitRenumber, FailingWindowStopsTheDocument) {
  const TypstPieceGenerator failing = [](const model::Document&, const ConvertOptions&, const PageWindow& window) {
    // Page 6 opens the third of the four windows, so windows before and after it succeed, yet the
    // result must be this error with its detail unchanged.
    if (window.first_page == 6) return ConvertOutcome<GeneratedTypst>(ConvertError::render("window six"));
    return writer({})(model::Document{}, {}, window);
  };
  const std::vector<render::Font> faces;
  const PieceSettings settings{nullptr, &faces, fonts::system_font_collection(), {}, 2};
  auto pdf = compile_in_pieces(pages_document(), {}, windows_of_three(), failing, settings);
  ASSERT_FALSE(pdf.ok());
  EXPECT_EQ(pdf.error().detail(), "window six");
}

}  // namespace
}  // namespace kestrevane::testing
