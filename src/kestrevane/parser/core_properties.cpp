/*
 * Reads the metadata fields out of a core-properties part, moves them onto the document model, and
 * splits language tags into language and region. Reading and applying are separate steps joined by
 * a CoreProperties value, so a caller can hold the fields until its document exists. Language tags
 * are handled on their own and touch neither step.
 */
#include "kestrevane/parser/core_properties.h"

#include <algorithm>
#include <vector>

#include "kestrevane/xml/reader.h"

namespace kestrevane::parser {
namespace {

// Expects the reader just after the element's Start. Text and CDATA pieces are joined, those of
// nested elements included, until the End that drops below the starting depth. Input that breaks
// off or fails before then gives none.
std::optional<std::string> element_text(xml::Reader& reader) {
  std::string text;
  const std::size_t depth = reader.depth();
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return std::nullopt;
    if (event->is(xml::EventKind::End) && reader.depth() < depth) return text;
    if (event->is(xml::EventKind::Text) || event->is(xml::EventKind::CData)) {
      if (const auto decoded = event->text()) text += decoded->view();
    }
  }
}

}  // namespace

CoreProperties read_core_properties(std::string_view text) {
  CoreProperties core;
  xml::Reader reader(text);
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    // The root is at depth 1, so depth 2 admits its direct children alone. A self-closing child is
    // not a Start and leaves its field untouched; a repeated element overwrites the earlier one.
    if (!event->is(xml::EventKind::Start) || reader.depth() != 2) continue;
    const std::string_view name = event->local_name();
    std::optional<std::string>* slot = nullptr;
    if (name == "title") slot = &core.title;
    if (name == "subject") slot = &core.subject;
    if (name == "creator") slot = &core.creator;
    if (name == "description") slot = &core.description;
    if (name == "created") slot = &core.created;
    if (name == "modified") slot = &core.modified;
    if (!slot) continue;
    *slot = element_text(reader);
  }
  return core;
}

void apply_core_properties(CoreProperties core, model::Document& document) {
  document.title = std::move(core.title);
  document.subject = std::move(core.subject);
  document.author = std::move(core.creator);
  document.description = std::move(core.description);
  document.created = std::move(core.created);
  document.modified = std::move(core.modified);
}

std::optional<model::DocumentLanguage> parse_language_tag(std::string_view tag) {
  std::vector<std::string_view> subtags;
  while (!tag.empty()) {
    // Both separators are accepted, so "en_US" splits like "en-US". A trailing separator adds no
    // empty subtag, because the loop ends once the tag is used up.
    const std::size_t cut = tag.find_first_of("-_");
    subtags.push_back(tag.substr(0, cut));
    if (cut == std::string_view::npos) break;
    tag.remove_prefix(cut + 1);
  }
  const auto letters = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
  };
  if (subtags.empty() || subtags[0].size() < 2 || subtags[0].size() > 3 || !letters(subtags[0])) return std::nullopt;
  model::DocumentLanguage language{std::string(subtags[0]), std::nullopt};
  std::size_t next = 1;
  // The script has to be stepped over for the region test to look at the right subtag: in
  // "zh-Hant-TW" next moves from 1 to 2 and finds "TW". In "es-419" the second subtag is not two
  // letters, so the region stays absent.
  if (next < subtags.size() && subtags[next].size() == 4 && letters(subtags[next])) ++next;
  if (next < subtags.size() && subtags[next].size() == 2 && letters(subtags[next])) {
    language.region = std::string(subtags[next]);
  }
  return language;
}

}  // namespace kestrevane::parser
