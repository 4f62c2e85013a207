// What one document may ask of the readers, the generators and the engine. The engine's
// time and memory follow these counts, so a file past one is refused with the limit's
// "safety limit" message before anything is laid out, rather than running a machine out
// of memory or a conversion past any wait. Each figure stands well above real documents:
// long Word reports and books hold tens of thousands of paragraphs and a few hundred
// thousand runs; the largest decks a few hundred slides.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrevane::model::budget {

// Style chains (basedOn): links further from the style than this are ignored.
inline constexpr std::size_t kMaxStyleChain = 256;

// Bytes of a font family name as the readers keep it. Real names stay under a hundred;
// every lookup, and every run that holds the name, costs its length.
inline constexpr std::size_t kMaxFamilyNameBytes = 256;

// A Word document's body. The corpus's largest holds 441
// paragraphs, 747 runs, 279 cells and 18,549 characters; a 1,000-page book about 30,000
// paragraphs and 300,000 runs.
inline constexpr std::uint64_t kMaxParagraphs = 300'000;
inline constexpr std::uint64_t kMaxRuns = 1'000'000;
inline constexpr std::uint64_t kMaxRunsPerParagraph = 50'000;
inline constexpr std::uint64_t kMaxCharacters = 64ull << 20;  // bytes of text, as the text routes bound it
inline constexpr std::uint64_t kMaxCharactersPerParagraph = 1'000'000;
// The engine finds each character's run by walking the runs before it in its paragraph,
// so long paragraphs of many short runs cost it the product. Summed over the document's
// characters, the runs before each in its paragraph: one paragraph of 50,000 runs of a few
// letters holds about 9 billion and takes 7 s; no corpus document reaches 15 million.
inline constexpr std::uint64_t kMaxRunsBeforeCharacters = 10'000'000'000;
inline constexpr std::uint64_t kMaxTabs = 200'000;
inline constexpr std::uint64_t kMaxTabsPerParagraph = 10'000;
inline constexpr std::uint64_t kMaxBreaks = 200'000;
inline constexpr std::uint64_t kMaxBreaksPerParagraph = 10'000;
inline constexpr std::uint64_t kMaxTableRows = 100'000;
inline constexpr std::uint64_t kMaxTableCells = 1'000'000;
// Mail merges print one section a letter; each section costs the engine about a page.
inline constexpr std::uint64_t kMaxSections = 10'000;

// Slides of a deck, each listing counted (a slide listed twice prints twice). 2,000 slides
// of bullets, a table and a picture each take about half a minute and 4 GB.
inline constexpr std::uint64_t kMaxSlides = 2'500;

// Text shapes and table cells of a deck's slides. The engine lays out each text shape as a
// box of its own, about 180 KB and 1.3 ms a piece; a table cell costs a little more, and a
// table's cost grows faster than its cells. PowerPoint draws tables of at most 75 × 75
// cells; the busiest real slides hold a few hundred text shapes.
inline constexpr std::uint64_t kMaxSlideTextShapes = 2'500;
inline constexpr std::uint64_t kMaxDeckTextShapes = 40'000;
inline constexpr std::uint64_t kMaxSlideTableCells = 10'000;
inline constexpr std::uint64_t kMaxDeckTableCells = 100'000;

// Rows of a workbook's printed sheets together, each listing counted: what one sheet may
// span, since the engine's cost follows the rows whichever sheet holds them.
inline constexpr std::uint64_t kMaxWorkbookRows = 200'000;

// Sheets a workbook lists, printed or not: each listing is read and held on its own, so a
// sheet listed thousands of times costs thousands of sheets. Real workbooks list a few
// dozen, the largest a few hundred.
inline constexpr std::uint64_t kMaxListedSheets = 1'000;

// The markup handed to the engine, every route: its memory runs to about a hundred times
// the markup's size.
inline constexpr std::uint64_t kMaxMarkupBytes = 192ull << 20;

}  // namespace kestrevane::model::budget
