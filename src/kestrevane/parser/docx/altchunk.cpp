/*
 * Replaces the altChunk elements of a Word document with paragraphs made from the HTML or MHTML
 * parts they point to. replace_alt_chunks copies the document's events to a writer and, at an
 * altChunk, follows its relationship id to a part path, a content type and the bytes, which are
 * decoded by GMime and flattened to plain paragraphs. An import that fails becomes a warning and
 * the element is dropped, while XML that does not parse ends the whole conversion. A second pass
 * then adjusts spacing on the merged XML, and rewrite_document_part puts the result back into a
 * copy of the package.
 */
#include "kestrevane/parser/docx/altchunk.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>

#include "kestrevane/docx_skipped_warnings.h"
#include "kestrevane/parser/html_document.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/escape.h"
#include "kestrevane/xml/reader.h"
#include "kestrevane/xml/writer.h"
#include "zip/writer.h"

namespace kestrevane::parser::docx {

namespace {

using qv::base::fail;
using qv::base::Result;

// LIMITS: multipart nesting deeper than this is not searched.
constexpr std::size_t kMaxMimeDepth = 64;

// Changes A to Z alone and ignores the locale; bytes outside ASCII pass through as they are.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

std::string_view trim_ascii(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// GMime has to be initialized before its first use, and call_once keeps concurrent conversions
// from running that twice.
void init_mime() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

// GMime streams, parsers and messages are all GObjects, so one deleter that drops a reference
// serves them all.
struct GObjectUnref {
  void operator()(void* object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// The local stream and parser references are released on return, and the caller owns the message.
// The result is null when no message could be constructed.
GPtr<GMimeMessage> parse_mime(std::string_view bytes) {
  init_mime();
  GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  return GPtr<GMimeMessage>(g_mime_parser_construct_message(parser.get(), nullptr));
}

// GMime decodes the part's charset and returns an allocated string, which has to be given back
// with g_free after the copy. Objects that are not text parts give none.
std::optional<std::string> text_part_text(GMimeObject* object) {
  if (!GMIME_IS_TEXT_PART(object)) return std::nullopt;
  char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(object));
  if (!text) return std::nullopt;
  std::string out(text);
  g_free(text);
  return out;
}

// The first text/html part, depth first: none when there is none, an error when that
// part does not decode.
std::optional<Result<std::string>> find_mhtml_html_body(GMimeObject* object, std::size_t depth) {
  if (!object || depth > kMaxMimeDepth) return std::nullopt;
  GMimeContentType* type = g_mime_object_get_content_type(object);
  if (type && g_mime_content_type_is_type(type, "text", "html")) {
    auto text = text_part_text(object);
    if (!text) return Result<std::string>(fail("MHTML text decoding failed"));
    return Result<std::string>(std::move(*text));
  }
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) {
      // An error counts as found too, so a text/html part that does not decode ends the search
      // instead of letting a later sibling take its place.
      if (auto found = find_mhtml_html_body(g_mime_multipart_get_part(multipart, i), depth + 1)) return found;
    }
  } else if (GMIME_IS_MESSAGE_PART(object)) {
    GMimeMessage* message = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
    if (message) return find_mhtml_html_body(g_mime_message_get_mime_part(message), depth + 1);
  }
  return std::nullopt;
}

// Names that end the running paragraph. br and hr are among them, so a line break in the HTML
// starts a new paragraph rather than a break inside a run.
bool is_block_element(std::string_view name) {
  static const std::set<std::string_view> kBlocks = {
      "address", "article", "aside", "blockquote", "body", "br", "caption", "dd", "div", "dl", "dt",
      "figcaption", "figure", "footer", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "li",
      "main", "nav", "ol", "p", "pre", "section", "table", "tbody", "td", "tfoot", "th", "thead", "tr", "ul"};
  return kBlocks.contains(name);
}

// Builds paragraph markup during a walk of the HTML tree. pending holds the text of the paragraph
// being gathered and markup the finished ones; last_was_space starts true so that leading white
// space is dropped. Formatting is not carried over, as each paragraph gets one plain run.
struct HtmlText {
  std::string markup;
  std::string pending;
  bool last_was_space = true;
  bool saw_image = false;

