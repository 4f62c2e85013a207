// Reads arbitrary bytes with every combination of options and checks what must hold on
// any input: offsets that tile the input, a byte-identical copy, escaping that reads back,
// and a rewritten start tag that reads back with the same attributes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/xml/attributes.h"
#include "kestrevane/xml/escape.h"
#include "kestrevane/xml/reader.h"
#include "kestrevane/xml/subtree.h"
#include "kestrevane/xml/unescape.h"
#include "kestrevane/xml/writer.h"

namespace xml = kestrevane::xml;

namespace {

// Traps in every build, where assert would vanish under NDEBUG.
void check(bool condition) {
  if (!condition) __builtin_trap();
}

std::size_t count_attributes(const xml::Event& event) {
  std::size_t n = 0;
  for (const auto& attribute : event.attributes()) {
    (void)attribute;
    ++n;
  }
  return n;
}

// Writes the start tag with no changes and parses the result with default options. Kind, name and
// attribute count must survive; attribute values are not compared here.
void check_rewrite(const xml::Event& start) {
  xml::Writer writer;
  writer.write_start(start, {});
  // The reader works on the writer's output, so the writer has to outlive it.
  xml::Reader reader(writer.output());
  auto again = reader.next();
  check(again.ok());
  check(again->kind == start.kind);
  check(again->name == start.name);
  check(count_attributes(*again) == count_attributes(start));
}

void check_attributes(const xml::Event& event, const xml::Reader& reader) {
  xml::AttributeCursor cursor(event.content, true);
  while (const auto item = cursor.next()) {
    check(!item->raw.empty());
    // A malformed item has raw bytes but no attribute worth resolving, and the cursor carries on
    // after it.
    if (item->status == xml::AttributeStatus::malformed) continue;
    (void)reader.resolve_attribute(item->attribute);
    if (const auto value = item->attribute.normalized_value()) {
      const std::string escaped = xml::escape_attribute(value->view());
      // Unescaping must normalise whitespace as a real attribute read would. A value holding a
      // newline from "&#10;" passes only if escaping writes it as a reference again, because a
      // bare newline would come back as a space.
      const auto back = xml::unescape(escaped, xml::Whitespace::normalize);
      check(back && back->view() == value->view());
    }
    (void)item->attribute.value();
  }
}

void check_text(const xml::Event& event) {
  const auto text = event.text();
  // Text that cannot be decoded is a legal outcome, not a failure.
  if (!text) return;
  const std::string escaped = xml::escape_text(text->view());
  const auto back = xml::unescape(escaped);
  check(back && back->view() == text->view());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without this, size - 1 below would wrap around.
  if (size == 0) return 0;
  // The first byte picks the options and the rest is the document, so the fuzzer can mutate both.
  // For example, 33 (32 + 1) checks end names and skips subtrees; bits 64 and 128 have no effect.
  const std::uint8_t flags = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  xml::Options options;
  options.check_end_names = (flags & 1) != 0;
  options.trim_text = (flags & 2) != 0;
  options.split_references = (flags & 4) != 0;
  options.expand_empty = (flags & 8) != 0;
  options.resolve_namespaces = (flags & 16) != 0;
  const bool skip_subtrees = (flags & 32) != 0;

  xml::Reader reader(input, options);
  xml::Writer writer;
  // Taken from the reader instead of assumed to be 0, and reused at the end to pick the part of
  // the input the copy must equal.
  std::size_t expected_begin = reader.position();
  const std::size_t first = expected_begin;
  // Events can only be expected to touch end to end when nothing is dropped: trimming removes text
  // bytes, and skipping a subtree consumes events this loop never sees.
  bool tiled = !options.trim_text && !skip_subtrees;
  // Bounds the loop so that a reader that stops advancing is reported instead of hanging. Ten
  // bytes of input allow 28 events.
  for (std::size_t guard = 0; guard < 2 * input.size() + 8; ++guard) {
    auto event = reader.next();
    if (!event) {
      // An error is final: asking again must fail too.
      check(!reader.next().ok());
      return 0;
    }
    check(event->begin <= event->end && event->end <= input.size());
    check(event->raw == input.substr(event->begin, event->end - event->begin));
    if (tiled) check(event->begin == expected_begin);
    expected_begin = event->end;
    writer.write(*event);
    switch (event->kind) {
      case xml::EventKind::Start:
      case xml::EventKind::Empty:
        check(!event->name.empty());
        (void)reader.resolve_element(*event);
        check_attributes(*event, reader);
        if (!event->raw.empty()) check_rewrite(*event);
        if (skip_subtrees && event->kind == xml::EventKind::Start) {
          // Moves the reader past the whole element, so the next event starts well after
          // expected_begin. A failed skip is accepted, and the loop goes on to whatever next()
          // returns.
          const auto tree = xml::skip_subtree(reader, *event);
          if (tree) {
            check(tree->begin <= tree->content_begin && tree->content_begin <= tree->content_end &&
                  tree->content_end <= tree->end && tree->end <= input.size());
          }
        }
        break;
      case xml::EventKind::Text:
      case xml::EventKind::CData:
        check_text(*event);
        break;
      case xml::EventKind::GeneralRef:
        (void)event->resolve();
        break;
      case xml::EventKind::Eof:
        // Unlike an error, the end of input can be asked for again and still succeeds.
        check(reader.next().ok());
        if (tiled) check(writer.output() == input.substr(first));
        return 0;
      default:
        break;
    }
  }
  check(false);  // every event consumes input, so Eof comes within the guard
  return 0;
}
