// Which package entries the PPTX and XLSX readers pre-read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "zip/archive.h"

namespace kestrevane::parser {

// Walks the entries [begin, end) of an archive, yielding the names of presentation parts
// (slides, layouts, masters, themes, charts and notes, ".xml" only).
class PptxPartNames {
 public:
  PptxPartNames(const qv::zip::Archive& archive, std::size_t begin, std::size_t end);
  explicit PptxPartNames(const qv::zip::Archive& archive)
      : PptxPartNames(archive, 0, archive.size()) {}

  std::optional<std::string> next_pptx_part_name();

 private:
  const qv::zip::Archive* archive_;
  std::size_t index_;
  std::size_t end_;
};

bool is_pptx_prescan_part(const std::string& name);

// The entry's name when it is a chart part "xl/charts/chart....xml".
std::optional<std::string> xlsx_chart_part_at(const qv::zip::Archive& archive, std::size_t index);

}  // namespace kestrevane::parser
