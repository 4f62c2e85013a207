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
  std::size_t pages = 0;
};

// `environment`: assignments the command line sets before qv ("LC_ALL=de_DE.UTF-8 ").
inline PrintedBook print_book(const DecoWorkbook& book, const std::string& environment = "") {
  namespace rt = render::testing;
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "book.xlsx", book.bytes());
  const auto result = rt::run_command(environment + std::string(QV_BIN) + "/qv convert '" +
                                      (dir.path() / "book.xlsx").string() + "' pdf 2>&1");
  EXPECT_EQ(result.exit_code, 0) << result.out;
  PrintedBook out;
  out.pdf = rt::read_bytes(dir.path() / "book.pdf");
  out.words = rt::pdf_words(out.pdf).value_or(std::vector<rt::Word>{});
  for (const rt::Word& w : out.words) out.pages = std::max(out.pages, w.page + 1);
  return out;
}

inline const render::testing::Word* find_word(const PrintedBook& printed, const std::string& text) {
  const auto found = std::find_if(printed.words.begin(), printed.words.end(),
                                  [&](const render::testing::Word& w) { return w.text == text; });
  return found == printed.words.end() ? nullptr : &*found;
}

}  // namespace kestrevane::parser::xlsx::testing