  void flush() {
    // text() lets through at most one space in a row, so removing one is enough to clear the end.
    // A paragraph left empty by this writes nothing.
    if (!pending.empty() && pending.back() == ' ') pending.pop_back();
    if (!pending.empty()) {
      // Each paragraph declares the w prefix itself, so the markup holds together whatever
      // prefixes the receiving document binds.
      markup += "<w:p xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:r><w:t "
                "xml:space=\"preserve\">";
      xml::append_escaped_text(markup, pending);
      markup += "</w:t></w:r></w:p>";
    }
    pending.clear();
    last_was_space = true;
  }

  // Collapses white space as it goes: "  a \n b " leaves "a b " in pending. The flag outlives the
  // call, so a space ending one inline element and one starting the next still make a single
  // space.
  void text(std::string_view text) {
    for (const char c : text) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        if (!last_was_space) pending += ' ';
        last_was_space = true;
      } else {
        pending += c;
        last_was_space = false;
      }
    }
  }

  void walk(const GumboNode* node) {
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
      text(node->v.text.text);
      return;
    }
    // Comments and other node types give no text.
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return;
    const std::string_view name = html_element_name(node);
    if (name == "script" || name == "style" || name == "head" || name == "template") return;
    if (name == "img") saw_image = true;
    const bool block = is_block_element(name);
    // Flushing on both sides keeps text around a block apart from the text within it:
    // "a<div>b</div>c" becomes three paragraphs. An inline element does not flush, so its text
    // joins the current paragraph.
    if (block) flush();
    const GumboVector& children = node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) walk(static_cast<const GumboNode*>(children.data[i]));
    if (block) flush();
  }
};

// Puts a MIME header before the part's bytes so that GMime does the charset conversion. A content
// type naming no charset gets utf-8: "text/html" turns into "Content-Type: text/html;
// charset=utf-8". The empty line after it ends the headers, and the bytes follow as the body.
Result<ImportedChunk> decode_html_chunk(const std::string& content_type, const std::vector<std::uint8_t>& bytes) {
  const std::string suffix = lower_ascii(content_type).find("charset=") == std::string::npos ? "; charset=utf-8" : "";
  std::string message = "Content-Type: " + content_type + suffix + "\r\n\r\n";
  message.append(bytes.begin(), bytes.end());
  GPtr<GMimeMessage> parsed = parse_mime(message);
  if (!parsed || !g_mime_message_get_mime_part(parsed.get())) return fail("HTML charset header is invalid");
  auto text = text_part_text(g_mime_message_get_mime_part(parsed.get()));
  if (!text) return fail("HTML text decoding failed");
  return import_html_chunk(*text);
}

Result<ImportedChunk> decode_mhtml_chunk(const std::vector<std::uint8_t>& bytes) {
  GPtr<GMimeMessage> parsed =
      parse_mime(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!parsed) return fail("MHTML message is invalid");
  auto body = find_mhtml_html_body(g_mime_message_get_mime_part(parsed.get()), 0);
  // The outer optional tells a message without HTML from the next test, where an HTML part was
  // found but could not be decoded.
  if (!body) return fail("MHTML has no HTML body");
  if (!*body) return std::move(*body).take_error();
  return import_html_chunk(body->value());
}

// Prefixes are ignored and the first attribute with the local name decides. If its value does not
// decode the answer is none, even if another attribute would match.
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

