// Page set-up of a Word section: page size and orientation, margins, columns, the
// document grid, and the section-level fallback warnings.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrevane/model/page.h"
#include "kestrevane/xml/event.h"


namespace kestrevane::parser::docx::inline prescan {

inline constexpr double kA4WidthPt = 595.28;
inline constexpr double kA4HeightPt = 841.89;

struct PageSize {
  double width = kA4WidthPt;  // pt
  double height = kA4HeightPt;
  bool operator==(const PageSize&) const = default;
};

// From the section's "w" and "h" in twips: A4 unless both are positive numbers; a
// "landscape" page taller than wide is turned.
PageSize section_page_size(std::optional<double> width_twips, std::optional<double> height_twips,
                           std::optional<std::string_view> orientation);

// Margins that leave the body of a page less than an inch (half the side on a smaller page)
// are cut back in proportion until it has that much: a damaged file's margins larger than
// the page would print every line on a page of its own, or nothing. A negative top or
// bottom counts by its size, a negative side as none.
struct PageMargins {
  double top = 0.0;
  double bottom = 0.0;
  double left = 0.0;
  double right = 0.0;
};
PageMargins bounded_page_margins(PageSize page, PageMargins margins);

inline double twips_to_points(std::int32_t twips) { return static_cast<double>(twips) / 20.0; }

// A w:pgNumType element: "fmt" by its exact text, "start" a decimal number (a later
// unreadable "start" clears an earlier one).
model::PageNumbering read_page_number_type(const xml::Event& start);

// The document grid's "linePitch" in points; none unless it is a positive number.
std::optional<double> grid_line_pitch(std::optional<double> line_pitch_twips);

// Lines snap to the grid for "lines", "linesAndChars" and "snapToChars".
bool grid_snaps_to_lines(std::optional<std::string_view> grid_type);

// Section types as the object model codes them.
inline constexpr std::uint8_t kSectionNextColumn = 1;

// The from and to texts of the "DOCX" Fallback warnings a section's type and its
// even-page slots raise, in order.
using FallbackTexts = std::pair<std::string_view, std::string_view>;
std::vector<FallbackTexts> section_fallbacks(std::optional<std::uint8_t> section_type, bool has_even_page_slot);

// A section's text columns past this many are not laid out.
inline constexpr std::uint32_t kMaxSectionColumns = 45;

struct SectionColumns {
  std::optional<std::vector<double>> widths;  // pt; absent for equal columns
  double space = 0.0;  // pt
  std::uint32_t count = 1;
  bool separator = false;
  std::vector<double> gaps;  // pt after each of `widths` but the last; empty: `space` between all
  bool operator==(const SectionColumns&) const = default;
};

}  // namespace kestrevane::parser::docx::prescan
