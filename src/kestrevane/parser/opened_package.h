// A package opened once: its archive, and the parts and relationships read from it so far.
// A reader's entry opens it and hands it to every reader of a part, so that no part is
// unpacked, checked and decoded twice.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "kestrevane/parser/relationships.h"
#include "zip/archive.h"

namespace kestrevane::parser {

class OpenedPackage {
 public:
  // The bytes are borrowed: they must outlive the package. The error is the archive's.
  static qv::base::Result<OpenedPackage> open(std::span<const std::uint8_t> bytes);

  const qv::zip::Archive& archive() const { return archive_; }

  // The part's text as read_part_text gives it, unpacked the first time only.
  const std::optional<std::string>& part_text(std::string_view path) const;

  // The relationships of a part ("word/document.xml" takes "word/_rels/document.xml.rels"),
  // in the order written; none when they cannot be read.
  const std::vector<Relationship>& relationships(std::string_view part) const;

 private:
  struct ReadSoFar {
    std::mutex mutex;  // readers of a part may run on threads of their own
    std::map<std::string, std::optional<std::string>, std::less<>> texts;
    std::map<std::string, std::vector<Relationship>, std::less<>> relationships;
  };

  explicit OpenedPackage(qv::zip::Archive archive)
      : archive_(std::move(archive)), read_(std::make_unique<ReadSoFar>()) {}

  qv::zip::Archive archive_;
  std::unique_ptr<ReadSoFar> read_;
};

}  // namespace kestrevane::parser