// For the WordprocessingML and relationships namespaces the Strict form is accepted where the
// Transitional one is expected; others have to be equal. A name bound to no namespace never
// matches.
bool namespace_matches(const xml::Resolved& resolved, std::string_view expected) {
  if (!resolved.bound()) return false;
  if (resolved.uri == expected) return true;
  if (expected == kWordprocessingMlTransitional && resolved.uri == kWordprocessingMlStrict) return true;
  return expected == kRelationshipsNamespace && resolved.uri == kRelationshipsNamespaceStrict;
}

Result<std::vector<std::uint8_t>> read_package_part(const qv::zip::Archive& archive, std::string_view name) {
  const auto index = archive.find(name);
  if (!index) return fail("import part is missing");
  auto bytes = archive.read_bytes(*index, kMaxPartBytes);
  if (!bytes) return fail("import part could not be read");
  return std::move(bytes).value();
}

// Maps relationship ids to their targets. A read error ends the loop and keeps the entries found
// so far, an entry without an Id is passed over, and the last of two equal Ids wins.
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
        if (auto value = attribute.value()) out.insert_or_assign(std::string(attribute.local_name()), value->str());
      }
      return out;
    }();
    const auto id = attributes.find("Id");
    if (id == attributes.end()) continue;
    ChunkRelationship relationship;
    if (const auto t = attributes.find("Target"); t != attributes.end()) relationship.target = t->second;
    if (const auto t = attributes.find("Type"); t != attributes.end()) relationship.rel_type = t->second;
    if (const auto t = attributes.find("TargetMode"); t != attributes.end()) relationship.external = t->second == "External";
    map.insert_or_assign(id->second, std::move(relationship));
  }
  return map;
}

// Turns a relationship target into an entry name without a leading slash. Relative targets start
// from "word", the folder of the document part: "a/./b.htm" gives "word/a/b.htm", "../b.htm" gives
// "b.htm" and "/x/b.htm" gives "x/b.htm".
Result<std::string> resolve_import_part_path(std::string_view target) {
  // The colon rules out targets with a scheme or drive letter, and "?" and "#" those with a query
  // or fragment, none of which name a package entry.
  if (target.find_first_of("\\:?#") != std::string_view::npos) return fail("invalid import part URI");
  std::vector<std::string_view> segments;
  if (!target.starts_with('/')) segments.push_back("word");
  while (true) {
    const std::size_t slash = target.find('/');
    const std::string_view piece = target.substr(0, slash);
    if (piece == "..") {
      // With no segment left, ".." would climb above the package root, as in "../../b.htm".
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

// An Override for the exact part beats a Default for its extension. A matching Default is
// therefore just remembered, since an Override may still follow, while a matching Override returns
// at once. Of several matching Defaults the last one counts.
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
      // Part names begin with a slash and path does not, so the slashes go before the comparison.
      std::string_view name = *part;
      while (name.starts_with('/')) name.remove_prefix(1);
      if (name == path) return attribute_by_local(*event, "ContentType");
    } else if (event->local_name() == "Default") {
      const auto ext = attribute_by_local(*event, "Extension");
      if (ext && *ext == extension) found = attribute_by_local(*event, "ContentType");
    }
  }
}

Result<ImportedChunk> import_html_chunk(std::string_view html) {
  const HtmlDocument document = HtmlDocument::parse(html);
  HtmlText text;
  text.walk(document.document());
  // Text that is still pending after the walk would be lost without this flush; it adds nothing
  // when the last block has already flushed.
  text.flush();
  ImportedChunk out{std::move(text.markup), {}};
  // One warning covers the chunk, however many images it holds.
  if (text.saw_image) out.warnings.push_back("HTML images are not supported in altChunk imports; surrounding text is retained");
  return out;
}

