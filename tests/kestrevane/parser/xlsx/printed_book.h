// A workbook converted through qv, with the words of the PDF it printed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../../render/test_support.h"
#include "deco_workbook.h"

namespace kestrevane::parser::xlsx::testing {

struct PrintedBook {
  std::vector<render::testing::Word> words;
  std::vector<std::uint8_t> pdf;
  // One more than the highest page index among the words, so a trailing page without text is not
  // counted and a PDF without words leaves 0.
  std::size_t pages = 0;
};

// `environment`: assignments the command line sets before qv ("LC_ALL=de_DE.UTF-8 ").
inline PrintedBook print_book(const DecoWorkbook& book, const std::string& environment = "") {
  namespace rt = render::testing;
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "book.xlsx", book.bytes());
  // The environment text is put straight in front of the program path, so it must end in a space.
  // The shell's 2>&1 folds error output into result.out, which then explains a failed exit code.
  const auto result = rt::run_command(environment + std::string(QV_BIN) + "/qv convert '" +
                                      (dir.path() / "book.xlsx").string() + "' pdf 2>&1");
  // EXPECT rather than ASSERT, because an ASSERT cannot return from a function that yields a
  // value. After a failed conversion the code still goes on to read the PDF.
  EXPECT_EQ(result.exit_code, 0) << result.out;
  PrintedBook out;
  out.pdf = rt::read_bytes(dir.path() / "book.pdf");
  out.words = rt::pdf_words(out.pdf).value_or(std::vector<rt::Word>{});
  // Word pages count from zero: words on pages 0 and 2 give 3 pages.
  for (const rt::Word& w : out.words) out.pages = std::max(out.pages, w.page + 1);
  return out;
}

// A workbook as Excel for Mac 2011 saves it, its default font the budget's Calibri 12.
inline DecoWorkbook mac_budget_book() {
  DecoWorkbook book;
  book.default_font =
      R"(<font><sz val="12"/><color theme="1"/><name val="Calibri"/><family val="2"/><charset val="134"/><scheme val="minor"/></font>)";
  book.parts["docProps/app.xml"] = render::testing::bytes_of(
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Application>Microsoft Macintosh Excel</Application><AppVersion>14.0300</AppVersion></Properties>)");
  return book;
}

// Compares whole words, so a phrase with a space in it matches only if the extractor kept it as
// one word. The pointer reaches into printed.words and is valid only while that book lives
// unchanged; nullptr means no word matched.
inline const render::testing::Word* find_word(const PrintedBook& printed, const std::string& text) {
  const auto found = std::find_if(printed.words.begin(), printed.words.end(),
                                  [&](const render::testing::Word& w) { return w.text == text; });
  return found == printed.words.end() ? nullptr : &*found;
}

}  // namespace kestrevane::parser::xlsx::testing
