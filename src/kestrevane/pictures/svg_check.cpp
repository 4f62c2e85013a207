/*
 * Decides whether an SVG is small enough for the engine to parse and draw. One pass over the XML
 * events builds a flat list of nodes with their children, ids and <use> targets, and checks
 * embedded pictures and entity declarations on the way. Only after that pass can the expanded size
 * be counted, because a <use> may point to an element further down. Embedded SVGs go through the
 * same check one level deeper, so check_svg and check_embedded_picture call each other.
 */
#include "kestrevane/pictures/svg_check.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "image/decode.h"
#include "image/jpeg_coding.h"
#include "image/limits.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::pictures {
namespace {

namespace img = qv::image;
using qv::base::fail;
using qv::base::Result;

// An SVG embedded in an SVG is read by the same reader; deeper nesting is refused.
constexpr int kMaxEmbeddedSvgLevels = 2;
// A chain of <use> through <use> is followed this deep at most.
constexpr std::size_t kMaxUseChain = 1024;

// One element, known by its index in the node list; the root is 0. Children are indexes and not
// pointers, because the list reallocates as it grows. use_target holds the id without its '#'.
struct Node {
  std::vector<std::uint32_t> children;
  std::optional<std::string> use_target;
  bool filtered = false;  // drawn through a filter
};

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A `filter` attribute, or a style holding one, that names a filter.
bool names_filter(std::string_view local, std::string_view text) {
  const std::string lower = ascii_lower(text);
  // The url( of a style can belong to a paint, as in fill:url(#g), so the word "filter" must
  // appear too. A filter attribute needs no such test, and its value "none" matches nothing below.
  if (local == "style" && lower.find("filter") == std::string::npos) return false;
  return lower.find("url(") != std::string::npos || lower.find("blur(") != std::string::npos ||
         lower.find("drop-shadow(") != std::string::npos;
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : text) {
    // Both the standard and the URL alphabet are accepted, white space is skipped and '=' ends the
    // data. Any other character makes the whole value invalid.
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+' || c == '-') value = 62;
    else if (c == '/' || c == '_') value = 63;
    else if (c == '=') break;
    else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    else return std::nullopt;
    // For "TWFu", T is 19 and W is 22; together they make the 12 bits 0x4D6, of which the upper
    // eight give 0x4D, the letter M, and four bits wait for the next character. Bits already used
    // are shifted out of the unsigned buffer or masked off, and fewer than eight left at the end
    // are dropped.
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

Result<void> check_svg(std::string_view svg, int level);

// A raster the SVG reader would decode: its header must pass the picture limits.
Result<void> check_embedded_picture(std::string_view href, int level) {
  const std::size_t comma = href.find(',');
  if (comma == std::string_view::npos) return fail("an embedded picture has no data");
  const std::string header = ascii_lower(href.substr(0, comma));
  const std::string_view payload = href.substr(comma + 1);
  std::vector<std::uint8_t> bytes;
  if (header.find(";base64") != std::string::npos) {
    auto decoded = decode_base64(payload);
    if (!decoded) return fail("an embedded picture is not valid base64");
    bytes = std::move(*decoded);
  } else {
    bytes.assign(payload.begin(), payload.end());
  }
  if (header.find("svg") != std::string::npos) {
    // The outermost SVG is level 0, so those at levels 1 and 2 are read and a third one inside
    // them is refused. This also bounds the recursion.
    if (level + 1 > kMaxEmbeddedSvgLevels) return fail("SVG pictures nest too deeply");
    return check_svg(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), level + 1);
  }
  const auto format = img::sniff_format(bytes);
  // The reader skips what it does not recognise.
  if (!format) return qv::base::ok();
  const auto size = img::read_image_size(bytes, *format);
  if (!size) return fail("an embedded picture cannot be read: " + size.error());
  // Only the header is read here, so a tiny file that declares a huge picture is turned down
  // without decoding it.
  if (auto limits = img::check_image_dimensions(size->width, size->height); !limits) return limits;
  if (*format == img::ImageFormat::Jpeg) return img::check_jpeg_data_length(bytes);
  return qv::base::ok();
}

// Internal entity declarations, as far as their bound needs them: none may be external
// or refer to another entity, so that each expands to its own text once.
Result<std::size_t> longest_entity(std::string_view doctype) {
  std::size_t longest = 0;
  std::size_t at = 0;
  while ((at = doctype.find("<!ENTITY", at)) != std::string_view::npos) {
    at += 8;
    // The first quote opens the value and what stands before it is the name part. In <!ENTITY a
    // "text"> the value is 4 bytes long; an external declaration has SYSTEM or PUBLIC ahead of its
    // quote.
    const std::size_t open = doctype.find_first_of("\"'>", at);
    if (open == std::string_view::npos || doctype[open] == '>') return fail("the SVG declares an external entity");
    const std::string_view name_part = doctype.substr(at, open - at);
    if (name_part.find('%') != std::string_view::npos || name_part.find("SYSTEM") != std::string_view::npos ||
        name_part.find("PUBLIC") != std::string_view::npos) {
      return fail("the SVG declares an external entity");
    }
    // The value ends at the same kind of quote that opened it, so the other kind may occur inside.
    const std::size_t close = doctype.find(doctype[open], open + 1);
    if (close == std::string_view::npos) return fail("the SVG's entity declarations are not closed");
    const std::string_view value = doctype.substr(open + 1, close - open - 1);
    if (value.find('&') != std::string_view::npos || value.find('%') != std::string_view::npos) {
      return fail("the SVG declares an entity that refers to another");
    }
    longest = std::max(longest, value.size());
    // The search resumes after the value, so that "<!ENTITY" within a quoted text is not taken for
    // a declaration.
    at = close + 1;
  }
  return longest;
}

// Counts the nodes of the expanded tree, or with `filtered` only those drawn through a filter.
class Expansion {
 public:
  explicit Expansion(const std::vector<Node>& nodes, const std::unordered_map<std::string, std::uint32_t>& ids,
                     bool filtered = false)
      : nodes_(nodes), ids_(ids), memo_(nodes.size(), kUnknown), filtered_(filtered) {}