// Follows one altChunk from its relationship id to the imported markup. The checks run in order
// and the first that fails gives the error, which replace_alt_chunks reports as a warning.
Result<ImportedChunk> import_alt_chunk(const xml::Event& element, const xml::NamespaceScope& scope,
                                       const ChunkRelationshipMap& relationships, const qv::zip::Archive& archive,
                                       std::string_view content_types) {
  std::optional<std::string> id;
  for (const xml::Attribute& attribute : element.attributes()) {
    // An attribute without a prefix belongs to no namespace, so a bare id cannot be the
    // relationship id.
    if (attribute.local_name() != "id" || attribute.prefix().empty()) continue;
    if (!namespace_matches(scope.resolve_attribute(attribute.name), kRelationshipsNamespace)) continue;
    if (auto value = attribute.value()) {
      id = value->str();
      break;
    }
  }
  const auto relationship = id ? relationships.find(*id) : relationships.end();
  if (relationship == relationships.end()) return fail("altChunk relationship is missing");
  if (relationship->second.external) return fail("external altChunk imports are not fetched");
  const std::string_view type = relationship->second.rel_type;
  // Comparing the last path segment alone, without regard to case, accepts the relationship type
  // under any base URI: a type ending in "/aFChunk" gives "afchunk".
  const std::string_view last = type.substr(type.rfind('/') == std::string_view::npos ? 0 : type.rfind('/') + 1);
  if (lower_ascii(last) != "afchunk") return fail("altChunk relationship has the wrong type");
  auto path = resolve_import_part_path(relationship->second.target);
  if (!path) return std::move(path).take_error();
  const auto content_type = lookup_part_content_type(content_types, *path);
  if (!content_type) return fail("import content type is missing");
  auto bytes = read_package_part(archive, *path);
  if (!bytes) return std::move(bytes).take_error();
  // Parameters are cut off for the choice of decoder, so "Text/HTML; charset=x" is matched as
  // "text/html". The full content type still goes to decode_html_chunk, which needs the charset.
  const std::string media = lower_ascii(trim_ascii(std::string_view(*content_type).substr(0, content_type->find(';'))));
  if (media == "text/html" || media == "application/xhtml+xml") return decode_html_chunk(*content_type, *bytes);
  if (media == "multipart/related" || media == "message/rfc822") return decode_mhtml_chunk(*bytes);
  return fail("unsupported altChunk content type: " + *content_type);
}

// Sets the w:before value to 0 on a paragraph that is the first block of the body or of a table
// cell and has beforeAutospacing switched on. The rest is copied through. The stack of open
// elements tells where the current event stands; self-closing elements never enter it, because no
// End would pop them.
ConvertOutcome<std::string> zero_leading_autospacing(std::string_view text) {
  struct Open {
    std::string_view local;
    bool in_w = false;
    bool block_seen = false;  // body and tc: their first block-level child has come
    bool leading = false;     // a p that is that first child
  };
  std::vector<Open> open;
  xml::Reader reader(text, {.resolve_namespaces = true});
  xml::Writer writer;
  while (true) {
    auto event = reader.next();
    if (!event) return ConvertError::parse(event.error());
    if (event->is(xml::EventKind::Eof)) break;
    if (event->is(xml::EventKind::End)) {
      if (!open.empty()) open.pop_back();
      writer.write(*event);
      continue;
    }
    if (!event->opens()) {
      writer.write(*event);
      continue;
    }
    Open entry{event->local_name(), is_wordprocessingml_namespace(reader.resolve_element(*event))};
    bool rewritten = false;
    // A table counts as the first block too: it uses up the parent's block_seen, so a paragraph
    // after it is not leading. Only direct children are considered, so a p wrapped in another
    // element does not qualify.
    if (entry.in_w && (entry.local == "p" || entry.local == "tbl") && !open.empty()) {
      Open& parent = open.back();
      if (parent.in_w && (parent.local == "body" || parent.local == "tc") && !parent.block_seen) {
        parent.block_seen = true;
        entry.leading = entry.local == "p";
      }
    }
    // The event itself is not on the stack yet. For a spacing in p and pPr the top entry is pPr
    // and the one below it is p, which carries the leading mark.
    if (entry.in_w && entry.local == "spacing" && open.size() >= 2 && open[open.size() - 2].leading &&
        open.back().in_w && open.back().local == "pPr") {
      const AttributeMap attributes = collect_w_attributes(*event, reader.namespaces());
      const auto autospacing = attributes.find("beforeAutospacing");
      if (autospacing != attributes.end() &&
          (autospacing->second == "true" || autospacing->second == "on" || autospacing->second == "1")) {
        for (const xml::Attribute& attribute : event->attributes()) {
          if (attribute.local_name() != "before") continue;
          if (!is_wordprocessingml_namespace(reader.resolve_attribute(attribute))) continue;
          // The edit reuses the attribute's name as written, so the document's own prefix is kept.
          // A spacing with no before attribute is copied unchanged.
          const xml::AttributeEdit edit{attribute.name, std::string_view("0")};
          writer.write_start(*event, std::span<const xml::AttributeEdit>(&edit, 1));
          rewritten = true;
          break;
        }
      }
    }
    if (!rewritten) writer.write(*event);
    if (event->is(xml::EventKind::Start)) open.push_back(entry);
  }
  return writer.take();
}

