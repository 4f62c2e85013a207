#include "kestrevane/parser/docx/prescan/scan_paragraphs.h"

#include <functional>
#include <initializer_list>

#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/xml/mentions.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::docx::inline prescan {
namespace {

bool may_hold_any(const std::string& part_xml, std::initializer_list<std::string_view> elements) {
  for (const std::string_view element : elements) {
    if (xml::may_hold_element(part_xml, element)) return true;
  }
  return false;
}

// `test` sees every element inside an open paragraph's properties and updates the value.
// A part with none of `elements` gets no records: its paragraphs read as `initial`.
template <typename T>
ParagraphCursor<T> scan_paragraph_property(const std::string* part_xml, std::string_view name, T initial,
                                           std::initializer_list<std::string_view> elements,
                                           const std::function<void(const xml::Event&, T&)>& test) {
  ParagraphCursor<T> cursor;
  cursor.name = name;
  if (!part_xml || !may_hold_any(*part_xml, elements)) return cursor;
  xml::Reader reader(*part_xml);
  std::vector<std::size_t> open_paragraphs;
  SkippedSubtrees skipped;
  bool in_body = false;
  bool in_properties = false;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const std::string_view local = event->local_name();
    if (event->opens()) {
      if (skipped.on_open(*event)) continue;
      const bool start = event->is(xml::EventKind::Start);
      if (local == "p") {
        if (!in_body) continue;
        cursor.values.push_back(ParagraphEntry<T>{std::nullopt, initial});
        if (start) open_paragraphs.push_back(cursor.values.size() - 1);
      } else if (local == "pPr" && start && !open_paragraphs.empty()) {
        in_properties = true;
      } else if (local == "body" && start) {
        in_body = true;
      } else if (in_properties && !open_paragraphs.empty()) {
        ParagraphEntry<T>& entry = cursor.values[open_paragraphs.back()];
        if (local == "pStyle") {
          entry.style_id = read_attr_decoded(*event, "val");
        } else {
          test(*event, entry.value);
        }
      }
      continue;
    }
    if (!event->is(xml::EventKind::End)) continue;
    if (skipped.on_end(local)) continue;
    if (local == "p" && in_body) {
      if (!open_paragraphs.empty()) open_paragraphs.pop_back();
      in_properties = false;
    } else if (local == "pPr") {
      in_properties = false;
    } else if (local == "body") {
      in_body = false;
    }
  }
  return cursor;
}

}  // namespace

bool is_skipped_subtree(std::string_view local_name) {
  return local_name == "pict" || local_name == "object" || local_name == "Fallback" || local_name == "rPrChange" ||
         local_name == "pPrChange";
}

std::optional<std::string> read_attr_decoded(const xml::Event& tag, std::string_view key) {
  for (const xml::Attribute& a : tag.attributes()) {
    if (a.local_name() != key) continue;
    const auto value = a.value();
    if (!value) return std::nullopt;
    return value->str();
  }
  return std::nullopt;
}

bool SkippedSubtrees::on_open(const xml::Event& event) {
  const std::string_view name = event.local_name();
  const bool start = event.is(xml::EventKind::Start);
  if (depth_ > 0) {
    if (start && is_skipped_subtree(name)) ++depth_;
    return true;
  }
  if (!is_skipped_subtree(name)) return false;
  if (start) depth_ = 1;
  return true;
}

bool SkippedSubtrees::on_end(std::string_view local_name) {
  if (depth_ == 0) return false;
  if (is_skipped_subtree(local_name)) --depth_;
  return true;
}

bool read_on_off_attr(const xml::Event& tag) {
  const auto val = read_attr_decoded(tag, "val");
  return !val || (*val != "false" && *val != "off" && *val != "0");
}

std::optional<model::Rgb> read_shading_fill(const xml::Event& tag) {
  return drawingml::hex_color_from_value(read_attr_decoded(tag, "fill"));
}

ParagraphCursor<bool> scan_paragraph_bidi(const std::string* part_xml) {
  return scan_paragraph_property<bool>(part_xml, kBidiCursor, false, {"bidi"}, [](const xml::Event& e, bool& value) {
    if (e.local_name() == "bidi") value = read_on_off_attr(e);
  });
}

ParagraphCursor<std::optional<model::Rgb>> scan_paragraph_shading(const std::string* part_xml) {
  return scan_paragraph_property<std::optional<model::Rgb>>(
      part_xml, kShadingCursor, std::nullopt, {"shd"}, [](const xml::Event& e, std::optional<model::Rgb>& value) {
        if (e.local_name() == "shd") value = read_shading_fill(e);
      });
}

ParagraphCursor<model::TriState> scan_paragraph_word_wrap(const std::string* part_xml) {
  ParagraphCursor<model::TriState> cursor = scan_paragraph_property<model::TriState>(
      part_xml, kWordWrapCursor, model::TriState::NotSet, {"wordWrap"}, [](const xml::Event& e, model::TriState& value) {
        if (e.local_name() == "wordWrap") value = read_on_off_attr(e) ? model::TriState::On : model::TriState::Off;
      });
  return cursor;
}

ParagraphCursor<bool> scan_deleted_paragraph_marks(const std::string* part_xml) {
  return scan_paragraph_property<bool>(part_xml, kDeletedMarkCursor, false, {"del", "moveFrom"}, [](const xml::Event& e, bool& value) {
    if (e.local_name() == "del" || e.local_name() == "moveFrom") value = true;
  });
}

}  // namespace kestrevane::parser::docx::prescan
