// altChunk parts of a document part replaced by WordprocessingML built from their HTML or
// MHTML, and the package rewritten around the changed document part.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "kestrevane/convert.h"
#include "kestrevane/parser/docx/html/html_import.h"
#include "kestrevane/xml/event.h"
#include "kestrevane/xml/namespaces.h"
#include "zip/archive.h"

namespace kestrevane::parser::docx::inline package {

inline constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kRelationshipsNamespaceStrict = "http://purl.oclc.org/ooxml/officeDocument/relationships";
inline constexpr std::string_view kPackageRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";

// Exactly the expected namespace, or the strict form of the WordprocessingML main and the
// officeDocument relationships namespaces.
bool namespace_matches(const xml::Resolved& resolved, std::string_view expected);

// The entry's whole content: "import part is missing" or "import part could not be read".
qv::base::Result<std::vector<std::uint8_t>> read_package_part(const qv::zip::Archive& archive, std::string_view name);

struct ChunkRelationship {
  std::string target;
  std::string rel_type;
  bool external = false;
};

using ChunkRelationshipMap = std::map<std::string, ChunkRelationship>;

// Relationship elements in the package relationships namespace only.
ChunkRelationshipMap read_chunk_relationships(std::string_view rels_xml);

qv::base::Result<std::string> resolve_import_part_path(std::string_view target);
std::optional<std::string> lookup_part_content_type(std::string_view content_types_xml, std::string_view path);

qv::base::Result<html::HtmlImportResult> import_alt_chunk(const xml::Event& element, const xml::NamespaceScope& scope,
                                                 const ChunkRelationshipMap& relationships,
                                                 const qv::zip::Archive& archive, std::string_view content_types);

// "before" becomes "0" on the autospaced first paragraph of the body and of every cell,
// as Word drops the space above the first paragraph of a page or cell.
ConvertOutcome<std::string> suppress_first_paragraph_autospacing(std::string_view document_xml);

// The document part with every altChunk replaced; none when it holds no altChunk element.
struct ChunkRewrite {
  std::optional<std::string> document_xml;
  std::vector<ConversionWarning> warnings;
};
ConvertOutcome<ChunkRewrite> replace_alt_chunks(std::string_view document_xml, const qv::zip::Archive& archive);

// The input archive with "word/document.xml" replaced, every other entry copied raw.
ConvertOutcome<std::vector<std::uint8_t>> rewrite_document_part(const qv::zip::Archive& archive,
                                                                std::string_view document_xml);

}  // namespace kestrevane::parser::docx::package
