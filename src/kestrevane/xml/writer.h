// Writes XML into a growing buffer: events copied unchanged, a start tag re-emitted with
// changed attributes, or new markup with its text escaped.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kestrevane/xml/event.h"

namespace kestrevane::xml {

struct AttributeEdit {
  std::string_view name;                  // qualified, as written
  std::optional<std::string_view> value;  // unescaped text; none removes the attribute
};

class Writer {
 public:
  // The event's bytes as they were read; Eof and the End of an expanded empty tag write nothing.
  void write(const Event& event) { out_.append(event.raw); }
  void write_raw(std::string_view bytes) { out_.append(bytes); }

  // Re-emits a Start or Empty event. An edited attribute keeps its place and takes the new
  // value (its repeats are dropped); edits naming no attribute are appended in order;
  // untouched attributes are copied as written; malformed ones are dropped. Attributes
  // are separated by one space.
  void write_start(const Event& start, std::span<const AttributeEdit> edits);

  void open_start(std::string_view name);  // "<name"
  void attribute(std::string_view name, std::string_view value);
  void close_start() { out_.push_back('>'); }
  void close_empty() { out_.append("/>"); }
  void end_element(std::string_view name);
  void text(std::string_view text);
  // "]]>" inside the text is split across two sections.
  void cdata(std::string_view text);

  const std::string& output() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

}  // namespace kestrevane::xml
