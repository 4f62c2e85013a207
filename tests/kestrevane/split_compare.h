// One document printed twice: compiled whole, and in pieces through the route that long
// documents take; for tests that compare the two.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/compile/long_flow.h"
#include "kestrevane/model/document.h"
#include "tests/kestrevane/render/test_support.h"

namespace kestrevane::testing {

struct PrintedWords {
  std::vector<render::testing::Word> words;
  std::size_t pages = 0;
  std::size_t pieces = 0;  // 0 for a whole compile
};

// None when a step fails (the failure is reported to the running test).
std::optional<PrintedWords> print_whole(const model::Document& document, const ConvertOptions& options);
// With `pages_per_export`, pages past that many are exported in parts.
std::optional<PrintedWords> print_in_pieces(const model::Document& document, const ConvertOptions& options,
                                            std::size_t workers, std::optional<std::size_t> pages_per_export = {});

// Through the route of long flowing documents, with `settings`' sizes (its fonts are the
// document's); none when the document does not take that route.
std::optional<PrintedWords> print_in_flow_pieces(const model::Document& document, const ConvertOptions& options,
                                                 compile::FlowPieceSettings settings);

// Every word of `b` at the page and place of the same word of `a`, within 0.01 pt.
void expect_same_words(const PrintedWords& a, const PrintedWords& b);

}  // namespace kestrevane::testing
