/*
 * Replaces the altChunk elements of a document part with WordprocessingML built from the HTML or
 * MHTML parts they point to, and repacks the archive around changed document text.
 * replace_alt_chunks drives the work: it loads relationships and content types once, streams the
 * document from reader to writer, and hands each altChunk to import_alt_chunk, which goes from
 * relationship id to part path, content type and decoder. A chunk that fails to import becomes a
 * warning and drops out of the text, while a read error in the document XML fails the whole
 * rewrite. The spacing pass runs last, over the finished output.
 */
#include "kestrevane/parser/docx/package/altchunk.h"

#include <algorithm>

#include "kestrevane/parser/docx/package/docx_skipped_warnings.h"
#include "kestrevane/parser/docx/html/html_import.h"
#include "kestrevane/parser/docx/html/mime.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/escape.h"
#include "kestrevane/xml/reader.h"
#include "kestrevane/xml/writer.h"
#include "zip/writer.h"

namespace kestrevane::parser::docx::inline package {

namespace {

using qv::base::fail;
using qv::base::Result;

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// The result is a view into the caller's text and must not outlive it; text of nothing but white
// space gives an empty view.
std::string_view trim_ascii(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// Takes the whole content type rather than the bare media type, so parameters such as a charset
// still reach the decoding step.
Result<html::HtmlImportResult> decode_html_chunk(const std::string& content_type,
                                                 const std::vector<std::uint8_t>& bytes) {
  const std::string_view text_bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto text = html::decode_html_part(content_type, text_bytes);
  if (!text) return std::move(text).take_error();
  return html::import_html_chunk(*text);
}

Result<html::HtmlImportResult> decode_mhtml_chunk(const std::vector<std::uint8_t>& bytes) {
  auto parsed = html::parse_mime_message(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!parsed) return fail("MHTML message is invalid");
  // The result is wrapped twice: an empty outer value means no HTML body was found, while a failed
  // inner one carries its own error. The outer one has to be tested first.
  auto body = html::find_mhtml_html_body(*parsed);
  if (!body) return fail("MHTML has no HTML body");
  if (!*body) return std::move(*body).take_error();
  return html::import_html_chunk(body->value());
}

// Matches the local name under any prefix and stops at the first match, so an unreadable value
// there gives none even if a later attribute would match.
std::optional<std::string> attribute_by_local(const xml::Event& event, std::string_view local) {
  for (const xml::Attribute& attribute : event.attributes()) {
    if (attribute.local_name() != local) continue;
    auto value = attribute.value();
    if (!value) return std::nullopt;
    return value->str();
  }
  return std::nullopt;
}

}  // namespace

bool namespace_matches(const xml::Resolved& resolved, std::string_view expected) {
  if (!resolved.bound()) return false;
  if (resolved.uri == expected) return true;
  // The leniency runs one way: a caller expecting the transitional namespace also accepts the
  // strict one, but a caller expecting the strict one gets no match for the transitional.
  if (expected == kWordprocessingMlTransitional && resolved.uri == kWordprocessingMlStrict) return true;
  return expected == kRelationshipsNamespace && resolved.uri == kRelationshipsNamespaceStrict;
}

Result<std::vector<std::uint8_t>> read_package_part(const qv::zip::Archive& archive, std::string_view name) {
  const auto index = archive.find(name);
  if (!index) return fail("import part is missing");
  // The read is capped at kMaxPartBytes, and a part that cannot be read within it is reported as
  // unreadable.
  auto bytes = archive.read_bytes(*index, kMaxPartBytes);
  if (!bytes) return fail("import part could not be read");
  return std::move(bytes).value();
}

// Maps each relationship Id to its target, type and mode. A read error ends the loop like the end
// of the text does, so relationships read before it are kept, and empty text gives an empty map.
// When an Id occurs twice, the later element replaces the earlier.
ChunkRelationshipMap read_chunk_relationships(std::string_view text) {
  ChunkRelationshipMap map;
  xml::Reader reader(text, {.resolve_namespaces = true});
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    if (!event->opens() || event->local_name() != "Relationship") continue;
    if (!namespace_matches(reader.resolve_element(*event), kPackageRelationshipsNamespace)) continue;
    const AttributeMap attributes = [&] {
      AttributeMap out;
      for (const xml::Attribute& attribute : event->attributes()) {
        // Keys drop the prefix, and an attribute whose value cannot be read is treated as absent.
        if (auto value = attribute.value()) out.insert_or_assign(std::string(attribute.local_name()), value->str());
      }
      return out;
    }();
    const auto id = attributes.find("Id");
    if (id == attributes.end()) continue;
    ChunkRelationship relationship;
    if (const auto t = attributes.find("Target"); t != attributes.end()) relationship.target = t->second;
    if (const auto t = attributes.find("Type"); t != attributes.end()) relationship.rel_type = t->second;
    // An absent TargetMode leaves the relationship internal, the default of the struct.
    if (const auto t = attributes.find("TargetMode"); t != attributes.end()) relationship.external = t->second == "External";
    map.insert_or_assign(id->second, std::move(relationship));
  }
  return map;
}

// Turns a relationship target into an archive entry name without a leading slash. Relative targets
// start from the folder "word": "a.htm" gives "word/a.htm", "../chunks/a.htm" pops "word" and
// gives "chunks/a.htm", and "/chunks/a.htm" starts from the root and gives the same. "../../a.htm"
// fails, as the second ".." finds no segment left to pop.
Result<std::string> resolve_import_part_path(std::string_view target) {
  // The colon rules out targets with a scheme, such as "http:"; queries, fragments and backslashes
  // are refused too, so what remains is a plain slash-separated path.
  if (target.find_first_of("\\:?#") != std::string_view::npos) return fail("invalid import part URI");
  std::vector<std::string_view> segments;
  if (!target.starts_with('/')) segments.push_back("word");
  while (true) {
    const std::size_t slash = target.find('/');
    // With no slash left, substr takes the whole rest, so the last segment is handled before the
    // loop breaks.
    const std::string_view piece = target.substr(0, slash);
    if (piece == "..") {
      if (segments.empty()) return fail("import part URI escapes the package");
      segments.pop_back();
    } else if (!piece.empty() && piece != ".") {
      segments.push_back(piece);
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

// Finds a part's content type with an Override taking precedence wherever it stands: a matching
// one returns at once, while a matching Default is held until the end of the text. Among several
// matching Defaults the last one counts. A read error returns whatever Default was found before
// it.
std::optional<std::string> lookup_part_content_type(std::string_view text, std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  std::optional<std::string> found;
  xml::Reader reader(text);
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return found;
    if (!event->opens()) continue;
    if (event->local_name() == "Override") {
      auto part = attribute_by_local(*event, "PartName");
      if (!part) continue;
      // PartName is written with a leading slash, but resolve_import_part_path yields paths
      // without one, so the slashes come off before comparing.
      std::string_view name = *part;
      while (name.starts_with('/')) name.remove_prefix(1);
      if (name == path) return attribute_by_local(*event, "ContentType");
    } else if (event->local_name() == "Default") {
      const auto ext = attribute_by_local(*event, "Extension");
      if (ext && *ext == extension) found = attribute_by_local(*event, "ContentType");
    }
  }
}

// Each step depends on the one before it, and the first failure becomes the message that
// replace_alt_chunks puts in its warning. The external check comes before any path is resolved, so
// an outside target is not looked up in the archive.
Result<html::HtmlImportResult> import_alt_chunk(const xml::Event& element, const xml::NamespaceScope& scope,
                                       const ChunkRelationshipMap& relationships, const qv::zip::Archive& archive,
                                       std::string_view content_types) {
  std::optional<std::string> id;
  for (const xml::Attribute& attribute : element.attributes()) {
    // The relationship id is a prefixed attribute such as r:id; an unprefixed id belongs to no
    // namespace and is passed over.
    if (attribute.local_name() != "id" || attribute.prefix().empty()) continue;
    if (!namespace_matches(scope.resolve_attribute(attribute.name), kRelationshipsNamespace)) continue;
    if (auto value = attribute.value()) {
      id = value->str();
      break;
    }
  }
  // A missing id is mapped to end() as well, so it and an id without a relationship share one
  // error.
  const auto relationship = id ? relationships.find(*id) : relationships.end();
  if (relationship == relationships.end()) return fail("altChunk relationship is missing");
  if (relationship->second.external) return fail("external altChunk imports are not fetched");
  const std::string_view type = relationship->second.rel_type;
  // Comparing the last segment in lower case lets one test cover different namespace forms: a type
  // ending in "/relationships/aFChunk" is cut to "aFChunk" and becomes "afchunk". A type without a
  // slash is compared whole.
  const std::string_view last = type.substr(type.rfind('/') == std::string_view::npos ? 0 : type.rfind('/') + 1);
  if (lower_ascii(last) != "afchunk") return fail("altChunk relationship has the wrong type");
  auto path = resolve_import_part_path(relationship->second.target);
  if (!path) return std::move(path).take_error();
  const auto content_type = lookup_part_content_type(content_types, *path);
  if (!content_type) return fail("import content type is missing");
  auto bytes = read_package_part(archive, *path);
  if (!bytes) return std::move(bytes).take_error();
  // Parameters are cut off for the comparison: "Text/HTML; charset=utf-8" becomes "text/html".
  // Without a semicolon, find returns npos and substr keeps the whole value.
  const std::string media = lower_ascii(trim_ascii(std::string_view(*content_type).substr(0, content_type->find(';'))));
  if (media == "text/html" || media == "application/xhtml+xml") return decode_html_chunk(*content_type, *bytes);
  if (media == "multipart/related" || media == "message/rfc822") return decode_mhtml_chunk(*bytes);
  return fail("unsupported altChunk content type: " + *content_type);
}

// Copies the XML event by event and changes just the spacing element of a first paragraph. A stack
// holds the open bodies and cells, so paragraphs of a nested table are judged against their own
// cell and the outer container is current again once that cell ends. Depth is the number of
// elements open around an element: with document at 0 and body at 1, a paragraph is at 2, its
// properties at 3 and their spacing at 4.
ConvertOutcome<std::string> suppress_first_paragraph_autospacing(std::string_view text) {
  struct Container {
    std::size_t depth = 0;
    bool has_block = false;
  };
  std::vector<Container> containers;
  std::size_t open = 0;  // elements open around the current event
  std::optional<std::size_t> first_paragraph;
  bool in_first_paragraph = false;
  xml::Reader reader(text, {.resolve_namespaces = true});
  xml::Writer writer;
  while (true) {
    auto event = reader.next();
    if (!event) return ConvertError::parse(event.error());
    if (event->is(xml::EventKind::Eof)) break;
    if (event->is(xml::EventKind::End)) {
      // The count drops first, so that open again equals the depth recorded when the ending
      // element started; the two comparisons below rely on that.
      if (open > 0) --open;
      if (!containers.empty() && containers.back().depth == open) containers.pop_back();
      if (in_first_paragraph && first_paragraph == open) in_first_paragraph = false;
      writer.write(*event);
      continue;
    }
    if (!event->opens()) {
      writer.write(*event);
      continue;
    }
    const std::size_t depth = open;
    // An empty element has no end event to lower the count again, so it must not raise it.
    if (event->is(xml::EventKind::Start)) ++open;
    if (!namespace_matches(reader.resolve_element(*event), kWordprocessingMlTransitional)) {
      writer.write(*event);
      continue;
    }
    const std::string_view local = event->local_name();
    // Only direct children of the innermost body or cell count as blocks.
    if ((local == "p" || local == "tbl") && !containers.empty() && depth == containers.back().depth + 1) {
      Container& container = containers.back();
      // A table as the first block also sets has_block, so a paragraph after it is not first and
      // keeps its spacing.
      const bool first = local == "p" && !container.has_block;
      if (first) first_paragraph = depth;
      in_first_paragraph = first;
      container.has_block = true;
    }
    // An empty body or cell would have no end event to pop it, so it is not pushed.
    if ((local == "body" || local == "tc") && event->is(xml::EventKind::Start)) containers.push_back({depth, false});
    bool rewritten = false;
    if (in_first_paragraph && local == "spacing" && first_paragraph && depth == *first_paragraph + 2) {
      bool autospaced = false;
      // The edit is collected before it is known whether autospacing is on, because the two
      // attributes can come in either order.
      std::vector<xml::AttributeEdit> edits;
      for (const xml::Attribute& attribute : event->attributes()) {
        if (!namespace_matches(reader.resolve_attribute(attribute), kWordprocessingMlTransitional)) continue;
        if (attribute.local_name() == "beforeAutospacing") {
          const auto value = attribute.value();
          autospaced = value && (value->str() == "true" || value->str() == "on" || value->str() == "1");
        } else if (attribute.local_name() == "before") {
          edits.push_back({attribute.name, std::string_view("0")});
        }
      }
      // Without an existing "before" there is nothing to edit, and the element is copied unchanged
      // rather than given the attribute.
      if (autospaced && !edits.empty()) {
        writer.write_start(*event, edits);
        rewritten = true;
      }
    }
    if (!rewritten) writer.write(*event);
  }
  return writer.take();
}

ConvertOutcome<ChunkRewrite> replace_alt_chunks(std::string_view document_xml, const qv::zip::Archive& archive) {
  ChunkRewrite out;
  std::string rels;
  // Failing to read either of these two parts is not fatal: its text stays empty, and each
  // altChunk then ends as a warning.
  if (auto bytes = read_package_part(archive, "word/_rels/document.xml.rels")) rels.assign(bytes->begin(), bytes->end());
  std::string content_types;
  if (auto bytes = read_package_part(archive, "[Content_Types].xml")) {
    content_types.assign(bytes->begin(), bytes->end());
  }
  const ChunkRelationshipMap relationships = read_chunk_relationships(rels);
  xml::Reader reader(document_xml, {.resolve_namespaces = true});
  xml::Writer writer;
  bool met = false;
  // Counts the open elements of an altChunk being dropped: its start tag sets 1, a nested start
  // makes it 2, and the two end tags bring it back to 0. The altChunk's own end tag is swallowed
  // too.
  std::size_t skip = 0;
  while (true) {
    auto event = reader.next();
    if (!event) return ConvertError::parse("DOCX import XML: " + event.error());
    if (event->is(xml::EventKind::Eof)) break;
    if (skip > 0) {
      if (event->is(xml::EventKind::Start)) ++skip;
      if (event->is(xml::EventKind::End)) --skip;
      continue;
    }
    if (event->opens() && event->local_name() == "altChunk" &&
        namespace_matches(reader.resolve_element(*event), kWordprocessingMlTransitional)) {
      auto imported = import_alt_chunk(*event, reader.namespaces(), relationships, archive, content_types);
      if (imported) {
        push_docx_skipped_warnings(out.warnings, std::move(imported->warnings));
        // The markup goes in unparsed here, but the spacing pass reads it again, so a read error
        // in it would fail the whole rewrite.
        writer.write_raw(imported->wordprocessingml);
      } else {
        out.warnings.push_back(ConversionWarning::skipped("DOCX", imported.error()));
      }
      // Set for failed imports too, since dropping the element has already changed the document.
      met = true;
      if (event->is(xml::EventKind::Start)) skip = 1;
      continue;
    }
    writer.write(*event);
  }
  if (!met) return out;
  auto zeroed = suppress_first_paragraph_autospacing(writer.output());
  if (!zeroed) return zeroed.error();
  out.document_xml = std::move(zeroed).value();
  return out;
}

// Entries keep their order. Without an entry named "word/document.xml" the new text is not added,
// and any failed entry ends the rewrite with an error.
ConvertOutcome<std::vector<std::uint8_t>> rewrite_document_part(const qv::zip::Archive& archive,
                                                                std::string_view document_xml) {
  qv::zip::Writer writer;
  for (std::size_t i = 0; i < archive.size(); ++i) {
    const qv::zip::Entry& entry = archive.entry(i);
    auto raw = archive.compressed_data(i);
    if (!raw) return ConvertError::parse(raw.error());
    if (entry.name == "word/document.xml") {
      qv::zip::WriteOptions options;
      // The replaced part keeps the entry's compression method, and a stored entry gets level 0 to
      // match.
      options.method = entry.method;
      if (entry.method == qv::zip::Method::Stored) options.level = 0;
      auto added = writer.add(entry.name, document_xml, options);
      if (!added) return ConvertError::parse(added.error());
    } else {
      auto added = writer.add_raw(archive, i);
      if (!added) return ConvertError::parse(added.error());
    }
  }
  auto bytes = writer.finish();
  if (!bytes) return ConvertError::parse(bytes.error());
  return std::move(bytes).value();
}

}  // namespace kestrevane::parser::docx::package
