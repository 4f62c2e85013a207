// The writer of Typst markup from a document model, behind the pipeline; the programs
// register it at start-up (setup/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/document.h"

namespace kestrevane::markup {

struct GeneratedImageFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// Byte offsets into the markup: a run of whole top-level blocks.
struct BlockRun {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Where a long markup may be read in parts, side by side: the end of its preamble and
// bindings, which every part takes, and runs of whole blocks. None when it is read whole.
struct MarkupParts {
  std::size_t definitions_end = 0;
  std::vector<BlockRun> block_runs;
};

struct GeneratedTypst {
  std::string markup;
  std::vector<GeneratedImageFile> image_files;
  // The generator wrote a right-to-left paragraph or run; the document is then
  // generated a second time in right-to-left mode.
  bool wrote_right_to_left = false;
  MarkupParts parts;
};

using TypstGenerator =
    std::function<ConvertOutcome<GeneratedTypst>(const model::Document& document, const ConvertOptions& options)>;

// Takes each run of blocks (its index among the runs, its text) as soon as the generator
// has written it, so that the engine reads it while the rest is written. A run handed
// over may still differ from the finished markup's: the taker checks.
using RunSink = std::function<void(std::size_t index, std::string_view run)>;

// While alive, the whole-document generator on this thread hands its runs to `sink`.
class RunSinkScope {
 public:
  explicit RunSinkScope(const RunSink* sink);
  RunSinkScope(const RunSinkScope&) = delete;
  RunSinkScope& operator=(const RunSinkScope&) = delete;
  ~RunSinkScope();

 private:
  const RunSink* previous_;
};
// None outside a scope.
const RunSink* current_run_sink();

// A place in a window's flowing sections: (section << 32) | block, both counted within the
// window.
inline constexpr std::uint64_t flow_place(std::uint64_t section, std::uint64_t block) { return section << 32 | block; }
inline constexpr std::uint64_t kNoFlowCuts = UINT64_MAX;

// Pages [first_page, end_page) of a document written as a document of their own, for a
// document whose every page prints as exactly one page: its pages are numbered from
// `first_page_number` and its page-count fields show `total_pages`.
struct PageWindow {
  std::size_t first_page = 0;
  std::size_t end_page = 0;
  std::uint64_t first_page_number = 1;
  std::uint64_t total_pages = 0;
  // The window's first page is not the document's first (a piece of a flowing document).
  bool continues_document = false;
  // Marks the places a later piece could start from this one on, and each section's text
  // top (see long_flow.h); kNoFlowCuts marks none.
  std::uint64_t flow_cuts_from = kNoFlowCuts;
};

// Labels of those marks: a block a piece may start at, valued its place, and the top of
// each section's text area, valued its section.
inline constexpr std::string_view kFlowCutLabel = "zvk-flow-cut";
inline constexpr std::string_view kFlowTopLabel = "zvk-flow-top";

// A document that is a range of a longer one's pages states that one's page count here.
inline constexpr std::string_view kPageTotalLabel = "<zvk-page-total>";

// The line a window's markup starts its pages with: their first number and the whole
// document's count. A window numbered again needs only this line rewritten.
inline std::string page_window_start_markup(std::uint64_t first_page_number, std::uint64_t total_pages) {
  return "#counter(page).update(" + std::to_string(first_page_number) + ")\n#metadata(" +
         std::to_string(total_pages) + ") " + std::string(kPageTotalLabel) + "\n";
}

using TypstPieceGenerator = std::function<ConvertOutcome<GeneratedTypst>(
    const model::Document& document, const ConvertOptions& options, const PageWindow& window)>;

// Replaces the generator and its writer of page ranges (without one, documents compile
// whole); an empty function removes it.
void register_typst_generator(TypstGenerator generator, TypstPieceGenerator pieces = {});
TypstGenerator typst_generator();
TypstPieceGenerator typst_piece_generator();

}  // namespace kestrevane::markup
