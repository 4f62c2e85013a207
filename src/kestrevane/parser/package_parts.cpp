#include "kestrevane/parser/package_parts.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kestrevane::parser {

PptxPartNames::PptxPartNames(const qv::zip::Archive& archive, std::size_t begin, std::size_t end)
    : archive_(&archive), index_(begin), end_(std::min(end, archive.size())) {}

bool is_pptx_prescan_part(const std::string& name) {
  static constexpr std::array<std::string_view, 6> kPrefixes = {
      "ppt/slides/", "ppt/slideLayouts/", "ppt/slideMasters/",
      "ppt/theme/",  "ppt/charts/",       "ppt/notesSlides/"};
  const std::string_view view = name;
  if (!view.ends_with(".xml")) return false;
  return std::any_of(kPrefixes.begin(), kPrefixes.end(),
                     [&](std::string_view prefix) { return view.starts_with(prefix); });
}

std::optional<std::string> PptxPartNames::next_pptx_part_name() {
  while (index_ < end_) {
    const std::string& name = archive_->entry(index_++).name;
    if (is_pptx_prescan_part(name)) return name;
  }
  return std::nullopt;
}

std::optional<std::string> xlsx_chart_part_at(const qv::zip::Archive& archive, std::size_t index) {
  if (index >= archive.size()) return std::nullopt;
  const std::string_view name = archive.entry(index).name;
  if (name.size() < 15 || !name.starts_with("xl/charts/chart") || !name.ends_with(".xml")) {
    return std::nullopt;
  }
  return std::string(name);
}

}  // namespace kestrevane::parser
