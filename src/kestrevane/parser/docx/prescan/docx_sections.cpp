#include "kestrevane/parser/docx/prescan/docx_sections.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/number_parse.h"
#include "kestrevane/parser/user_paper.h"

namespace kestrevane::parser::docx::inline prescan {

PageSize section_page_size(std::optional<double> width_twips, std::optional<double> height_twips,
                           std::optional<std::string_view> orientation) {
  const double width = width_twips.value_or(0.0);
  const double height = height_twips.value_or(0.0);
  // `!(x > 0)` also turns a NaN away. A section that names no paper prints on the user's.
  if (!(width > 0.0) || !(height > 0.0) || !std::isfinite(width) || !std::isfinite(height)) {
    const auto paper = user_paper_size();
    if (!paper) return {};
    PageSize size{paper->first, paper->second};
    if (orientation == "landscape" && size.height > size.width) std::swap(size.width, size.height);
    return size;
  }
  // Word's pages run from 1 to 22 inches a side.
  PageSize size{std::clamp(width / 20.0, 72.0, 1584.0), std::clamp(height / 20.0, 72.0, 1584.0)};
  if (orientation == "landscape" && size.height > size.width) std::swap(size.width, size.height);
  return size;
}

namespace {

// `first` and `second` scaled together so that `side` keeps at least its body.
void keep_body(double side, double& first, double& second) {
  const double body = std::min(72.0, side / 2.0);
  const double taken = first + second;
  if (!(taken > side - body)) return;
  const double scale = (side - body) / taken;
  first *= scale;
  second *= scale;
}

}  // namespace

PageMargins bounded_page_margins(PageSize page, PageMargins margins) {
  // Word measures a negative top or bottom margin by its size from the page's edge (the
  // header then no longer moves the body); a side margin is never negative, so one that
  // says it is stands for none. Taken as they stand, either put the text off the page.
  margins.top = std::fabs(margins.top);
  margins.bottom = std::fabs(margins.bottom);
  margins.left = std::max(0.0, margins.left);
  margins.right = std::max(0.0, margins.right);
  keep_body(page.height, margins.top, margins.bottom);
  keep_body(page.width, margins.left, margins.right);
  return margins;
}

model::PageNumbering read_page_number_type(const xml::Event& start) {
  model::PageNumbering out;
  std::optional<std::uint32_t> first;
  for (const xml::Attribute& attribute : start.attributes()) {
    const std::string_view name = attribute.local_name();
    if (name != "fmt" && name != "start") continue;
    const auto value = attribute.value();
    if (!value) continue;
    const std::string text = value->str();
    if (name == "start") {
      first = qv::base::parse_u32(text);
    } else if (text == "lowerRoman") {
      out.format = model::PageNumberFormat::LowerRoman;
    } else if (text == "upperRoman") {
      out.format = model::PageNumberFormat::UpperRoman;
    } else if (text == "lowerLetter") {
      out.format = model::PageNumberFormat::LowerLetter;
    } else if (text == "upperLetter") {
      out.format = model::PageNumberFormat::UpperLetter;
    } else {
      out.format = model::PageNumberFormat::Decimal;
    }
  }
  if (first) {
    out.start = *first;
    out.restart = 1;
  }
  return out;
}

std::optional<double> grid_line_pitch(std::optional<double> line_pitch_twips) {
  if (!line_pitch_twips || std::isnan(*line_pitch_twips)) return std::nullopt;
  const double clamped = std::trunc(std::clamp(*line_pitch_twips, -2147483648.0, 2147483647.0));
  if (!(*line_pitch_twips > 0.0) || clamped <= 0.0) return std::nullopt;
  return clamped / 20.0;
}

bool grid_snaps_to_lines(std::optional<std::string_view> grid_type) {
  return grid_type == "lines" || grid_type == "linesAndChars" || grid_type == "snapToChars";
}

std::vector<FallbackTexts> section_fallbacks(std::optional<std::uint8_t> section_type, bool has_even_page_slot) {
  std::vector<FallbackTexts> out;
  if (section_type == kSectionNextColumn) out.emplace_back("next-column section break", "page-level section split");
  if (has_even_page_slot) out.emplace_back("even-page header/footer", "the section's default header/footer");
  return out;
}

}  // namespace kestrevane::parser::docx::prescan
