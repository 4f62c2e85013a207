// Which package entries the PPTX and XLSX readers pre-read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestrevane/parser/relationships.h"

#include "zip/archive.h"

namespace kestrevane::parser {

// The archive guard's per-entry limit: a part larger than this reads as absent.
inline constexpr std::uint64_t kMaxPartBytes = 104'857'600;

// The entry of a part name: the one of exactly that name, else the one name that differs
// from it only in ASCII letter case (a package's part names are compared that way).
std::optional<std::size_t> find_part(const qv::zip::Archive& archive, std::string_view path);

// The whole entry of that part name (as find_part) as text; none when it is missing, larger than
// kMaxPartBytes, fails its size or CRC-32 check, or is not UTF-8.
std::optional<std::string> read_part_text(const qv::zip::Archive& archive, std::string_view path);

// The local name of a part's root element; empty for a part that holds none (empty, or
// not XML).
std::string root_element_name(std::string_view text);

// The first name the package holds more than once, if any. Each reader would take either
// copy (two sheet1.xml: 80,000 rows or one cell), so such a package is refused.
std::optional<std::string> repeated_entry_name(const qv::zip::Archive& archive);

// "word/charts/chart1.xml" -> "word/charts/_rels/chart1.xml.rels".
std::string relationships_part_path(std::string_view part_path);

// Id to target; a repeated id keeps its later target. External targets stay in.
RelationshipMap parse_relationship_map(std::string_view text);

// A "/"-rooted target loses only that "/"; a relative one is resolved against the owning
// part's folder, empty and "." segments skipped, ".." stopping at the root.
std::string resolve_part_target(std::string_view owning_part, std::string_view target);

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