  // Saturates just past the bound; none on a cycle or a chain too long to follow.
  std::optional<std::uint64_t> count(std::uint32_t node, std::size_t chain) {
    // Meeting a node whose count is still under way means it contains or uses itself. Finished
    // counts cannot be mistaken for the two markers, because they stop just past the element
    // bound.
    if (memo_[node] == kVisiting) return std::nullopt;
    if (memo_[node] != kUnknown) return memo_[node];
    // The chain grows through children as well as through <use>, so this also limits how deep the
    // recursion goes.
    if (chain > kMaxUseChain) return std::nullopt;
    memo_[node] = kVisiting;
    std::uint64_t total = !filtered_ || nodes_[node].filtered ? 1 : 0;
    for (const std::uint32_t child : nodes_[node].children) {
      const auto c = count(child, chain + 1);
      if (!c) return std::nullopt;
      // Capping after each addition keeps the sum from overflowing. Groups that each use the
      // previous one twice double the count at every step, and 64 such steps would exceed 64 bits.
      total = std::min(total + *c, kMaxSvgExpandedElements + 1);
    }
    if (const auto& target = nodes_[node].use_target) {
      const auto found = ids_.find(*target);
      // A target that no element carries adds nothing to the count.
      if (found != ids_.end()) {
        const auto c = count(found->second, chain + 1);
        if (!c) return std::nullopt;
        total = std::min(total + *c, kMaxSvgExpandedElements + 1);
      }
    }
    // With the result stored, each node is worked out once, however many <use> elements lead to
    // it. The time follows the size of the file and not that of the expanded tree.
    memo_[node] = total;
    return total;
  }

