/*
 * Reads a MIME message into a tree of parts and gets the HTML text out of it. parse_entity splits
 * the headers from the body, reads the content type, and then either undoes the transfer encoding
 * of a leaf or calls itself for the entities inside. A part's body stays as bytes in its own
 * charset until mime_text_body turns it into UTF-8. find_html walks the finished tree depth first,
 * while decode_html_part puts headers before a single part's bytes so that they take the same
 * path.
 */
#include "kestrevane/parser/docx/html/mime.h"

#include <algorithm>

#include "base/charset.h"
#include "base/trim.h"

namespace kestrevane::parser::docx::html {
namespace {

using qv::base::fail;
using qv::base::Result;

// Only A to Z change; bytes of 0x80 and above pass through untouched, whatever the locale.
std::string mime_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// One line of `text` from `pos`, without its line ending; `next` is where the next starts.
std::string_view line_at(std::string_view text, std::size_t pos, std::size_t& next) {
  const std::size_t lf = text.find('\n', pos);
  std::size_t end = lf == std::string_view::npos ? text.size() : lf;
  // Without a further LF the rest of the text is the line and `next` becomes text.size(), which is
  // what ends the loops of read_headers and split_multipart.
  next = lf == std::string_view::npos ? text.size() : lf + 1;
  if (end > pos && text[end - 1] == '\r') --end;
  return text.substr(pos, end - pos);
}

struct Header {
  std::string name;  // lower case
  std::string value;
};

// Headers up to the first empty line (folded lines joined); `body` is what follows. A
// line that is neither a header nor a continuation starts the body.
std::vector<Header> read_headers(std::string_view text, std::string_view& body) {
  std::vector<Header> headers;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = 0;
    const std::string_view line = line_at(text, pos, next);
    // The empty line is consumed, so the body starts after it. The break at a line without a colon
    // leaves `pos` alone instead, so that line stays in the body.
    if (line.empty()) {
      pos = next;
      break;
    }
    // A line of blanks alone also counts as a continuation and does not end the headers. Before
    // the first header there is nothing to continue, so a line with a leading blank has to pass
    // the colon test.
    if (is_blank(line.front()) && !headers.empty()) {
      headers.back().value += ' ';
      headers.back().value += qv::base::trim_ascii_white_space(line);
    } else {
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos || colon == 0) break;
      headers.push_back({mime_lower_ascii(qv::base::trim_ascii_white_space(line.substr(0, colon))),
                         std::string(qv::base::trim_ascii_white_space(line.substr(colon + 1)))});
    }
    pos = next;
  }
  body = text.substr(std::min(pos, text.size()));
  return headers;
}

// The first header of a name wins. `name` must be in lower case, as read_headers stores it, and
// the pointer is good only while `headers` is left unchanged.
const Header* find_header(const std::vector<Header>& headers, std::string_view name) {
  for (const Header& header : headers) {
    if (header.name == name) return &header;
  }
  return nullptr;
}

// The cast keeps bytes of 0x80 and above from comparing as negative where char is signed, so they
// count as token characters.
bool is_token_char(char c) {
  return static_cast<unsigned char>(c) > 0x20 && c != 0x7f && std::string_view("()<>@,;:\\\"/[]?=").find(c) ==
                                                                     std::string_view::npos;
}

