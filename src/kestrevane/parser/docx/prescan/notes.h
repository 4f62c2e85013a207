// Footnote and endnote texts, read from the notes parts' raw XML: only what a note needs
// to be typeset (run texts with size, bold, italic, colour and family).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kestrevane/model/text_style.h"
#include "kestrevane/parser/docx/objects/docx_records.h"
#include "kestrevane/xml/event.h"

namespace kestrevane::parser::docx::inline prescan {

struct NoteRun {
  model::TextStyle style;
  std::string text;
  bool operator==(const NoteRun&) const = default;
};

struct NoteContent {
  std::vector<NoteRun> runs;  // never empty once stored
  std::optional<std::string> paragraph_style;
  bool operator==(const NoteContent&) const = default;
};

using NoteMap = std::unordered_map<std::uint64_t, NoteContent>;

struct NoteThemeFonts {
  std::optional<std::string> minor;
  std::optional<std::string> major;
  const DocxFaceNames* faces = nullptr;  // the font table's faces for the names runs give
};

// Never fails: an XML error ends the reading with the notes stored so far.
NoteMap read_notes(std::string_view notes_xml, const NoteThemeFonts& theme_fonts);

// Trims the note's outer white space and stores it unless nothing is left.
void store_note(NoteMap& notes, std::uint64_t id, NoteContent content);

// Local part only, references resolved; malformed attributes skipped.
std::optional<std::string> attr_local_unescaped(const xml::Event& tag, std::string_view name);

}  // namespace kestrevane::parser::docx::prescan
