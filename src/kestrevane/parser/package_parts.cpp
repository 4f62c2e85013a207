/*
 * Finds, reads and lists the entries of an opened package and works out the paths that link them.
 * read_part_text() goes through find_part(), so its lookup tolerates a difference in letter case.
 * A part's relationships are reached by building the path of its .rels part, reading that text,
 * mapping ids to targets and resolving a target against the owning part. The remaining helpers
 * check entry names.
 */
#include "kestrevane/parser/package_parts.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser {

namespace {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::optional<std::size_t> find_part(const qv::zip::Archive& archive, std::string_view path) {
  // An exact name wins outright, so other entries that differ from it in case do not make it
  // ambiguous; the linear scan runs only when this lookup fails.
  if (const auto exact = archive.find(path)) return exact;
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < archive.size(); ++i) {
    if (!equal_ignoring_ascii_case(archive.entry(i).name, path)) continue;
    if (found) return std::nullopt;  // two candidates: neither is the part
    found = i;
  }
  return found;
}

std::optional<std::string> read_part_text(const qv::zip::Archive& archive, std::string_view path) {
  const std::optional<std::size_t> index = find_part(archive, path);
  if (!index) return std::nullopt;
  // kMaxPartBytes bounds the read. A failed read and invalid UTF-8 both end as nullopt, so a
  // caller cannot tell them from a missing part.
  auto text = archive.read_string(*index, kMaxPartBytes);
  if (!text || !qv::base::is_valid_utf8(*text)) return std::nullopt;
  return std::move(text).value();
}

std::string root_element_name(std::string_view text) {
  xml::Reader reader(text);
  for (;;) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return {};
    if (event->opens()) return std::string(event->local_name());
  }
}

std::optional<std::string> repeated_entry_name(const qv::zip::Archive& archive) {
  std::vector<std::string_view> names;
  names.reserve(archive.size());
  for (std::size_t i = 0; i < archive.size(); ++i) names.push_back(archive.entry(i).name);
  std::sort(names.begin(), names.end());
  // Sorting puts equal names side by side. The comparison is by exact bytes, so names that differ
  // only in case do not count as repeated.
  const auto twice = std::adjacent_find(names.begin(), names.end());
  if (twice == names.end()) return std::nullopt;
  return std::string(*twice);
}

std::string relationships_part_path(std::string_view part_path) {
  const std::size_t slash = part_path.rfind('/');
  // An empty part path gives "_rels/.rels", the relationships of the package itself.
  if (slash == std::string_view::npos) return "_rels/" + std::string(part_path) + ".rels";
  return std::string(part_path.substr(0, slash)) + "/_rels/" + std::string(part_path.substr(slash + 1)) +
         ".rels";
}

RelationshipMap parse_relationship_map(std::string_view text) {
  RelationshipMap map;
  for (Relationship& relationship : parse_relationships(text)) {
    map.insert_or_assign(std::move(relationship.id), std::move(relationship.target));
  }
  return map;
}

std::string resolve_part_target(std::string_view owning_part, std::string_view target) {
  if (target.starts_with('/')) return std::string(target.substr(1));
  std::vector<std::string_view> segments;
  const auto split = [](std::string_view text, auto&& each) {
    while (true) {
      const std::size_t slash = text.find('/');
      each(text.substr(0, slash));
      if (slash == std::string_view::npos) return;
      text.remove_prefix(slash + 1);
    }
  };
  const std::size_t folder_end = owning_part.rfind('/');
  if (folder_end != std::string_view::npos) {
    split(owning_part.substr(0, folder_end), [&](std::string_view segment) {
      if (!segment.empty()) segments.push_back(segment);
    });
  }
  split(target, [&](std::string_view segment) {
    if (segment.empty() || segment == ".") return;
    if (segment == "..") {
      // From "ppt/slides/slide1.xml", the target "../media/a.png" drops "slides" here and gives
      // "ppt/media/a.png".
      if (!segments.empty()) segments.pop_back();
      return;
    }
    segments.push_back(segment);
  });
  std::string out;
  for (const std::string_view segment : segments) {
    if (!out.empty()) out += '/';
    out += segment;
  }
  return out;
}

// The archive is kept by pointer and must outlive the walker. The end is clamped to the entry
// count, and a begin past it simply yields no names.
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
    // The index moves on before the test, so the next call resumes after the name returned here.
    const std::string& name = archive_->entry(index_++).name;
    if (is_pptx_prescan_part(name)) return name;
  }
  return std::nullopt;
}

std::optional<std::string> xlsx_chart_part_at(const qv::zip::Archive& archive, std::size_t index) {
  if (index >= archive.size()) return std::nullopt;
  const std::string_view name = archive.entry(index).name;
  // The prefix alone is 15 characters. Nothing is asked of what lies between it and the extension,
  // so "xl/charts/chart.xml" passes too.
  if (name.size() < 15 || !name.starts_with("xl/charts/chart") || !name.ends_with(".xml")) {
    return std::nullopt;
  }
  return std::string(name);
}

}  // namespace kestrevane::parser