// "type/subtype; name=value; name=\"quoted\"": false when the type is malformed or a
// quoted value is not closed.
bool parse_content_type(std::string_view value, MimePart& part, std::optional<std::string>& boundary) {
  // For `text/html; Charset="utf-8"` the type is "text" and the subtype "html", which leaves `i`
  // on the semicolon; the loop then reads the name as "charset" and the quoted value as "utf-8".
  std::size_t i = 0;
  const auto skip_blank = [&] {
    while (i < value.size() && (is_blank(value[i]) || value[i] == '\r' || value[i] == '\n')) ++i;
  };
  const auto token = [&] {
    const std::size_t start = i;
    while (i < value.size() && is_token_char(value[i])) ++i;
    return value.substr(start, i - start);
  };
  skip_blank();
  const std::string_view type = token();
  skip_blank();
  if (type.empty() || i >= value.size() || value[i] != '/') return false;
  ++i;
  skip_blank();
  const std::string_view subtype = token();
  if (subtype.empty()) return false;
  part.type = mime_lower_ascii(type);
  part.subtype = mime_lower_ascii(subtype);
  while (true) {
    // Searching for the next semicolon steps over a malformed parameter or stray text after a
    // value. `i` already stands past the closing quote by then, so a semicolon inside quotes does
    // not split a value.
    const std::size_t semicolon = value.find(';', i);
    if (semicolon == std::string_view::npos) return true;
    i = semicolon + 1;
    skip_blank();
    const std::string name = mime_lower_ascii(token());
    skip_blank();
    if (name.empty() || i >= value.size() || value[i] != '=') continue;
    ++i;
    skip_blank();
    std::string parameter;
    if (i < value.size() && value[i] == '"') {
      ++i;
      bool closed = false;
      while (i < value.size()) {
        const char c = value[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // A backslash takes the next character literally, so an escaped quote does not close the
        // value.
        if (c == '\\' && i < value.size()) {
          parameter += value[i++];
        } else {
          parameter += c;
        }
      }
      if (!closed) return false;
    } else {
      const std::size_t start = i;
      while (i < value.size() && value[i] != ';') ++i;
      parameter = std::string(qv::base::trim_ascii_white_space(value.substr(start, i - start)));
    }
    // The first value of a repeated parameter is kept; decode_html_part relies on this when it
    // appends a charset.
    if (name == "charset" && !part.charset) part.charset = parameter;
    if (name == "boundary" && !boundary) boundary = parameter;
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string decode_quoted_printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '=') {
      out += c;
      continue;
    }
    // A soft line break: "=" then optional blanks and the line ending.
    std::size_t j = i + 1;
    while (j < text.size() && is_blank(text[j])) ++j;
    if (j < text.size() && (text[j] == '\r' || text[j] == '\n')) {
      // CR LF is taken as a pair, leaving `j` on the LF. The loop's own increment then steps past
      // it, so neither the "=" nor the line ending is written.
      if (text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ++j;
      i = j;
      continue;
    }
    // An "=" with only blanks after it up to the end of the text is dropped like a soft line
    // break.
    if (j == text.size()) {
      i = j;
      continue;
    }
    // "=C3" gives 12 * 16 + 3 = 195, the byte 0xC3. The two digits are skipped here and the "=" by
    // the loop.
    if (i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
      continue;
    }
    out += c;  // a stray "=" stands for itself
  }
  return out;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Characters outside the alphabet (line endings, padding) are skipped.
std::string decode_base64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    // The first "=" ends the decoding, so whatever stands after the padding is not read.
    if (c == '=') break;
    const int v = base64_value(c);
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    // At most one byte is ready per character. For "TW" the values 19 and 22 make 19 * 64 + 22 =
    // 1238 in 12 bits; shifting right by 4 gives 77, "M", and 4 bits wait for the next character.
    // Bits left over at the end are dropped.
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return out;
}

// `encoding` must come trimmed and in lower case, as parse_entity prepares it, because the
// comparison is exact.
std::string decode_transfer(std::string_view body, std::string_view encoding) {
  if (encoding == "base64") return decode_base64(body);
  if (encoding == "quoted-printable") return decode_quoted_printable(body);
  return std::string(body);  // 7bit, 8bit, binary and names we do not know
}

// The bodies between the delimiter lines of `boundary`; the line ending before a
// delimiter belongs to it. The preamble and what follows the closing delimiter are dropped.
std::vector<std::string_view> split_multipart(std::string_view body, std::string_view boundary) {
  std::vector<std::string_view> parts;
  const std::string delimiter = "--" + std::string(boundary);
  std::optional<std::size_t> part_start;
  std::size_t pos = 0;
  while ((pos = body.find(delimiter, pos)) != std::string_view::npos) {
    std::size_t next = 0;
    const std::string_view line = line_at(body, pos, next);
    // The boundary counts only at the start of a line and with nothing but blanks or "--" after
    // it. With the boundary "b", a line "--bc" is content of the part.
    if (pos == 0 || body[pos - 1] == '\n') {
      const std::string_view rest = line.substr(delimiter.size());
      const bool closing = rest.starts_with("--");
      if (closing || qv::base::trim_ascii_white_space(rest).empty()) {
        if (part_start) {
          // In "--b\r\nX\r\n--b--" the part starts at 5 and the closing delimiter at 8; dropping
          // LF and CR moves the end to 6 and leaves "X". The comparisons with the start keep a
          // part between two adjacent delimiters empty instead of negative in length.
          std::size_t end = pos;
          if (end > *part_start && body[end - 1] == '\n') --end;
          if (end > *part_start && body[end - 1] == '\r') --end;
          parts.push_back(body.substr(*part_start, end - *part_start));
        }
        if (closing) return parts;
        part_start = next;
      }
    }
    pos = next;
  }
  // When the closing delimiter is absent, the last part runs to the end of the body.
  if (part_start && *part_start < body.size()) parts.push_back(body.substr(*part_start));
  return parts;
}

// `depth` counts the enclosing entities, 0 for the message itself. The result owns its strings, so
// it does not depend on `text` after the return.
Result<MimePart> parse_entity(std::string_view text, std::size_t depth) {
  std::string_view body;
  const std::vector<Header> headers = read_headers(text, body);
  MimePart part;
  std::optional<std::string> boundary;
  if (const Header* type = find_header(headers, "content-type")) {
    part.content_type = type->value;
    if (!parse_content_type(type->value, part, boundary)) return fail("MIME content type is invalid");
  } else {
    part.type = "text";
    part.subtype = "plain";
  }
  std::string encoding;
  if (const Header* header = find_header(headers, "content-transfer-encoding")) {
    encoding = mime_lower_ascii(qv::base::trim_ascii_white_space(header->value));
  }
  const bool nested = part.type == "multipart" || (part.type == "message" && part.subtype == "rfc822");
  if (!nested) {
    part.body = decode_transfer(body, encoding);
    return part;
  }
  // At the depth limit the part is returned with its type but with neither a body nor sub-parts.
  if (depth >= kMaxMimeDepth) return part;
  if (part.type == "message") {
    const std::string decoded = decode_transfer(body, encoding);
    // `decoded` must live through this call, since the inner entity is read through views into it.
    // An inner message that fails to parse is left out without failing the outer one.
    auto inner = parse_entity(decoded, depth + 1);
    if (inner) part.parts.push_back(std::move(inner).value());
    return part;
  }
  if (!boundary || boundary->empty()) return part;
  // The pieces are cut from the raw body; a transfer encoding named on the multipart itself is not
  // applied. A piece with an invalid content type is skipped and its siblings are kept.
  for (const std::string_view piece : split_multipart(body, *boundary)) {
    auto inner = parse_entity(piece, depth + 1);
    if (inner) part.parts.push_back(std::move(inner).value());
  }
  return part;
}

std::optional<Result<std::string>> find_html(const MimePart& part, std::size_t depth) {
  if (depth > kMaxMimeDepth) return std::nullopt;
  if (part.type == "text" && part.subtype == "html") {
    const bool high = std::any_of(part.body.begin(), part.body.end(),
                                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (high) {
      // The decoded bytes go back through the reader as quoted-printable, so that the
      // part's own charset decodes them rather than the transfer encoding.
      static constexpr char kHex[] = "0123456789ABCDEF";
      std::string message =
          "Content-Type: " + part.content_type + "\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
      for (const char c : part.body) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
          message += '=';
          message += kHex[byte >> 4];
          message += kHex[byte & 15];
        } else {
          message += c;
        }
      }
      if (auto reparsed = parse_mime_message(message)) {
        auto text = mime_text_body(*reparsed);
        if (!text) return Result<std::string>(fail("MHTML text decoding failed"));
        return Result<std::string>(std::move(text).value());
      }
    }
    auto text = mime_text_body(part);
    if (!text) return Result<std::string>(fail("MHTML text decoding failed"));
    return Result<std::string>(std::move(text).value());
  }
  for (const MimePart& inner : part.parts) {
    // A found part ends the search even when its text failed to decode, because the optional then
    // holds the failure; later HTML parts are not tried.
    if (auto found = find_html(inner, depth + 1)) return found;
  }
  return std::nullopt;
}

}  // namespace