// Leaves document_xml unset when the document has no altChunk, which tells the caller to keep the
// original package. Once one is met the new XML is returned even if its import failed, since the
// element has been taken out.
ConvertOutcome<ChunkRewrite> replace_alt_chunks(std::string_view document_xml, const qv::zip::Archive& archive) {
  ChunkRewrite out;
  std::string rels;
  // A package without this part or the content types is not an error here. The text stays empty,
  // the lookups for a chunk then fail, and the user gets a warning per altChunk.
  if (auto bytes = read_package_part(archive, "word/_rels/document.xml.rels")) rels.assign(bytes->begin(), bytes->end());
  std::string content_types;
  if (auto bytes = read_package_part(archive, "[Content_Types].xml")) {
    content_types.assign(bytes->begin(), bytes->end());
  }
  const ChunkRelationshipMap relationships = read_chunk_relationships(rels);
  xml::Reader reader(document_xml, {.resolve_namespaces = true});
  xml::Writer writer;
  bool met = false;
  std::size_t skip = 0;
  while (true) {
    auto event = reader.next();
    if (!event) return ConvertError::parse("DOCX import XML: " + event.error());
    if (event->is(xml::EventKind::Eof)) break;
    // skip counts the open elements of a dropped altChunk, itself included. It starts at 1, rises
    // with each nested Start, and returns to 0 on the altChunk's own End, which is dropped as
    // well. A self-closing altChunk has nothing to skip.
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
        writer.write_raw(imported->markup);
      } else {
        out.warnings.push_back(ConversionWarning::skipped("DOCX", imported.error()));
      }
      met = true;
      if (event->is(xml::EventKind::Start)) skip = 1;
      continue;
    }
    writer.write(*event);
  }
  if (!met) return out;
  // This has to run on the merged XML, because an imported paragraph may now be the first block
  // and take that place from the one after it.
  auto zeroed = zero_leading_autospacing(writer.output());
  if (!zeroed) return zeroed.error();
  out.document_xml = std::move(zeroed).value();
  return out;
}

// Copies the package entry by entry in the same order and swaps in the new document part. The
// other entries are taken over in compressed form, without being unpacked.
ConvertOutcome<std::vector<std::uint8_t>> rewrite_document_part(const qv::zip::Archive& archive,
                                                                std::string_view document_xml) {
  qv::zip::Writer writer;
  for (std::size_t i = 0; i < archive.size(); ++i) {
    const qv::zip::Entry& entry = archive.entry(i);
    auto raw = archive.compressed_data(i);
    if (!raw) return ConvertError::parse(raw.error());
    if (entry.name == "word/document.xml") {
      qv::zip::WriteOptions options;
      // The document part keeps its compression method, and a stored one is written at level 0.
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

}  // namespace kestrevane::parser::docx
