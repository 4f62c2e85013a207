// The entry of the Typst generator: a document model becomes one Typst source and the
// picture files it names.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/document.h"
#include "kestrevane/typst_gen/context.h"
#include "kestrevane/markup/typst_generator.h"

namespace kestrevane::typst_gen {

ConvertOutcome<markup::GeneratedTypst> generate_typst_document(const model::Document& document,
                                                       const ConvertOptions& options);

// Pages of the window as a document of their own (see PageWindow): the document's
// preamble, then the pages, numbered and counted as in the whole document.
ConvertOutcome<markup::GeneratedTypst> generate_typst_pages(const model::Document& document,
                                                            const ConvertOptions& options,
                                                    const markup::PageWindow& window);

struct DocumentDate {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The creation date as `datetime(…)` accepts it; none for anything else, an impossible
// day or time among it.
std::optional<DocumentDate> parse_document_date(std::string_view created);

void write_preamble(std::string& out, const model::Document& document);

// One list per page: a code per physical page of a flow page, empty for other pages.
std::vector<std::vector<VerticalAlignCode>> page_alignments(const std::vector<model::Page>& pages);

}  // namespace kestrevane::typst_gen
