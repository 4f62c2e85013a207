#include "kestrevane/parser/docx/package/story_parts_check.h"

#include <set>
#include <string_view>

#include "base/utf8.h"
#include "kestrevane/parser/docx/objects/docx_reader.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/xml/reader.h"
#include "kestrevane/xml/text_check.h"
#include "zip/archive.h"

namespace kestrevane::parser::docx::inline package {
namespace {

// The notes and comments readers take these names whatever the relationships say.
constexpr std::string_view kFixedStories[] = {"word/footnotes.xml", "word/endnotes.xml", "word/comments.xml"};

std::set<std::string> story_part_paths(const OpenedPackage& package) {
  std::set<std::string> paths(std::begin(kFixedStories), std::end(kFixedStories));
  for (const Relationship& relationship : package.relationships("word/document.xml")) {
    if (!relationship.rel_type) continue;
    const std::string_view type = *relationship.rel_type;
    if (!type.ends_with("/header") && !type.ends_with("/footer")) continue;
    paths.insert(relationship.target.starts_with('/') ? relationship.target.substr(1) : "word/" + relationship.target);
  }
  return paths;
}

std::string unreadable(std::string_view path, std::string_view why) {
  return "Failed to parse DOCX (" + std::string(kDocxReaderName) + "): " + std::string(path) + ": " + std::string(why);
}

// The body's reader refuses elements deeper than kMaxDocxDepth; a header or a footer that
// the body would refuse is refused too, not converted without its content.
bool nests_too_deep(std::string_view text) {
  xml::Reader reader(text, {.check_end_names = false});
  while (true) {
    const auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return false;
    const std::size_t depth = reader.depth() + (event->is(xml::EventKind::Empty) ? 1 : 0);
    if (event->opens() && depth > kMaxDocxDepth) return true;
  }
}

}  // namespace

std::optional<std::string> check_story_parts(const OpenedPackage& package, DocxCounts& counts) {
  for (const std::string& path : story_part_paths(package)) {
    auto text = package.archive().read_string(path, kMaxPartBytes);
    if (!text) continue;
    if (auto bad = xml::undecodable_text(*text)) return unreadable(path, *bad);
    // Invalid UTF-8 outside text still makes the part unreadable, as it does the body.
    if (!qv::base::is_valid_utf8(*text)) return unreadable(path, "invalid UTF-8");
    if (nests_too_deep(*text)) return unreadable(path, "elements nest deeper than 256 levels");
    if (auto over = count_docx_part(*text, counts)) return over;
  }
  return std::nullopt;
}

}  // namespace kestrevane::parser::docx::package