 private:
  static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
  static constexpr std::uint64_t kVisiting = ~std::uint64_t{0} - 1;
  const std::vector<Node>& nodes_;
  const std::unordered_map<std::string, std::uint32_t>& ids_;
  std::vector<std::uint64_t> memo_;
  bool filtered_;
};

Result<void> check_svg(std::string_view svg, int level) {
  xml::Reader reader(svg, xml::Options{.check_end_names = false});
  std::vector<Node> nodes;
  std::unordered_map<std::string, std::uint32_t> ids;
  std::vector<std::uint32_t> open;
  std::size_t entity_length = 0;
  std::uint64_t references = 0;
  while (true) {
    auto event = reader.next();
    if (!event) return fail("the SVG is not well-formed: " + event.error());
    const xml::Event& e = *event;
    if (e.is(xml::EventKind::Eof)) break;
    if (e.is(xml::EventKind::DocType)) {
      auto longest = longest_entity(e.content);
      if (!longest) return std::move(longest).take_error();
      entity_length = std::max(entity_length, *longest);
      continue;
    }
    if (e.is(xml::EventKind::Text)) {
      // Every '&' counts, including those of &amp; and character references, so the figure can be
      // too high but not too low.
      references += static_cast<std::uint64_t>(std::count(e.content.begin(), e.content.end(), '&'));
      continue;
    }
    if (e.is(xml::EventKind::End)) {
      if (!open.empty()) open.pop_back();
      continue;
    }
    if (!e.opens()) continue;
    // The depth is the number of elements still open, tested before the new one is added.
    if (open.size() >= kMaxSvgDepth) return fail("the SVG nests deeper than " + std::to_string(kMaxSvgDepth) + " levels");
    if (nodes.size() > kMaxSvgExpandedElements) return fail("the SVG has too many elements");
    const auto index = static_cast<std::uint32_t>(nodes.size());
    nodes.emplace_back();
    if (!open.empty()) nodes[open.back()].children.push_back(index);
    // References inside the tag's attributes expand too, so they join the same total.
    references += static_cast<std::uint64_t>(std::count(e.content.begin(), e.content.end(), '&'));
    const std::string_view name = e.local_name();
    for (const xml::Attribute& attribute : e.attributes()) {
      const std::string_view local = attribute.local_name();
      // Matching by local name covers both href and xlink:href.
      if (local != "id" && local != "href" && local != "filter" && local != "style") continue;
      const auto value = attribute.value();
      if (!value) continue;
      const std::string_view text = value->view();
      if (local == "filter" || local == "style") {
        nodes[index].filtered = nodes[index].filtered || names_filter(local, text);
        continue;
      }
      if (local == "id") {
        // emplace leaves an existing entry alone, so of several elements with the same id the
        // first is the one a <use> reaches.
        ids.emplace(std::string(text), index);
        continue;
      }
      if (name == "use") {
        if (text.starts_with('#')) nodes[index].use_target = std::string(text.substr(1));
      } else if (name == "image" || name == "feImage") {
        const std::size_t first = text.find_first_not_of(" \t\r\n");
        const std::string_view href = first == std::string_view::npos ? std::string_view() : text.substr(first);
        if (ascii_lower(href.substr(0, 5)) != "data:") {
          // A feImage may refer to an element of the same document, which loads no picture.
          if (name == "feImage" && href.starts_with('#')) continue;
          return fail("the SVG links a picture outside itself");
        }
        if (auto embedded = check_embedded_picture(href, level); !embedded) return embedded;
      }
    }
    // Only a Start event has an End to pop it later; an element closed in its own tag must not
    // stay open.
    if (e.is(xml::EventKind::Start)) open.push_back(index);
  }
  // The estimate treats each reference as the longest entity: 1,000 references with a longest
  // value of 5,000 bytes count as 5,000,000. This holds as an upper bound because longest_entity
  // has refused entities that refer to others.
  if (entity_length > 0 && references * entity_length > kMaxSvgEntityBytes) {
    return fail("the SVG's entities expand past " + std::to_string(kMaxSvgEntityBytes) + " bytes");
  }
  if (nodes.empty()) return fail("the SVG has no elements");
  Expansion expansion(nodes, ids);
  const auto total = expansion.count(0, 0);
  if (!total) return fail("the SVG's <use> references form a cycle or a chain too long to follow");
  if (*total > kMaxSvgExpandedElements) {
    return fail("the SVG expands to more than " + std::to_string(kMaxSvgExpandedElements) + " elements");
  }
  // A second object is needed because the stored counts of the first are of all nodes, not of the
  // filtered ones.
  Expansion filtered(nodes, ids, true);
  // This walk takes the same path as the one that just succeeded, so the fallback to 0 does not
  // hide a cycle.
  if (filtered.count(0, 0).value_or(0) > kMaxSvgFilteredElements) {
    return fail("the SVG draws more than " + std::to_string(kMaxSvgFilteredElements) + " elements through filters");
  }
  return qv::base::ok();
}

}  // namespace

Result<void> check_svg_for_engine(std::string_view svg) { return check_svg(svg, 0); }

}  // namespace kestrevane::pictures
