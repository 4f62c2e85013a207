// The work a PDF page asks of the interpreter, counted before anything is drawn, and a
// budget that stops a drawing under way. A small file can ask for a great deal: a form
// drawn ten times by a form drawn ten times, nine levels down, or a content stream that
// inflates to a gigabyte. Every refusal names "safety limit".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace qv::convert::pdf {

// Far more than a real page needs; ten million keep the interpreter busy for over ten seconds.
inline constexpr std::uint64_t kMaxPageOperators = 2'000'000;

struct PageWorkLimits {
  std::uint64_t operators = kMaxPageOperators;  // executed, a form's each time it is drawn
  std::uint64_t content_bytes = 33'554'432;     // decoded, each stream once (32 MiB)
  std::uint64_t drawn_bytes = 268'435'456;      // decoded, each time drawn (256 MiB)
  std::uint32_t state_nesting = 1'000;          // saved graphics states, forms included
  std::uint32_t form_nesting = 64;              // forms drawn inside forms
};

// What one page's content, its forms and its annotations' appearances ask for. Counting
// stops soon after a limit is passed, so a count past its limit is only known to be so.
struct PageWork {
  std::uint64_t operators = 0;
  std::uint64_t content_bytes = 0;
  std::uint64_t drawn_bytes = 0;
  std::uint32_t state_nesting = 0;
  std::uint32_t form_nesting = 0;
  std::uint64_t largest_inline_image = 0;  // pixels, by the stated width and height
};

// One entry per page in page order; none when the object reader can't load the file
// (the interpreter then reports it in its own words).
std::optional<std::vector<PageWork>> measure_pdf_pages(std::span<const std::uint8_t> pdf,
                                                       const PageWorkLimits& limits = {});

// The first page, in order, that asks for more than the limits allow, or an inline image
// over the embedded-picture limit; a file the object reader can't load passes.
base::Result<void> check_pdf_page_work(std::span<const std::uint8_t> pdf, const PageWorkLimits& limits = {});

// The refusal for a page that passed the count but still asked for too much while drawn
// (tiles of a pattern, glyph procedures). `page` is 1-based.
std::string page_work_exceeded(std::uint64_t page);

// Tiles of patterns on one page: far more than a page has pixels, so no pattern a viewer
// can show is refused, and few enough to be drawn in a second or two.
inline constexpr std::uint64_t kMaxPageTiles = 16'000'000;

// Work spent while a page is drawn: the interpreter asks `abort_check` every few
// operators, and a device charges the tiles of each pattern it is asked to fill.
class DrawBudget {
 public:
  explicit DrawBudget(std::uint64_t units = 2 * kMaxPageOperators, std::uint64_t tiles = kMaxPageTiles)
      : units_{0, units}, tiles_{0, tiles} {}

  // The interpreter asks only after about ten operators, so each call counts as ten.
  static bool abort_check(void* budget) {
    auto* self = static_cast<DrawBudget*>(budget);
    self->units_.charge(10);
    return self->exceeded();
  }

  // True once the page is over its budget.
  bool charge_tiles(std::uint64_t tiles) {
    tiles_.charge(tiles);
    return exceeded();
  }
  bool exceeded() const { return units_.exceeded() || tiles_.exceeded(); }
  std::uint64_t units_used() const { return units_.used; }
  std::uint64_t tiles_used() const { return tiles_.used; }

 private:
  struct Counter {
    std::uint64_t used;
    std::uint64_t limit;
    // Saturates just past the limit.
    void charge(std::uint64_t n) { used = used <= limit && n <= limit - used ? used + n : limit + 1; }
    bool exceeded() const { return used > limit; }
  };
  Counter units_;
  Counter tiles_;
};

// The tiles a pattern fill over tile columns x0..x1 and rows y0..y1 draws; nonsense
// ranges count as none.
std::uint64_t pattern_tiles(int x0, int y0, int x1, int y1);

}  // namespace qv::convert::pdf
