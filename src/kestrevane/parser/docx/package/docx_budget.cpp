/*
 * Holds a story part to the document limits by streaming its events and adding up what it finds,
 * stopping at the first limit passed. count_docx_part works out each element's parent and feeds
 * PartCounter, which raises the current paragraph's counts and the caller's totals. The totals
 * live in the caller's DocxCounts, so parts and charts counted into the same record share one set
 * of limits.
 */
#include "kestrevane/parser/docx/package/docx_budget.h"

#include <vector>

#include "kestrevane/model/budget.h"
#include "kestrevane/model/chart_layout.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::docx::inline package {
namespace {

namespace budget = model::budget;

// What the paragraph being read holds so far.
struct ParagraphCounts {
  std::uint64_t runs = 0;
  std::uint64_t characters = 0;
  std::uint64_t tabs = 0;
  std::uint64_t breaks = 0;
};

std::string over(std::uint64_t limit, std::string_view what) {
  return "Document has more than " + std::to_string(limit) + " " + std::string(what) + ", exceeding the safety limit.";
}

std::string over_in_paragraph(std::uint64_t limit, std::string_view what) {
  return "A paragraph has more than " + std::to_string(limit) + " " + std::string(what) +
         ", exceeding the safety limit.";
}

// Ignores its arguments; it has this signature so that bump can take it like the other two
// messages.
std::string split_too_finely(std::uint64_t, std::string_view) {
  return "Document has long paragraphs split into too many runs, exceeding the safety limit.";
}

// A counter one past its bound gives the message.
std::optional<std::string> bump(std::uint64_t& counter, std::uint64_t by, std::uint64_t limit,
                                std::string (*message)(std::uint64_t, std::string_view), std::string_view what) {
  counter += by;
  // The limit itself is still allowed: with a limit of 100, the 100th item passes and the 101st
  // gives the message. The counter stays raised afterwards.
  if (counter > limit) return message(limit, what);
  return std::nullopt;
}

// Keeps a reference to the caller's totals, which must outlive it, beside counts that restart at
// each paragraph tag.
class PartCounter {
 public:
  explicit PartCounter(DocxCounts& counts) : counts_(counts) {}

  std::optional<std::string> element(std::string_view name, std::string_view parent) {
    if (name == "p") {
      paragraph_ = {};
      return bump(counts_.paragraphs, 1, budget::kMaxParagraphs, over, "paragraphs");
    }
    if (name == "r") {
      // The paragraph limit is tested before the document limit, so its message wins when both are
      // passed, and the document total is then left as it was.
      if (auto bad = bump(paragraph_.runs, 1, budget::kMaxRunsPerParagraph, over_in_paragraph, "runs")) return bad;
      return bump(counts_.runs, 1, budget::kMaxRuns, over, "runs");
    }
    // Tab stops of paragraph properties share the name; only a run's tab is a character.
    if (name == "tab" && parent == "r") {
      if (auto bad = bump(paragraph_.tabs, 1, budget::kMaxTabsPerParagraph, over_in_paragraph, "tabs")) return bad;
      return bump(counts_.tabs, 1, budget::kMaxTabs, over, "tabs");
    }
    if ((name == "br" || name == "cr") && parent == "r") {
      if (auto bad = bump(paragraph_.breaks, 1, budget::kMaxBreaksPerParagraph, over_in_paragraph, "breaks")) {
        return bad;
      }
      return bump(counts_.breaks, 1, budget::kMaxBreaks, over, "breaks");
    }
    if (name == "tr") return bump(counts_.table_rows, 1, budget::kMaxTableRows, over, "table rows");
    if (name == "tc") return bump(counts_.table_cells, 1, budget::kMaxTableCells, over, "table cells");
    if (name == "sectPr") return bump(counts_.sections, 1, budget::kMaxSections, over, "sections");
    return std::nullopt;
  }

  // Measures bytes, not characters: a character that takes three bytes in UTF-8 counts as three.
  std::optional<std::string> text(std::size_t bytes) {
    if (auto bad = bump(paragraph_.characters, bytes, budget::kMaxCharactersPerParagraph, over_in_paragraph,
                        "characters")) {
      return bad;
    }
    // Weighs text by the runs opened so far in its paragraph, the current one included. Three runs
    // of 4 bytes add 4 + 8 + 12 = 24, while the same 12 bytes in one run add 12, so finely split
    // long paragraphs reach this limit well before the plain character limit.
    if (auto bad = bump(counts_.runs_before_characters, paragraph_.runs * bytes, budget::kMaxRunsBeforeCharacters,
                        split_too_finely, "")) {
      return bad;
    }
    return bump(counts_.characters, bytes, budget::kMaxCharacters, over, "characters");
  }

 private:
  DocxCounts& counts_;
  ParagraphCounts paragraph_;
};

}  // namespace

std::optional<std::string> count_docx_chart(const model::Chart& chart, DocxCounts& counts) {
  const model::ChartTableExtent table = model::chart_table_extent(chart);
  // Rows come first; if they pass their limit, the cells are not added.
  if (auto bad = bump(counts.table_rows, table.rows, budget::kMaxTableRows, over, "table rows")) return bad;
  return bump(counts.table_cells, table.cells, budget::kMaxTableCells, over, "table cells");
}

std::optional<std::string> count_docx_part(std::string_view xml, DocxCounts& counts) {
  xml::Reader reader(xml, {.check_end_names = false});
  PartCounter counter(counts);
  while (true) {
    const qv::base::Result<xml::Event> event = reader.next();
    // A read error ends the count without a message, just as the end of the part does; what was
    // counted before it stays in the totals.
    if (!event || event->is(xml::EventKind::Eof)) return std::nullopt;
    const std::vector<std::string_view>& open = reader.open_elements();
    if (event->opens()) {
      // A start tag is already among the open elements; an empty one never is.
      const std::size_t own = event->is(xml::EventKind::Start) ? 1 : 0;
      // For an empty tab in a run, the last open element is the run itself, so it is the parent.
      // For a run's start tag the list already ends with that run, so the parent is one further
      // back. The root gets an empty parent name.
      const std::string_view parent = open.size() > own ? xml::local_name(open[open.size() - own - 1]) : "";
      if (auto bad = counter.element(event->local_name(), parent)) return bad;
    } else if (event->is(xml::EventKind::Text) && !open.empty() && xml::local_name(open.back()) == "t") {
      if (auto bad = counter.text(event->content.size())) return bad;
    }
  }
}

}  // namespace kestrevane::parser::docx::package
