/*
 * Builds XML by appending to one string buffer. New attribute values and text pass through the
 * escaping helpers, while element names and the untouched attributes of a re-emitted tag go out
 * byte for byte. Nothing here tracks whether a tag is open, so the caller must place attributes
 * between open_start and one of the two closing calls.
 */
#include "kestrevane/xml/writer.h"

#include <vector>

#include "kestrevane/xml/escape.h"

namespace kestrevane::xml {
namespace {

const AttributeEdit* find_edit(std::span<const AttributeEdit> edits, std::string_view name) {
  for (const auto& edit : edits) {
    if (edit.name == name) return &edit;
  }
  return nullptr;
}

}  // namespace

void Writer::open_start(std::string_view name) {
  out_.push_back('<');
  out_.append(name);
}

void Writer::attribute(std::string_view name, std::string_view value) {
  out_.push_back(' ');
  out_.append(name);
  out_.append("=\"");
  append_escaped_attribute(out_, value);
  out_.push_back('"');
}

void Writer::end_element(std::string_view name) {
  out_.append("</");
  out_.append(name);
  out_.push_back('>');
}

void Writer::text(std::string_view text) { append_escaped_text(out_, text); }

void Writer::cdata(std::string_view text) {
  out_.append("<![CDATA[");
  std::size_t from = 0;
  // The cut falls between "]]" and ">", so neither section holds the full terminator: "a]]>b"
  // gives "a]]" in the first section and ">b" in the second.
  for (auto at = text.find("]]>"); at != std::string_view::npos; at = text.find("]]>", from)) {
    out_.append(text.substr(from, at + 2 - from));
    out_.append("]]><![CDATA[");
    from = at + 2;
  }
  out_.append(text.substr(from));
  out_.append("]]>");
}

void Writer::write_start(const Event& start, std::span<const AttributeEdit> edits) {
  open_start(start.name);
  std::vector<bool> applied(edits.size(), false);
  for (const auto& original : start.attributes()) {
    const auto* edit = find_edit(edits, original.name);
    if (!edit) {
      out_.push_back(' ');
      out_.append(original.name);
      out_.push_back('=');
      // The raw value is still in its source form, so it needs its own quote back: one written in
      // single quotes may hold bare double quotes.
      out_.push_back(original.quote);
      out_.append(original.raw_value);
      out_.push_back(original.quote);
      continue;
    }
    // find_edit returns a pointer into the span, so the difference is the edit's index.
    const auto index = static_cast<std::size_t>(edit - edits.data());
    if (applied[index]) continue;
    applied[index] = true;
    if (edit->value) attribute(edit->name, *edit->value);
  }
  for (std::size_t i = 0; i < edits.size(); ++i) {
    // The first edit of a name wins, even when it is a removal: a=1 and a=2 on a tag without a
    // write only a="1".
    if (!applied[i] && edits[i].value && !find_edit(edits.first(i), edits[i].name)) {
      attribute(edits[i].name, *edits[i].value);
    }
  }
  if (start.kind == EventKind::Empty) {
    close_empty();
  } else {
    close_start();
  }
}

}  // namespace kestrevane::xml
