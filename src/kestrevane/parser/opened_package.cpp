/*
 * Opens an archive and serves part texts and parsed relationships from caches filled on first
 * request. Both caches share one mutex, and relationships() gets its text through part_text().
 */
#include "kestrevane/parser/opened_package.h"

#include <utility>

#include "kestrevane/parser/package_parts.h"

namespace kestrevane::parser {

qv::base::Result<OpenedPackage> OpenedPackage::open(std::span<const std::uint8_t> bytes) {
  auto archive = qv::zip::Archive::open(bytes);
  if (!archive) return std::move(archive).take_error();
  return OpenedPackage(std::move(archive).value());
}

const std::optional<std::string>& OpenedPackage::part_text(std::string_view path) const {
  const std::lock_guard lock(read_->mutex);
  // A failed read is cached as nullopt too, so it is not tried again.
  if (const auto found = read_->texts.find(path); found != read_->texts.end()) return found->second;
  return read_->texts.emplace(std::string(path), read_part_text(archive_, path)).first->second;
}

const std::vector<Relationship>& OpenedPackage::relationships(std::string_view part) const {
  const std::string rels_path = relationships_part_path(part);
  // part_text() takes the same non-recursive mutex, so it must return before the lock below is
  // taken.
  const std::optional<std::string>& text = part_text(rels_path);
  const std::lock_guard lock(read_->mutex);
  if (const auto found = read_->relationships.find(part); found != read_->relationships.end()) return found->second;
  return read_->relationships.emplace(std::string(part), text ? parse_relationships(*text) : std::vector<Relationship>{})
      .first->second;
}

}  // namespace kestrevane::parser
