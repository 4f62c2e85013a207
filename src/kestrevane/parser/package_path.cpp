/*
 * Resolves relationship targets to package paths by keeping a stack of segments: names are pushed,
 * ".." pops one, and the rest is joined with "/". One resolver starts from a folder passed in, the
 * other from "word", unless the target is rooted.
 */
#include "kestrevane/parser/package_path.h"

#include <vector>

namespace kestrevane::parser {
namespace {

std::vector<std::string_view> split_slashes(std::string_view text) {
  std::vector<std::string_view> segments;
  std::size_t begin = 0;
  while (true) {
    const std::size_t slash = text.find('/', begin);
    segments.push_back(text.substr(begin, slash == std::string_view::npos ? slash : slash - begin));
    if (slash == std::string_view::npos) return segments;
    begin = slash + 1;
  }
}

}  // namespace

// The base is a folder, not a part: "ppt/slides" with "../media/image1.png" pops "slides" and
// gives "ppt/media/image1.png".
std::string resolve_relationship_target(std::string_view base, std::string_view target) {
  if (!target.empty() && target.front() == '/') {
    const std::size_t first = target.find_first_not_of('/');
    return first == std::string_view::npos ? std::string{} : std::string(target.substr(first));
  }
  std::vector<std::string_view> segments;
  // Splitting an empty base would give one empty segment, and the joined path would then start
  // with "/".
  if (!base.empty()) segments = split_slashes(base);
  for (const std::string_view segment : split_slashes(target)) {
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string joined;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) joined += '/';
    joined += segments[i];
  }
  return joined;
}

std::string resolve_word_part_path(std::string_view target) {
  std::vector<std::string_view> segments;
  // A rooted target skips the starting folder; its leading "/" yields an empty segment, which the
  // loop drops.
  if (!target.starts_with('/')) segments.push_back("word");
  while (true) {
    const std::size_t slash = target.find('/');
    const std::string_view segment = target.substr(0, slash);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    if (slash == std::string_view::npos) break;
    target.remove_prefix(slash + 1);
  }
  std::string out;
  for (const std::string_view segment : segments) {
    if (!out.empty()) out += '/';
    out += segment;
  }
  return out;
}

}  // namespace kestrevane::parser
