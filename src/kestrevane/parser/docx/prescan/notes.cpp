/*
 * Turns a footnote or endnote part into a map from note id to styled runs. read_notes makes one
 * pass over the events and gathers the current note in a NoteState: run properties go into the
 * open run, text is appended to it, and the run's end tag moves it into the note. The note goes to
 * store_note when its own end tag or the next note's tag arrives. Theme fonts must be known
 * beforehand, as run fonts are resolved during the pass.
 */
#include "kestrevane/parser/docx/prescan/notes.h"

#include <algorithm>
#include <cmath>

#include "base/trim.h"
#include "kestrevane/parser/drawingml/drawing_attributes.h"
#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/parser/hex_color.h"
#include "kestrevane/parser/docx/objects/docx_reader.h"
#include "kestrevane/parser/docx/objects/word_bounds.h"
#include "kestrevane/parser/text_helpers.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::docx::inline prescan {
namespace {

// A toggle element switches its property on by its mere presence; just these three words switch it
// off, and a value that cannot be decoded counts as absent, thus on.
bool on_unless_off(const xml::Event& tag) {
  const auto val = attr_local_unescaped(tag, "val");
  return !val || (*val != "false" && *val != "off" && *val != "0");
}

// Only the first five letters choose between the two fonts, so minorHAnsi and minorAscii give the
// same face. The result is empty when the theme names no such font.
std::optional<std::string> theme_font_from_slot(const std::string& slot, const NoteThemeFonts& fonts) {
  if (slot.size() < 5) return std::nullopt;
  if (slot.starts_with("minor")) return fonts.minor;
  if (slot.starts_with("major")) return fonts.major;
  return std::nullopt;
}

void read_run_property(const xml::Event& tag, model::TextStyle& style, const NoteThemeFonts& fonts) {
  const std::string_view name = tag.local_name();
  if (name == "b") {
    style.bold = on_unless_off(tag) ? model::TriState::On : model::TriState::Off;
  } else if (name == "i") {
    style.italic = on_unless_off(tag) ? model::TriState::On : model::TriState::Off;
  } else if (name == "sz") {
    const auto val = attr_local_unescaped(tag, "val");
    // Sizes are written in half-points, so 24 stands for 12 pt before bounded_font_size.
    const auto half_points = val ? drawingml::parse_opt_f64(*val) : std::nullopt;
    // "inf", "nan" and 1e400 parse; a size that is not finite would reach markup.
    if (half_points && std::isfinite(*half_points / 2.0)) style.size = bounded_font_size(*half_points / 2.0);
  } else if (name == "color") {
    const auto val = attr_local_unescaped(tag, "val");
    if (const auto color = drawingml::hex_color_from_value(val)) style.color = color;
  } else if (name == "rFonts") {
    // A face named outright wins over a theme slot, and the first of the three keys present ends
    // the search.
    for (const char* key : {"ascii", "hAnsi", "eastAsia"}) {
      if (auto family = attr_local_unescaped(tag, key)) {
        style.font_family = declared_face(bounded_family_name(std::move(family)), fonts.faces);
        return;
      }
    }
    auto slot = attr_local_unescaped(tag, "asciiTheme");
    if (!slot) slot = attr_local_unescaped(tag, "hAnsiTheme");
    if (slot) style.font_family = theme_font_from_slot(*slot, fonts);
  }
}

struct NoteState {
  std::optional<std::uint64_t> id;
  NoteContent content;
  NoteRun run;
  bool in_run_properties = false;
  bool in_text = false;

  void reset() {
    id.reset();
    content = NoteContent{};
    run = NoteRun{};
    in_run_properties = false;
    in_text = false;
  }
  void store_into(NoteMap& notes) {
    if (id) store_note(notes, *id, std::move(content));
    reset();
  }
};

bool is_note(std::string_view name) { return name == "footnote" || name == "endnote"; }

}  // namespace

std::optional<std::string> attr_local_unescaped(const xml::Event& tag, std::string_view name) {
  for (const xml::Attribute& a : tag.attributes()) {
    if (a.local_name() != name) continue;
    const auto value = a.value();
    if (!value) return std::nullopt;
    return value->str();
  }
  return std::nullopt;
}

void store_note(NoteMap& notes, std::uint64_t id, NoteContent content) {
  if (content.runs.empty()) return;
  // Right end of the last run first, then the left end of the first (one run: both).
  std::string& last = content.runs.back().text;
  const std::string_view last_trimmed = qv::base::trim_white_space(last);
  last = last_trimmed.empty() ? std::string()
                              : last.substr(0, static_cast<std::size_t>(last_trimmed.data() - last.data()) +
                                                   last_trimmed.size());
  std::string& first = content.runs.front().text;
  const std::string_view first_trimmed = qv::base::trim_white_space(first);
  first = first_trimmed.empty() ? std::string()
                                : first.substr(static_cast<std::size_t>(first_trimmed.data() - first.data()));
  // White-space runs between the first and the last keep their text, since they may be the only
  // gap between two words.
  std::erase_if(content.runs, [](const NoteRun& run) { return run.text.empty(); });
  if (content.runs.empty()) return;
  notes.insert_or_assign(id, std::move(content));
}

NoteMap read_notes(std::string_view notes_xml, const NoteThemeFonts& theme_fonts) {
  NoteMap notes;
  NoteState state;
  xml::Reader reader(notes_xml);
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const std::string_view name = event->local_name();
    switch (event->kind) {
      case xml::EventKind::Start:
      case xml::EventKind::Empty: {
        const bool start = event->is(xml::EventKind::Start);
        if (is_note(name)) {
          // A note still open here never got an end tag; it is stored before its successor takes
          // over the state.
          state.store_into(notes);
          const auto id = attr_local_unescaped(*event, "id");
          // An id that is missing or not an unsigned number leaves the note without one, so its
          // text is read but not kept.
          state.id = id ? drawingml::parse_opt_u64(*id) : std::nullopt;
        } else if (name == "rPr") {
          state.in_run_properties = true;
        } else if (state.in_run_properties) {
          read_run_property(*event, state.run.style, theme_fonts);
        }
        // The first pStyle speaks for the whole note, even when it has several paragraphs.
        if (name == "pStyle" && !state.content.paragraph_style) {
          state.content.paragraph_style = attr_local_unescaped(*event, "val");
        }
        // An empty t has no end tag to clear the flag, so only a start tag sets it.
        if (name == "t" && start) state.in_text = true;
        break;
      }
      case xml::EventKind::End:
        if (name == "rPr") {
          state.in_run_properties = false;
        } else if (name == "t") {
          state.in_text = false;
        } else if (name == "r") {
          if (!state.run.text.empty()) state.content.runs.push_back(std::move(state.run));
          // A fresh run keeps this run's properties from leaking into the next one.
          state.run = NoteRun{};
        } else if (is_note(name)) {
          state.store_into(notes);
        }
        break;
      case xml::EventKind::Text:
        if (state.in_text) {
          if (const auto text = event->text()) state.run.text += text->view();
        }
        break;
      case xml::EventKind::GeneralRef:
        if (state.in_text) {
          if (const auto text = drawingml::resolve_general_ref(*event)) state.run.text += *text;
        }
        break;
      default:
        break;
    }
  }
  return notes;
}

}  // namespace kestrevane::parser::docx::prescan