Result<MimePart> parse_mime_message(std::string_view bytes) { return parse_entity(bytes, 0); }

Result<std::string> mime_text_body(const MimePart& part) {
  // An empty charset parameter is treated like an absent one.
  const std::string charset = part.charset && !part.charset->empty() ? *part.charset : "utf-8";
  auto text = qv::base::decode_charset_to_utf8(part.body, charset);
  if (!text) return fail("MIME text could not be decoded");
  return std::move(*text);
}

std::optional<Result<std::string>> find_mhtml_html_body(const MimePart& message) { return find_html(message, 0); }

Result<std::string> decode_html_part(std::string_view content_type, std::string_view bytes) {
  // A charset written as "charset = x" is not seen by this search, so "; charset=utf-8" is
  // appended, but parse_content_type keeps the first value and the declared one still holds.
  const bool has_charset = mime_lower_ascii(content_type).find("charset=") != std::string::npos;
  std::string message = "Content-Type: " + std::string(content_type) + (has_charset ? "" : "; charset=utf-8");
  // The empty line ends the headers, so the bytes that follow cannot be read as headers, and
  // without a transfer encoding they reach the body unchanged.
  message += "\r\n\r\n";
  message += bytes;
  auto parsed = parse_mime_message(message);
  if (!parsed) return fail("HTML charset header is invalid");
  auto text = mime_text_body(*parsed);
  if (!text) return fail("HTML text decoding failed");
  return std::move(text).value();
}

}  // namespace kestrevane::parser::docx::html
