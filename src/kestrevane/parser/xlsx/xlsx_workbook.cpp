/*
 * Turns the bytes of a spreadsheet package into a Workbook with its sheets, styles, shared strings
 * and theme. The parts are read in order of need: workbook, theme, shared strings, styles, then
 * the sheets, because a cell takes its text and style from tables that must be full by then. Most
 * parts stream through one event loop that turns an XML error into a failure, while small state
 * records keep what spans several events. A large sheet may be read as row spans on several
 * threads, and is read again whole if a span met anything but plain rows. Size and grid checks
 * stand apart for the caller to run.
 */
#include "kestrevane/parser/xlsx/xlsx_workbook.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <future>
#include <span>
#include <string>

#include "base/number_parse.h"
#include "base/usable_cpus.h"
#include "base/utf8.h"
#include "kestrevane/fonts/family_names.h"
#include "kestrevane/fonts/subst_context.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/xlsx/xlsx_sheet_spans.h"
#include "kestrevane/model/number_format.h"
#include "kestrevane/parser/system_colors.h"
#include "kestrevane/parser/text_helpers.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_cell_typing.h"
#include "kestrevane/parser/xlsx/xlsx_cells.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_package.h"
#include "kestrevane/parser/xlsx/xlsx_page_setup.h"
#include "kestrevane/parser/xlsx/xlsx_pagination.h"
#include "kestrevane/parser/xlsx/xlsx_row_height.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_workbook_xml.h"
#include "kestrevane/parser/xlsx/xlsx_indexed_palette.h"
#include "kestrevane/xml/reader.h"
#include "kestrevane/xml/text_check.h"
#include "zip/archive.h"

namespace kestrevane::parser::xlsx {
namespace {

using xml::Event;
using xml::EventKind;

constexpr std::string_view kPrefix = "Failed to parse XLSX (kestrevane): ";
// These two lists serve both the notice taken while a sheet is read and the later search of its
// text in load_workbook, so both agree on which children count.
constexpr std::array<std::string_view, 2> kPageSetUpChildren = {"pageSetup", "pageMargins"};
constexpr std::array<std::string_view, 1> kSheetFormatChild = {"sheetFormatPr"};

bool names_one_of(std::string_view name, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

struct Failure {
  std::string message;
};

// Looks up an attribute by its local name. A value that cannot be decoded is reported like an
// absent attribute, so callers fall back to their defaults in both cases.
std::optional<std::string> attr(const Event& e, std::string_view local) {
  const std::optional<xml::Attribute> found = e.attributes().find_local(local);
  if (!found) return std::nullopt;
  const std::optional<xml::Decoded> value = found->value();
  if (!value) return std::nullopt;
  return value->str();
}

// The first attribute of each of `names`, as attr() reads it, in one pass over the
// element's attributes: a sheet's cells are most of its elements.
template <std::size_t N>
std::array<std::optional<std::string>, N> attrs(const Event& e, const std::array<std::string_view, N>& names) {
  std::array<std::optional<std::string>, N> values;
  // Records that a name was seen, apart from whether its value could be decoded. A first attribute
  // that fails to decode keeps its slot empty, and a later one of the same local name does not
  // fill it.
  std::array<bool, N> met{};
  std::size_t left = N;
  for (const auto& attribute : e.attributes()) {
    const std::string_view local = attribute.local_name();
    for (std::size_t i = 0; i < N; ++i) {
      if (met[i] || local != names[i]) continue;
      met[i] = true;
      --left;
      if (const std::optional<xml::Decoded> value = attribute.value()) values[i] = value->str();
      break;
    }
    // Once each name has been met, the remaining attributes cannot change the result.
    if (left == 0) break;
  }
  return values;
}

std::optional<std::uint32_t> u32_value(const std::optional<std::string>& text) {
  return text ? qv::base::parse_u32(*text) : std::nullopt;
}

std::optional<std::uint32_t> workbook_attr_u32(const Event& e, std::string_view local) {
  return u32_value(attr(e, local));
}

// Not finite counts as absent: such a value must never reach a length.
std::optional<double> f64_value(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto number = qv::base::parse_f64(*text, {.allow_words = false});
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

std::optional<double> attr_f64(const Event& e, std::string_view local) { return f64_value(attr(e, local)); }

// Excel's ceiling for font sizes and row heights, in points. A larger value only comes from
// a damaged file, and a row or a glyph past the page leaves its pages blank.
constexpr double kMaxExcelPoints = 409.0;

// Caps a value without raising it: 500 becomes 409, while zero and negative numbers pass
// unchanged. A caller that needs a positive size has to test for it, as load_workbook does for the
// default font.
std::optional<double> points_value(const std::optional<std::string>& text) {
  const auto value = f64_value(text);
  return value ? std::optional<double>(std::min(*value, kMaxExcelPoints)) : std::nullopt;
}

std::optional<double> attr_points(const Event& e, std::string_view local) { return points_value(attr(e, local)); }

// Exactly "1" and "true" switch a flag on. Other spellings such as "TRUE" count as off, and so
// does an absent attribute.
bool on_value(const std::optional<std::string>& text) { return text && (*text == "1" || *text == "true"); }

bool attr_on(const Event& e, std::string_view local) { return on_value(attr(e, local)); }

// Keeps an absent attribute apart from one that is off, which attr_on does not. read_font_child
// needs the difference: a bare `b` element means bold, while one with val="0" means not bold.
std::optional<bool> attr_bool(const Event& e, std::string_view local) {
  const auto text = attr(e, local);
  if (!text) return std::nullopt;
  return *text == "1" || *text == "true";
}

// A part read whole; none when missing. Other failures are the reader's errors.
std::optional<std::string> read_part(const qv::zip::Archive& archive, const std::string& path, bool& failed,
                                     std::string& message) {
  // A path that is not in the archive is no failure here: `failed` keeps its value and the caller
  // decides whether the part was needed. The flag is set below but not cleared, so it has to be
  // tested after a call before the result is used.
  if (!archive.find(path)) return std::nullopt;
  auto text = archive.read_string(path, kMaxPartBytes);
  if (!text) {
    failed = true;
    message = std::string(kPrefix) + "ZipError: " + text.error();
    return std::nullopt;
  }
  // The whole part is checked once, so that later code can copy CDATA as it stands and count
  // characters by their lead bytes.
  if (!qv::base::is_valid_utf8(*text)) {
    failed = true;
    message = std::string(kPrefix) + "Uft8Error: invalid UTF-8 in " + path;
    return std::nullopt;
  }
  return std::move(text).value();
}

// Calls `on` for every event; an XML error is the load's failure.
template <class On>
std::optional<Failure> walk(std::string_view text, On&& on) {
  // Closing tags are not matched with their opening tags. Handlers must therefore cope with an
  // element that is left open or closed out of turn, and reset their state by name.
  xml::Reader reader(text, {.check_end_names = false});
  for (;;) {
    auto event = reader.next();
    if (!event) return Failure{std::string(kPrefix) + "XmlError: " + event.error()};
    if (event->is(EventKind::Eof)) return std::nullopt;
    // Text that cannot be decoded would leave its cell silently empty.
    if (auto bad = xml::undecodable_event_text(*event)) return Failure{std::string(kPrefix) + "XmlError: " + *bad};
    // A failure from the handler ends the reading at once, and the events after it are not seen.
    if (auto failed = on(*event, reader)) return failed;
  }
}

// CDATA holds no entities and is copied as it stands, while other text is decoded first. Entity
// references come as events of their own, which the callers resolve and append themselves.
std::string element_text_of(const Event& e) {
  if (e.is(EventKind::CData)) return std::string(e.content);
  const std::optional<xml::Decoded> text = e.text();
  return text ? text->str() : std::string();
}

// Keeps the several ways a colour can be given side by side without choosing between them. An
// absent rgb becomes an empty string, while the other fields stay unset. The choice falls later,
// after the palette has been applied.
workbook::SpreadsheetColor read_color(const Event& e) {
  workbook::SpreadsheetColor c;
  c.rgb = attr(e, "rgb").value_or("");
  c.indexed = workbook_attr_u32(e, "indexed");
  c.theme = workbook_attr_u32(e, "theme");
  c.tint = attr_f64(e, "tint");
  return c;
}

// A `u` element without a value means a single underline, and an unknown value is read the same
// way. None is a value of its own, so a font that switches underlining off differs from one that
// has no `u` element.
std::optional<workbook::XlsxUnderline> read_underline(const Event& e) {
  const std::string v = attr(e, "val").value_or("single");
  if (v == "double") return workbook::XlsxUnderline::Double;
  if (v == "doubleAccounting") return workbook::XlsxUnderline::DoubleAccounting;
  if (v == "none") return workbook::XlsxUnderline::None;
  if (v == "singleAccounting") return workbook::XlsxUnderline::SingleAccounting;
  return workbook::XlsxUnderline::Single;
}

// One child of a `font` or `rPr`.
void read_font_child(const Event& e, workbook::XlsxFont& font) {
  const std::string_view n = e.local_name();
  if (n == "sz") {
    font.size = attr_points(e, "val");
  } else if (n == "name" || n == "rFont") {
    font.name = bounded_family_name(attr(e, "val")).value_or("");
  } else if (n == "b") {
    font.bold = attr_bool(e, "val").value_or(true);
  } else if (n == "i") {
    font.italic = attr_bool(e, "val").value_or(true);
  } else if (n == "strike") {
    font.strike = attr_bool(e, "val").value_or(true);
  } else if (n == "u") {
    font.underline = read_underline(e);
  } else if (n == "color") {
    font.color = read_color(e);
  } else if (n == "scheme") {
    font.scheme_explicit = parse_theme_font_slot(attr(e, "val").value_or(""));
  } else if (n == "family") {
    font.family_kind = workbook_attr_u32(e, "val");
  } else if (n == "charset") {
    font.charset = workbook_attr_u32(e, "val");
  }
}

// Replaces a name that is only a label for a theme font by the face behind it, and leaves other
// names alone. Cell formats copy their font, so this has to run before they are built.
void relabel_theme_face(workbook::XlsxFont& font, const ThemeFonts& theme) {
  if (auto face = theme_face_behind_label(font.name, theme)) font.name = std::move(*face);
}

// What a face's declaration tells of its kind, for a face no table names.
void note_face_class(const workbook::XlsxFont& font, std::map<std::string, std::uint64_t>& classes) {
  const std::string key = fonts::family_key(font.name);
  if (key.empty() || (!font.family_kind && !font.charset)) return;
  std::uint64_t kind = fonts::kUnknownGenericClass;
  // Families 1, 2 and 3 become classes 0, 1 and 2. Any other value keeps the unknown class, and
  // the entry is still made, since the charset may tell something on its own.
  if (font.family_kind == 1u) kind = 0;
  if (font.family_kind == 2u) kind = 1;
  if (font.family_kind == 3u) kind = 2;
  std::optional<std::uint8_t> charset;
  // A charset that does not fit in a byte is dropped. Cutting it down would turn 256 into 0, which
  // is a different charset.
  if (font.charset && *font.charset <= 0xFF) charset = static_cast<std::uint8_t>(*font.charset);
  // emplace keeps the first entry of a face. load_workbook notes the fonts of rich text runs
  // before those of the styles part, so a run's declaration wins over a font record with the same
  // key.
  classes.emplace(key, fonts::generic_class_entry(kind, charset));
}

// Working tables of one styles part. Fonts, fills and borders are referred to by their position in
// the file, so even an empty element must add a record, or the ids after it would point at the
// wrong one. The finished formats are shared pointers, which lets many cells refer to one style.
struct StyleSheet {
  std::map<std::uint32_t, std::string> formats;
  std::vector<workbook::XlsxFont> fonts;
  std::vector<workbook::XlsxFill> fills;
  std::vector<workbook::XlsxBorder> borders;
  std::vector<std::shared_ptr<const workbook::XlsxCellStyle>> xfs;
};

void apply_palette(workbook::XlsxFont& font, const IndexedPalette& palette) { apply_indexed_palette(font.color,
                                                                                                    palette); }

void apply_palette(workbook::XlsxFill& fill, const IndexedPalette& palette) {
  if (!fill.pattern_fill) return;
  apply_indexed_palette(fill.pattern_fill->fg_color, palette);
  apply_indexed_palette(fill.pattern_fill->bg_color, palette);
}

void apply_palette(workbook::XlsxBorder& border, const IndexedPalette& palette) {
  for (std::optional<workbook::XlsxBorderSide>* side : {&border.top, &border.bottom, &border.left, &border.right, &border.diagonal}) {
    if (*side) apply_indexed_palette((*side)->color, palette);
  }
}

// The cell formats copy their font, fill and border: the palette is applied before them.
void apply_palette(StyleSheet& styles, const IndexedPalette& palette) {
  for (workbook::XlsxFont& font : styles.fonts) apply_palette(font, palette);
  for (workbook::XlsxFill& fill : styles.fills) apply_palette(fill, palette);
  for (workbook::XlsxBorder& border : styles.borders) apply_palette(border, palette);
}

std::optional<Failure> read_styles(std::string_view text, const ThemeFonts& theme, StyleSheet& out) {
  // The palette stands near the end of a styles part, after the formats whose colours depend on
  // it. A pass of its own fetches it before the records are built.
  const std::optional<IndexedPalette> palette = read_indexed_palette(text);
  // Tells which list is open. Fonts, fills and borders also occur inside differential formats, and
  // `xf` also in the list of named style formats. Taking those in would shift the positions that
  // cells and formats refer to.
  enum class In : std::uint8_t { None, Fonts, Fills, Borders, CellXfs };
  In in = In::None;
  std::optional<workbook::XlsxFont> font;
  std::optional<workbook::XlsxFill> fill;
  std::optional<workbook::XlsxBorder> border;
  std::optional<workbook::XlsxBorderSide>* side = nullptr;
  std::optional<workbook::XlsxCellStyle> xf;
  std::uint32_t xf_format = 0;
  // Completes the open cell format and does nothing when there is none. It runs at the closing
  // tag, at once for an empty `xf`, and before a new `xf` starts, so that a record left unclosed
  // still keeps its place in the list.
  auto finish_xf = [&] {
    if (!xf) return;
    // A format code given in the file comes before the built-in one of the same id. General is
    // left unset, so a cell without a number format of its own can be told by the empty field.
    if (const auto found = out.formats.find(xf_format); found != out.formats.end()) {
      xf->number_format = found->second;
    } else if (const auto builtin = model::builtin_number_format(xf_format); builtin && *builtin != "General") {
      xf->number_format = std::string(*builtin);
    }
    out.xfs.push_back(std::make_shared<const workbook::XlsxCellStyle>(std::move(*xf)));
    xf.reset();
  };
  auto failed = walk(text, [&](const Event& e, xml::Reader&) -> std::optional<Failure> {
    const std::string_view n = e.local_name();
    const bool opens = e.opens();
    if (e.is(EventKind::End)) {
      if (n == "fonts" || n == "fills" || n == "borders" || n == "cellXfs") in = In::None;
      // The record is moved out and its optional emptied in one step. A closing tag met with no
      // open record, as inside a differential format, therefore adds nothing.
      if (n == "font" && font) out.fonts.push_back(std::move(*std::exchange(font, std::nullopt)));
      if (n == "fill" && fill) out.fills.push_back(std::move(*std::exchange(fill, std::nullopt)));
      if (n == "border" && border) out.borders.push_back(std::move(*std::exchange(border, std::nullopt)));
      if (n == "xf" && in == In::CellXfs) finish_xf();
      if (n == "left" || n == "right" || n == "top" || n == "bottom" || n == "diagonal") side = nullptr;
      return std::nullopt;
    }
    if (!opens) return std::nullopt;
    const bool empty = e.is(EventKind::Empty);
    if (n == "numFmt") {
      // A later code for the same id replaces the earlier one. finish_xf looks the code up as each
      // `xf` is finished, so what counts is the entry present at that moment.
      if (const auto id = workbook_attr_u32(e, "numFmtId")) out.formats[*id] = attr(e, "formatCode").value_or("");
    } else if (n == "fonts") {
      in = empty ? In::None : In::Fonts;
    } else if (n == "fills") {
      in = empty ? In::None : In::Fills;
    } else if (n == "borders") {
      in = empty ? In::None : In::Borders;
    } else if (n == "cellXfs") {
      in = empty ? In::None : In::CellXfs;
      if (palette) apply_palette(out, *palette);
      // The lists of fonts, fills and borders come before the cell formats in a styles part. Its
      // opening tag is thus the last moment to change a font before the formats copy it.
      for (workbook::XlsxFont& f : out.fonts) relabel_theme_face(f, theme);
    } else if (in == In::Fonts) {
      if (n == "font") {
        font = workbook::XlsxFont{};
        if (empty) out.fonts.push_back(std::move(*std::exchange(font, std::nullopt)));
      } else if (font) {
        read_font_child(e, *font);
      }
    } else if (in == In::Fills) {
      if (n == "fill") {
        fill = workbook::XlsxFill{};
        if (empty) out.fills.push_back(std::move(*std::exchange(fill, std::nullopt)));
      } else if (fill && n == "patternFill") {
        fill->pattern_fill = workbook::XlsxPatternFill{attr(e, "patternType"), std::nullopt, std::nullopt};
      } else if (fill && fill->pattern_fill && n == "fgColor") {
        fill->pattern_fill->fg_color = read_color(e);
      } else if (fill && fill->pattern_fill && n == "bgColor") {
        fill->pattern_fill->bg_color = read_color(e);
      }
    } else if (in == In::Borders) {
      if (n == "border") {
        border = workbook::XlsxBorder{};
        if (empty) out.borders.push_back(std::move(*std::exchange(border, std::nullopt)));
      } else if (border && (n == "left" || n == "right" || n == "top" || n == "bottom" || n == "diagonal")) {
        // Points into the border being built, so that a nested `color` finds the side it belongs
        // to. An empty side has no children, and the pointer is dropped again at once.
        side = n == "left" ? &border->left : n == "right" ? &border->right : n == "top" ? &border->top
             : n == "bottom" ? &border->bottom : &border->diagonal;
        *side = workbook::XlsxBorderSide{attr(e, "style"), std::nullopt};
        if (empty) side = nullptr;
      } else if (side && *side && n == "color") {
        (*side)->color = read_color(e);
      }
    } else if (in == In::CellXfs) {
      if (n == "xf") {
        finish_xf();
        xf = workbook::XlsxCellStyle{};
        // Without a numFmtId the format is number 0, the built-in General, which finish_xf leaves
        // unset.
        xf_format = workbook_attr_u32(e, "numFmtId").value_or(0);
        // An absent id is the first record, as for the application.
        if (const auto id = workbook_attr_u32(e, "fontId").value_or(0); id < out.fonts.size()) xf->font = out.fonts[id];
        // An id past the end of its list leaves the fill unset and does not fail the load. Fonts
        // and borders are treated the same way.
        if (const auto id = workbook_attr_u32(e, "fillId").value_or(0); id < out.fills.size()) xf->fill = out.fills[id];
        if (const auto id = workbook_attr_u32(e, "borderId").value_or(0); id < out.borders.size()) xf->border = out.borders[id];
        if (empty) finish_xf();
      } else if (xf && n == "alignment") {
        xf->alignment = workbook::XlsxAlignment{attr_on(e, "wrapText"), attr(e, "horizontal"), attr(e, "vertical"),
                                      workbook::read_u32_attr(e, "indent").value_or(0),
                                      workbook::read_u32_attr(e, "textRotation").value_or(0)};
      }
    }
    return std::nullopt;
  });
  if (palette) apply_palette(out, *palette);  // a styles part without cell formats
  return failed;
}

std::optional<Failure> read_shared_strings(std::string_view text, std::vector<SharedString>& out) {
  // The item reader used below does not go through walk, which looks for undecodable text in the
  // other parts. The same check is therefore made here on the whole text.
  if (const std::optional<std::string> bad = xml::undecodable_text(text)) {
    return Failure{std::string(kPrefix) + "XmlError: " + *bad};
  }
  // The length limit is the raw check's, made before the load.
  auto items = workbook::read_shared_string_items(text, {.read_font = read_font_child, .cell_limit = false});
  if (!items) return Failure{std::string(kPrefix) + "XmlError: " + items.error()};
  out.reserve(items->size());
  // Cells refer to a string by its position, so each item is added in order, even an empty one.
  // The last member stays null until drop_plain_runs decides whether the runs matter.
  for (workbook::SharedStringItem& item : *items) out.push_back({std::move(item.text), std::move(item.runs), nullptr});
  return std::nullopt;
}

// Rich runs are worth keeping only when some run carries its own font.
void drop_plain_runs(std::vector<SharedString>& strings) {
  // After this loop a string has runs exactly when it has a `rich` object. finish_cell relies on
  // that when it tests the one and copies the other.
  for (SharedString& s : strings) {
    const bool styled = std::any_of(s.runs.begin(), s.runs.end(),
                                    [](const workbook::XlsxRichTextRun& r) { return r.font.has_value(); });
    if (!styled) s.runs.clear();
    if (styled) s.rich = std::make_shared<const workbook::XlsxRichText>(s.runs);
  }
}

// A sheet as the workbook part lists it. Its cells are found later, when load_workbook follows
// rel_id through the relationships.
struct SheetEntry {
  std::string name;
  std::optional<workbook::SheetState> state;
  std::string rel_id;
};

// An absent state stays unset, while a text other than the two hidden forms counts as visible.
std::optional<workbook::SheetState> parse_state(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  if (*text == "hidden") return workbook::SheetState::Hidden;
  if (*text == "veryHidden") return workbook::SheetState::VeryHidden;
  return workbook::SheetState::Visible;
}

std::optional<Failure> read_workbook_part(std::string_view text, std::vector<SheetEntry>& sheets, Workbook& book) {
  std::optional<DefinedName> name;
  return walk(text, [&](const Event& e, xml::Reader&) -> std::optional<Failure> {
    const std::string_view n = e.local_name();
    if (auto sheet = workbook::read_workbook_sheet(e)) {
      // A sheet without a name is left out. The others keep the order of the file, which becomes
      // the order of book.sheets.
      if (sheet->name) sheets.push_back({std::move(*sheet->name), parse_state(sheet->state), std::move(sheet->rel_id)});
    } else if (e.opens() && n == "workbookPr") {
      book.date1904 = attr_on(e, "date1904");
    } else if (e.is(EventKind::Start) && n == "definedName") {
      // The formula may arrive in pieces: `A1&amp;B1` gives a text, an entity reference and a text
      // again. The name stays open to collect them, and is added to the book at its closing tag.
      name = DefinedName{attr(e, "name").value_or(""), {}, workbook_attr_u32(e, "localSheetId")};
    } else if (name && (e.is(EventKind::Text) || e.is(EventKind::CData))) {
      name->formula += element_text_of(e);
    } else if (name && e.is(EventKind::GeneralRef)) {
      name->formula += e.resolve().value_or("");
    } else if (e.is(EventKind::End) && n == "definedName" && name) {
      book.defined_names.push_back(std::move(*std::exchange(name, std::nullopt)));
    }
    return std::nullopt;
  });
}

// The typefaces of a theme's font scheme by script, major and minor each.
struct ThemeFaces {
  ThemeFonts latin;
  ThemeFonts east_asian;
  ThemeFonts hangul;

  // The East Asian choice prefers the Hangul face, as the standard theme leaves `ea` empty.
  ThemeFonts chosen(bool latin_faces) const {
    if (latin_faces) return latin;
    // Major and minor fall back separately, so a Hangul major face can stand beside an East Asian
    // minor one. Either may stay unset.
    return {hangul.major ? hangul.major : east_asian.major, hangul.minor ? hangul.minor : east_asian.minor};
  }
};

// A system colour the file gives without its last value, as "RRGGBB".
std::optional<std::string> system_color_hex(const std::optional<std::string>& name) {
  const auto color = name ? system_color(*name) : std::nullopt;
  if (!color) return std::nullopt;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const std::uint8_t byte : {color->r, color->g, color->b}) {
    // The high half comes first: byte 0x1F gives "1F".
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
  }
  return out;
}

// "RRGGBB" of an `srgbClr` or the last colour of a `sysClr`.
void read_theme(std::string_view text, Workbook& book, ThemeFaces& fonts) {
  // A name's position in this list is its index in book.scheme, so the order cannot change without
  // changing what the users of the scheme read. The result of the walk below is dropped: a damaged
  // theme leaves what was read before the error, and the load goes on.
  static constexpr std::array<std::string_view, 12> kSlots = {"lt1", "dk1", "lt2", "dk2", "accent1", "accent2",
                                                               "accent3", "accent4", "accent5", "accent6", "hlink",
                                                               "folHlink"};
  std::optional<std::size_t> slot;
  bool in_scheme = false;
  int font_group = 0;  // 1 major, 2 minor
  (void)walk(text, [&](const Event& e, xml::Reader&) -> std::optional<Failure> {
    const std::string_view n = e.local_name();
    if (e.is(EventKind::End)) {
      if (n == "clrScheme") in_scheme = false;
      if (n == "majorFont" || n == "minorFont") font_group = 0;
      // While a slot is open, no other slot name is looked for. Its own closing tag frees it for
      // the next colour.
      if (slot && kSlots[*slot] == n) slot.reset();
      return std::nullopt;
    }
    if (!e.opens()) return std::nullopt;
    if (n == "clrScheme") {
      in_scheme = true;
    } else if (in_scheme && !slot) {
      const auto found = std::find(kSlots.begin(), kSlots.end(), n);
      if (found != kSlots.end()) slot = static_cast<std::size_t>(found - kSlots.begin());
    } else if (in_scheme && slot && (n == "srgbClr" || n == "sysClr")) {
      auto value = attr(e, n == "srgbClr" ? "val" : "lastClr");
      // A system colour may carry only its name. The colour known for that name then takes the
      // place of the missing last value, and an unknown name leaves the slot as it was.
      if (!value && n == "sysClr") value = system_color_hex(attr(e, "val"));
      if (value) {
        book.scheme[*slot] = *value;
        book.has_scheme = true;
      }
    } else if (n == "majorFont") {
      font_group = 1;
    } else if (n == "minorFont") {
      font_group = 2;
    } else if (font_group != 0 && (n == "latin" || n == "ea" || (n == "font" && attr(e, "script") == "Hang"))) {
      ThemeFonts& faces = n == "latin" ? fonts.latin : n == "ea" ? fonts.east_asian : fonts.hangul;
      auto face = attr(e, "typeface");
      // An empty typeface says nothing about the face and must not replace one. Leaving the field
      // unset is also what lets ThemeFaces::chosen fall back to the other script.
      if (face && !face->empty()) (font_group == 1 ? faces.major : faces.minor) = bounded_family_name(std::move(face));
    }
    return std::nullopt;
  });
}

void read_core_properties(std::string_view text, DocumentMetadata& meta) {
  std::optional<std::string>* target = nullptr;
  std::string value;
  (void)walk(text, [&](const Event& e, xml::Reader&) -> std::optional<Failure> {
    const std::string_view n = e.local_name();
    if (e.is(EventKind::Start)) {
      // Each opening tag chooses the target anew and clears the text. An element that is not
      // listed therefore ends the collecting, even inside a listed one.
      target = n == "title" ? &meta.title : n == "creator" ? &meta.author : n == "subject" ? &meta.subject
             : n == "description" ? &meta.description : n == "created" ? &meta.created
             : n == "modified" ? &meta.modified : nullptr;
      value.clear();
    } else if (target && (e.is(EventKind::Text) || e.is(EventKind::CData))) {
      value += element_text_of(e);
    } else if (target && e.is(EventKind::GeneralRef)) {
      value += e.resolve().value_or("");
    } else if (e.is(EventKind::End) && target) {
      // An element without text leaves the property unset, or keeps what an earlier element of the
      // same name gave. As with the theme, an XML error keeps the properties read so far.
      if (!value.empty()) *target = value;
      target = nullptr;
    }
    return std::nullopt;
  });
}

// The counts are 64 bits wide because the product of two 32-bit extents can exceed 32 bits. They
// describe the used rectangle, 1000 by 20 being 20000 cells, however few of those cells are
// stored.
std::string cells_message(std::uint64_t rows, std::uint64_t columns) {
  return "Spreadsheet's used area is " + std::to_string(rows) + " x " + std::to_string(columns) + " = " +
         std::to_string(rows * columns) + " cells, exceeding the safety limit of 5000000 cells.";
}

// What one element leaves for the next while a sheet is read: the position, the open cell with its
// text, and the open header or footer.
struct SheetReadState {
  // The number of the last row met, from which a `row` element without a number goes on. It starts
  // at 0, so the first such row is row 1.
  std::uint32_t row = 0;
  // The column of the last cell in this row. A cell without a reference takes the next one, so a
  // bare `c` after C5 stands in column 4.
  std::uint32_t column = 0;
  std::optional<workbook::XlsxCell> cell;
  std::optional<std::uint32_t> shared_index;
  std::string type;
  std::string value;
  bool in_value = false;
  bool in_inline = false;
  workbook::StringItemText inline_text{read_font_child};  // an inline string, phonetic guides left out
  std::shared_ptr<const workbook::XlsxRichText> inline_rich;  // its runs, when one carries its own font
  // How many custom views are open. Settings inside them belong to a saved view and must not
  // replace the sheet's own.
  int custom_views = 0;
  // Points at a field of the sheet's model, so the model must stay where it is while a header or
  // footer is open.
  std::optional<std::string>* header_target = nullptr;
  std::string header_text;
  bool first_header_footer = true;
  bool printed_options = false;
  bool seen_header_footer = false;
  bool styled = false;  // a cell format other than the first
  bool in_column_breaks = false;  // `brk` elements of `colBreaks`, not `rowBreaks`
  bool rows_only = false;    // reading a span of rows apart from the rest of the part
  bool outside_met = false;  // and met in it what only the rest of the part holds
};

// The elements whose reading changes more of a sheet than its rows.
bool read_outside_rows(std::string_view name) {
  // SheetReading::on must not act on an element outside the rows that is absent from this list. A
  // span would take it in unnoticed and its effect would be lost, because add_span carries over
  // only rows, cells, rich text and extents.
  static constexpr std::array<std::string_view, 18> kNames = {
      "customSheetViews", "pageSetup",  "pageSetUpPr", "col",        "mergeCell",   "sheetFormatPr",
      "pageMargins",      "printOptions", "headerFooter", "oddHeader", "oddFooter", "evenHeader",
      "evenFooter",       "firstHeader", "firstFooter", "brk",          "rowBreaks",    "colBreaks"};
  return names_one_of(name, kNames);
}

// Counts the bytes that do not continue a UTF-8 sequence, so "é" with its two bytes is one
// character. The count cannot exceed the number of bytes, which is why finish_cell compares the
// length first and counts only long texts.
std::uint64_t cell_characters(std::string_view text) {
  return static_cast<std::uint64_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Turns the collected text into a typed cell and stores it. It needs an open cell in the state. A
// value that does not fit its type mostly leaves the cell Empty, and such a cell is kept only for
// its formula or its style.
std::optional<Failure> finish_cell(SheetReadState& st, SheetModel& model, const Workbook& book, const LoadLimits& limits) {
  workbook::XlsxCell cell = std::move(*st.cell);
  // The open cell is closed before anything can return, so no later element can add to it.
  st.cell.reset();
  const std::string& v = st.value;
  const workbook::XlsxCellType type = workbook::xlsx_cell_type(st.type);
  switch (type) {
    case workbook::XlsxCellType::SharedString: {
      const auto index = workbook::xlsx_shared_string_index(v);
      // An index that is unreadable or past the end of the table leaves the cell Empty and does
      // not fail the load.
      if (index && *index < book.shared_strings.size()) {
        cell.kind = workbook::XlsxValueKind::Text;
        cell.text = book.shared_strings[*index].text;
        if (!book.shared_strings[*index].runs.empty()) model.rich_text[{cell.row, cell.column}] = *index;
        cell.rich_text = book.shared_strings[*index].rich;
      }
      break;
    }
    case workbook::XlsxCellType::InlineString:
    case workbook::XlsxCellType::String:
      // Excel's cell limit, as the shared strings keep it; the engine would be handed all of it.
      if (v.size() > workbook::kMaxCellCharacters && cell_characters(v) > workbook::kMaxCellCharacters) {
        return Failure{"XLSX cell " + column_letters(cell.column) + std::to_string(cell.row) + " is longer than Excel's " +
                       std::to_string(workbook::kMaxCellCharacters) + "-character cell limit"};
      }
      cell.kind = workbook::XlsxValueKind::Text;
      cell.text = v;
      if (type == workbook::XlsxCellType::InlineString) cell.rich_text = std::move(st.inline_rich);
      // An inline string stays a text even when it holds nothing. A plain string without text
      // becomes Empty and is then stored only for its formula or style.
      if (type == workbook::XlsxCellType::String && v.empty() && !st.in_inline) cell.kind = workbook::XlsxValueKind::Empty;
      break;
    case workbook::XlsxCellType::Boolean:
      if (!v.empty()) {
        cell.kind = workbook::XlsxValueKind::Boolean;
        cell.text = workbook::xlsx_boolean(v) ? "TRUE" : "FALSE";
      }
      break;
    case workbook::XlsxCellType::Error:
      if (!v.empty()) {
        // An unknown error text fails the whole load, unlike an unreadable number, which only
        // leaves its cell Empty.
        if (!workbook::is_xlsx_error_code(v)) return Failure{std::string(kPrefix) + "Unsupported cell error value '" + v + "'"};
        cell.kind = workbook::XlsxValueKind::Error;
        cell.text = v;
      }
      break;
    case workbook::XlsxCellType::IsoDate:
      if (!v.empty()) {
        cell.kind = workbook::XlsxValueKind::Date;
        cell.text = v;
      }
      break;
    case workbook::XlsxCellType::Number:
      // Kept as its trimmed text: the formatter and the rules read it again.
      if (workbook::xlsx_number(v)) {
        cell.kind = workbook::XlsxValueKind::Number;
        cell.text = workbook::trim_xlsx_value(v);
      }
      break;
  }
  const bool keep = cell.kind != workbook::XlsxValueKind::Empty || cell.has_formula || st.styled;
  // A cell beyond the grid is not stored, but its position has already widened max_row and
  // max_column. check_excel_grid finds it by those extents.
  if (!keep || cell.column > kSheetMaxColumns || cell.row > kSheetMaxRows) return std::nullopt;
  // Tested before the insertion, so the map does not grow past the limit. The rectangle in the
  // message is the used area met so far.
  if (model.sheet.cells.size() >= limits.max_stored_cells) return Failure{cells_message(model.max_row, model.max_column)};
  // The key is taken before the cell is moved into the map. A second cell with the same position
  // replaces the first.
  const workbook::CellKey key{cell.row, cell.column};
  model.sheet.cells.insert_or_assign(key, std::move(cell));
  return std::nullopt;
}

// Used at both ends of an element: the opening tag learns where its text goes, and the closing tag
// learns that a header or footer has ended. Other names give null.
std::optional<std::string>* header_footer_slot(SheetModel& model, std::string_view name) {
  if (name == "oddHeader") return &model.odd_header;
  if (name == "oddFooter") return &model.odd_footer;
  if (name == "evenHeader") return &model.even_header;
  if (name == "evenFooter") return &model.even_footer;
  if (name == "firstHeader") return &model.first_header;
  if (name == "firstFooter") return &model.first_footer;
  return nullptr;
}

// What a worksheet's reading keeps from one element to the next.
struct SheetReading {
  SheetModel& model;
  const Workbook& book;
  const LoadLimits& limits;
  SheetReadState st;
  // Indexed by the column number itself, which starts at 1, hence the one extra place.
  std::vector<bool> column_seen = std::vector<bool>(kSheetMaxColumns + 1, false);

  std::optional<Failure> on(const Event& e, xml::Reader& reader);
};

// Takes one event at a time, and the order of its tests matters. An open inline string comes
// first, then closing tags, then text for an open value or header, and opening tags last. Elements
// that need no handling pass through without effect.
std::optional<Failure> SheetReading::on(const Event& e, xml::Reader& reader) {
  const std::string_view n = e.local_name();
  const std::size_t depth = reader.depth();  // after a Start: its own level
  // An unclosed inline string ends with its cell.
  const bool ends_inline = e.is(EventKind::End) && (n == "is" || n == "c");
  // Everything inside an inline string goes to its own collector, which knows about runs and
  // phonetic guides. The cell's other handling sees nothing of it until the string ends.
  if (st.in_inline && !ends_inline) {
    st.inline_text.on(e);
    return std::nullopt;
  }
  if (e.is(EventKind::End)) {
    // A stray closing tag must not take the count below zero, or the next custom view would go
    // unnoticed.
    if (n == "customSheetViews") st.custom_views = std::max(st.custom_views - 1, 0);
    if (n == "colBreaks") st.in_column_breaks = false;
    if (n == "v") st.in_value = false;
    if (ends_inline && st.in_inline) {
      workbook::SharedStringItem item = st.inline_text.take();
      // The text joins the cell's value, so finish_cell treats it as if it had come from a `v`
      // element.
      st.value += item.text;
      const bool styled = std::any_of(item.runs.begin(), item.runs.end(), [](const workbook::XlsxRichTextRun& r) { return r.font.has_value(); });
      if (styled) st.inline_rich = std::make_shared<const workbook::XlsxRichText>(std::move(item.runs));
      st.in_inline = false;
    }
    // The cell is finished at its closing tag, after an inline string that ends with it has been
    // added above.
    if (n == "c" && st.cell) return finish_cell(st, model, book, limits);
    if (st.header_target && header_footer_slot(model, n)) {
      *st.header_target = st.header_text;
      st.header_target = nullptr;
    }
    return std::nullopt;
  }
  if (st.in_value && (e.is(EventKind::Text) || e.is(EventKind::CData) || e.is(EventKind::GeneralRef))) {
    st.value += e.is(EventKind::GeneralRef) ? e.resolve().value_or("") : element_text_of(e);
    return std::nullopt;
  }
  if (st.header_target && (e.is(EventKind::Text) || e.is(EventKind::CData) || e.is(EventKind::GeneralRef))) {
    st.header_text += e.is(EventKind::GeneralRef) ? e.resolve().value_or("") : element_text_of(e);
    return std::nullopt;
  }
  if (!e.opens()) return std::nullopt;
  // Noted before the handling and before the return for custom views, so no listed element that
  // reaches this point in a span goes unseen.
  if (st.rows_only && read_outside_rows(n)) st.outside_met = true;
  const bool empty = e.is(EventKind::Empty);
  // An empty element opens no level, so a child of the root is met at depth 1. A start tag already
  // counts its own level, and the same child is then met at depth 2.
  const bool top = empty ? reader.depth() == 1 : depth == 2;
  if (top && names_one_of(n, kPageSetUpChildren)) model.has_page_setup = true;
  if (top && names_one_of(n, kSheetFormatChild)) model.has_sheet_format = true;
  if (n == "customSheetViews" && !empty) {
    ++st.custom_views;
    return std::nullopt;
  }
  // Fit-to-page counts wherever it stands, as the application reads it.
  if (n == "pageSetup") {
    model.fit_to_width = read_u32_attr_raw(e, "fitToWidth");
    model.fit_to_height = read_u32_attr_raw(e, "fitToHeight");
  } else if (n == "pageSetUpPr") {
    model.fit_to_page = read_fit_to_page(e);
  }
  // From here on, margins, breaks, headers and print options of a custom view would overwrite
  // those of the sheet.
  if (st.custom_views > 0) return std::nullopt;
  if (n == "row") {
    static constexpr std::array<std::string_view, 7> kRowAttributes = {"r",      "ht", "customHeight", "thickBot",
                                                                        "hidden", "s",  "customFormat"};
    const auto [number, height, custom_height, thick_bottom, hidden, style_index, custom_format] =
        attrs(e, kRowAttributes);
    st.row = u32_value(number).value_or(st.row + 1);
    st.column = 0;
    // A row number outside the grid gets no record, yet it still widens the extents below.
    if (st.row >= 1 && st.row <= kSheetMaxRows) {
      workbook::XlsxRow row;
      row.ht = points_value(height);
      row.custom_height = on_value(custom_height);
      row.thick_bottom = on_value(thick_bottom);
      row.hidden = on_value(hidden);
      const std::uint32_t style = u32_value(style_index).value_or(0);
      // The row's style counts only when customFormat is on. Style 0 adds nothing, and a number
      // past the table has no record to use.
      const bool formatted = on_value(custom_format) && style != 0 && style < book.styles.size();
      if (formatted) row.style = workbook::SharedCellStyle(book.styles[style]);
      // A row that says nothing special is not stored. Sheets with many plain rows thus stay
      // small, and a plain repeat of a row leaves the earlier record in place.
      if (row.ht || row.custom_height || row.thick_bottom || row.hidden || formatted) model.sheet.rows[st.row] = row;
    }
    model.max_row = std::max(model.max_row, st.row);
    model.min_row = std::min(model.min_row, st.row);
  } else if (n == "c") {
    std::uint32_t column = st.column + 1;
    // A cell met before any `row` element is placed in row 1.
    std::uint32_t row = std::max<std::uint32_t>(st.row, 1);
    static constexpr std::array<std::string_view, 3> kCellAttributes = {"r", "s", "t"};
    const auto [reference, style_index, type] = attrs(e, kCellAttributes);
    if (reference) {
      const auto ref = parse_anchored_cell_reference(*reference);
      // A reference that names no column drops the cell. No cell is opened, so the value and
      // formula inside it find nothing to attach to.
      if (!ref || ref->column == 0) return std::nullopt;
      column = ref->column;
      // A reference may give a column without a row. The cell then stays in the current row.
      if (ref->row != 0) row = ref->row;
    }
    st.column = column;
    // The extents grow even for cells that are not stored later, such as empty ones or those
    // beyond the grid.
    model.max_column = std::max(model.max_column, column);
    model.max_row = std::max(model.max_row, row);
    model.min_row = std::min(model.min_row, row);
    workbook::XlsxCell cell{.column = column, .row = row};
    const std::uint32_t style = (style_index ? qv::base::parse_u32(*style_index) : std::nullopt).value_or(0);
    if (style < book.styles.size()) cell.style = workbook::SharedCellStyle(book.styles[style]);
    st.styled = style != 0;
    st.type = type.value_or("n");
    st.value.clear();
    st.cell = std::move(cell);
    // An empty element has no closing tag, so its cell is finished here. Without this a styled
    // blank cell would be lost.
    if (empty) return finish_cell(st, model, book, limits);
  } else if (st.cell && n == "v" && !empty) {
    // An empty `v` is passed over: it has no closing tag to end the value, and later text would be
    // added to it.
    st.in_value = true;
  } else if (st.cell && n == "f") {
    // Only the presence of a formula is kept. Its text matches no open value or header and is
    // dropped.
    st.cell->has_formula = true;
  } else if (st.cell && n == "is") {
    st.in_inline = !empty;
    (void)st.inline_text.take();
    // Runs of an earlier inline string must not pass to this cell.
    st.inline_rich.reset();
  } else if (n == "col") {
    const auto min = workbook_attr_u32(e, "min");
    const auto max = workbook_attr_u32(e, "max");
    if (!min || !max || *min < 1) return std::nullopt;
    const auto width = attr_f64(e, "width");
    const bool hidden = attr_on(e, "hidden");
    // Cutting at the last grid column bounds the loop and keeps the index inside column_seen,
    // however large `max` is. When `min` lies beyond it, nothing is added.
    const std::uint32_t last = std::min<std::uint32_t>(*max, kSheetMaxColumns);
    for (std::uint32_t c = *min; c <= last; ++c) {
      // The first `col` that covers a column wins. After one for 2 to 4, another for 3 to 6 adds
      // only 5 and 6.
      if (column_seen[c]) continue;
      column_seen[c] = true;
      model.sheet.columns.push_back({c, width, hidden});
    }
  } else if (n == "mergeCell") {
    const auto ref = attr(e, "ref");
    const auto range = ref ? parse_cell_range(*ref) : std::nullopt;
    if (range) {
      model.sheet.merged.push_back({range->first_column, range->first_row, range->last_column, range->last_row});
    }
  } else if (n == "sheetFormatPr") {
    model.default_column_width = attr_f64(e, "defaultColWidth");
    model.base_column_width = attr_f64(e, "baseColWidth");
    model.sheet.format.default_row_height = attr_points(e, "defaultRowHeight");
    model.sheet.format.custom_height = attr_on(e, "customHeight");
  } else if (n == "pageSetup") {
    model.page_setup.paper_size = workbook_attr_u32(e, "paperSize");
    model.page_setup.orientation = attr(e, "orientation");
    model.print_scale = read_u32_attr_raw(e, "scale");
    model.over_then_down = attr(e, "pageOrder") == "overThenDown";
  } else if (n == "pageMargins") {
    if (top && !model.margin_presence) {
      // Tests whether a margin was written at all, not whether it can be read. The record is made
      // once, from the first pageMargins directly under the root, while the values below are
      // replaced by each later element.
      const auto present = [&](std::string_view a) { return e.attributes().find_local(a).has_value(); };
      model.margin_presence = workbook::PageMarginPresence{present("left"), present("right"), present("top"),
                                                 present("bottom"), present("header"), present("footer")};
    }
    model.margins = {attr_f64(e, "left"), attr_f64(e, "right"), attr_f64(e, "top"),
                     attr_f64(e, "bottom"), attr_f64(e, "header"), attr_f64(e, "footer")};
  } else if (n == "printOptions" && !st.printed_options) {
    // The first printOptions counts, and later ones are passed over. The same holds for
    // headerFooter.
    st.printed_options = true;
    model.print_options = read_print_options(e);
  } else if (n == "headerFooter" && !st.seen_header_footer) {
    st.seen_header_footer = true;
    model.scale_with_doc = read_scale_with_doc(e);
    model.different_odd_even = attr_on(e, "differentOddEven");
    model.different_first = attr_on(e, "differentFirst");
  } else if (auto* target = header_footer_slot(model, n)) {
    // An empty element leaves the field unset. A start tag followed at once by its closing tag
    // sets it to an empty text.
    if (!empty) {
      st.header_target = target;
      st.header_text.clear();
    }
  } else if (n == "rowBreaks" || n == "colBreaks") {
    st.in_column_breaks = n == "colBreaks" && !empty;
  } else if (n == "brk") {
    // Breaks without the manual flag are skipped. A manual one outside colBreaks counts as a row
    // break.
    if (attr_on(e, "man")) {
      auto& breaks = st.in_column_breaks ? model.manual_column_breaks : model.manual_row_breaks;
      breaks.push_back(workbook_attr_u32(e, "id").value_or(0));
    }
  }
  return std::nullopt;
}

// Adds to the model without clearing it first. read_sheet_in_spans also uses it, for the text that
// is left once the rows are cut out.
std::optional<Failure> read_whole_sheet(std::string_view text, SheetModel& model, const Workbook& book,
                                        const LoadLimits& limits) {
  SheetReading reading{model, book, limits};
  return walk(text, [&](const Event& e, xml::Reader& reader) { return reading.on(e, reader); });
}

// Below this a part reads at once faster than threads start.
constexpr std::size_t kSpannedSheetBytes = 1u << 20;
constexpr std::size_t kMaxSheetSpans = 4;

// The model may be used only when `read` is true. Otherwise it holds whatever was read before the
// trouble.
struct SpanReading {
  SheetModel model;
  bool read = false;
};

// May run on another thread. It writes to its own model alone and only reads the book and limits,
// which must not change until all spans are done.
SpanReading read_row_span(const std::string& document, const Workbook& book, const LoadLimits& limits) {
  SpanReading span;
  SheetReading reading{span.model, book, limits};
  reading.st.rows_only = true;
  const auto failed = walk(document, [&](const Event& e, xml::Reader& reader) { return reading.on(e, reader); });
  // A span that parsed well still counts as unread if it met an element from outside the rows,
  // because its effect depends on the order of the whole part.
  span.read = !failed && !reading.st.outside_met;
  return span;
}

// Moves the entries of `from` into `into`, where one of the same key gives way.
template <class Map>
void take_later(Map& into, Map& from) {
  while (!from.empty()) {
    // Moves the map nodes themselves, so no cell is copied. Spans arrive in document order, and a
    // hint at the end of the map makes the usual insertion cheap.
    auto node = from.extract(from.begin());
    const auto at = into.insert(into.end(), std::move(node));
    // The node still holds its entry when the key was already there. The later value then replaces
    // the earlier one, as a second cell with the same reference does in a whole reading.
    if (node) at->second = std::move(node.mapped());
  }
}

// Adds a span's rows to the sheet, as reading them after the rows before would.
void add_span(SheetModel& model, SheetModel&& span) {
  // The other fields of the span's model can be left behind: a span that met anything else is not
  // read, and its model does not get here.
  take_later(model.sheet.cells, span.sheet.cells);
  take_later(model.sheet.rows, span.sheet.rows);
  take_later(model.rich_text, span.rich_text);
  model.max_row = std::max(model.max_row, span.max_row);
  model.min_row = std::min(model.min_row, span.min_row);
  model.max_column = std::max(model.max_column, span.max_column);
}

// The part read as spans of rows side by side, and the rest of it here; false, with the
// model in any state, where a span met a failure or anything the whole reading must meet
// in order: the whole part is then read again, to fail as it alone fails.
bool read_sheet_in_spans(const SheetRowSpans& spans, SheetModel& model, const Workbook& book, const LoadLimits& limits) {
  // Each span may keep its share of the cells; the whole reading tells one that holds more.
  LoadLimits span_limits = limits;
  // A limit of 10 over 4 spans gives each one 3. A dense span may fail at this share although the
  // sheet as a whole would pass, which costs only a second reading.
  span_limits.max_stored_cells = limits.max_stored_cells / spans.documents.size() + 1;
  std::vector<std::future<SpanReading>> others;
  // Starts at the second span, since the first is read on this thread. The futures are declared
  // after the limits their tasks refer to and wait for running tasks when destroyed, so an early
  // exit cannot leave a task with dead references.
  for (std::size_t k = 1; k < spans.documents.size(); ++k) {
    others.push_back(std::async(std::launch::async | std::launch::deferred, [&, k] {
      return read_row_span(spans.documents[k], book, span_limits);
    }));
  }
  SpanReading first = read_row_span(spans.documents.front(), book, span_limits);
  // Rows outside the spans (a second `sheetData`) would be read before the spans' rows.
  const bool outside_read = !read_whole_sheet(spans.outside, model, book, limits) && model.sheet.cells.empty() &&
                            model.min_row == UINT32_MAX && model.max_column == 0;
  bool read = first.read && outside_read;
  if (read) add_span(model, std::move(first.model));
  for (auto& other : others) {
    // Each result is fetched even after a failure. Merging stops at the first bad span, and those
    // after it are waited for and dropped.
    SpanReading span = other.get();
    read = read && span.read;
    if (read) add_span(model, std::move(span.model));
  }
  // A sheet that reaches the limit is left to the whole reading, which tells one that just fits
  // from one that goes over.
  return read && model.sheet.cells.size() < limits.max_stored_cells;
}

std::optional<Failure> read_sheet(std::string_view text, SheetModel& model, const Workbook& book, const LoadLimits& limits) {
  const std::size_t readers = std::min(qv::base::usable_cpus(), kMaxSheetSpans);
  if (text.size() >= kSpannedSheetBytes && readers > 1) {
    if (const std::optional<SheetRowSpans> spans = cut_sheet_rows(text, readers)) {
      // A failed attempt leaves the model half filled. This copy of its state before the attempt,
      // with the sheet's name and state, lets the whole reading start afresh.
      SheetModel unread = model;
      if (read_sheet_in_spans(*spans, model, book, limits)) return std::nullopt;
      model = std::move(unread);
    }
  }
  return read_whole_sheet(text, model, book, limits);
}

}  // namespace

// Looks for a shared string over the cell limit straight in the package bytes, without loading the
// workbook. A package, part or XML text that cannot be read gives no finding here.
std::optional<std::string> check_shared_string_lengths(std::span<const std::uint8_t> bytes) {
  auto archive = qv::zip::Archive::open(bytes);
  if (!archive) return std::nullopt;
  std::optional<std::size_t> index = archive->find("xl/sharedStrings.xml");
  if (!index) index = archive->find("xl\\sharedStrings.xml");
  if (!index) {
    // The usual spellings are tried first. This search then compares with slashes turned and ASCII
    // letters lowered, so "XL\SharedStrings.XML" is found too.
    for (std::size_t i = 0; i < archive->size(); ++i) {
      std::string name = archive->entry(i).name;
      std::replace(name.begin(), name.end(), '\\', '/');
      for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      if (name == "xl/sharedstrings.xml") {
        index = i;
        break;
      }
    }
  }
  if (!index) return std::nullopt;
  // A character takes at least one byte, so a part of this size or less cannot hold a string over
  // the limit. It is not even unpacked.
  if (archive->entry(*index).uncompressed_size < workbook::kMaxCellCharacters + 1) return std::nullopt;
  auto text = archive->read_string(*index, kMaxPartBytes);
  if (!text) return std::nullopt;
  xml::Reader reader(*text, {.check_end_names = false});
  std::uint64_t item = 0;
  bool in_t = false;
  int phonetic = 0;
  std::uint64_t count = 0;
  auto characters = [](std::string_view s) {
    return static_cast<std::uint64_t>(std::count_if(s.begin(), s.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
  };
  for (;;) {
    auto event = reader.next();
    if (!event || event->is(EventKind::Eof)) return std::nullopt;
    const Event& e = *event;
    const std::string_view n = e.local_name();
    if (e.is(EventKind::Start) && n == "si") {
      // Items are counted from 1, and the number goes into the message. The other resets keep a
      // tag left open in one item from affecting the next.
      ++item;
      phonetic = 0;
      count = 0;
      in_t = false;
    } else if (e.is(EventKind::Start) && n == "t") {
      // Text within a phonetic guide is no part of the cell's value and does not count towards the
      // limit.
      in_t = phonetic == 0;
    } else if (e.is(EventKind::Start) && n == "rPh") {
      ++phonetic;
    } else if (e.is(EventKind::End) && n == "rPh") {
      phonetic = std::max(phonetic - 1, 0);
    } else if (e.is(EventKind::End) && n == "t") {
      in_t = false;
    } else if (in_t) {
      if (e.is(EventKind::Text)) {
        const auto decoded = e.text();
        count += characters(decoded ? decoded->view() : std::string_view());
      } else if (e.is(EventKind::CData)) {
        // This text has not been checked for valid UTF-8 as the loaded parts are, so it is decoded
        // with replacements before counting.
        count += characters(qv::base::decode_utf8_lossy(element_text_of(e)));
      } else if (e.is(EventKind::GeneralRef)) {
        count += characters(e.resolve().value_or(""));
      } else {
        count += characters(qv::base::decode_utf8_lossy(e.raw));
      }
      // Tested after each piece, so the search ends at the first string that is too long.
      if (count > workbook::kMaxCellCharacters) {
        return workbook::shared_string_too_long(item);
      }
    }
  }
}

std::pair<std::optional<Workbook>, std::string> load_workbook(std::span<const std::uint8_t> bytes,
                                                              const LoadLimits& limits) {
  auto archive = qv::zip::Archive::open(bytes);
  if (!archive) return {std::nullopt, std::string(kPrefix) + "ZipError: " + archive.error()};
  // Parts are looked up by name, and with two entries of one name it would be unclear which one
  // the workbook means.
  if (const auto twice = repeated_entry_name(*archive)) {
    return {std::nullopt, std::string(kPrefix) + "ZipError: the package holds two entries named " + *twice};
  }
  // Shared by the helpers below, which set these and return something empty. Each use tests the
  // flag before it trusts the result, so that a broken part is not taken for an absent one.
  bool failed = false;
  std::string message;
  auto part = [&](const std::string& path) { return read_part(*archive, path, failed, message); };
  auto fail = [&](std::string text) { return std::pair<std::optional<Workbook>, std::string>{std::nullopt, std::move(text)}; };

  // Relationships of a part: none without a relationship part, a fault is the load's.
  auto relationships_of = [&](const std::string& owner) -> std::optional<std::vector<PartRelationship>> {
    const std::optional<std::string> text = part(relationships_part_path(owner));
    if (failed || !text) return std::vector<PartRelationship>{};
    auto parsed = workbook::parse_package_relationships(*text, owner);
    if (!parsed) {
      failed = true;
      message = std::string(kPrefix) + "XmlError: " + parsed.error();
      return std::nullopt;
    }
    return std::move(parsed).value();
  };

  Workbook book;
  const auto root = relationships_of("");
  if (failed) return fail(message);
  const PartRelationship* office = workbook::find_relationship_by_type(*root, "officeDocument");
  // A package without the root relationship is still tried at the usual place.
  const std::string workbook_path = office != nullptr ? office->target : std::string("xl/workbook.xml");
  const std::optional<std::string> workbook_xml = part(workbook_path);
  if (failed) return fail(message);
  if (!workbook_xml) return fail(std::string(kPrefix) + "ZipError: specified file not found in archive: " + workbook_path);
  std::vector<SheetEntry> entries;
  if (auto f = read_workbook_part(*workbook_xml, entries, book)) return fail(f->message);
  // Refused before any sheet part is read, so a long list costs no more than the workbook part
  // itself.
  if (entries.size() > limits.max_listed_sheets) {
    return fail("Workbook lists more than " + std::to_string(limits.max_listed_sheets) +
                " sheets, exceeding the safety limit.");
  }
  const auto found_rels = relationships_of(workbook_path);
  if (failed) return fail(message);
  const std::vector<PartRelationship>& rels = *found_rels;
  // Packages that name no shared strings or styles part still have them at the usual place.
  const auto named_part = [&](std::string_view kind, const char* usual) {
    const PartRelationship* rel = workbook::find_relationship_by_type(rels, kind);
    return rel != nullptr ? rel->target : std::string(usual);
  };

  ThemeFaces theme_faces;
  for (const PartRelationship& rel : rels) {
    // Only the ending is compared, because the transitional and strict forms of the format begin
    // their relationship types differently. The first theme counts, even if its part turns out to
    // be absent.
    if (!rel.type.ends_with("/relationships/theme")) continue;
    const auto theme = part(rel.target);
    if (failed) return fail(message);
    if (theme) read_theme(*theme, book, theme_faces);
    break;
  }
  // The choice of script affects the default font alone. Relabelling below uses the Latin faces in
  // either case.
  const ThemeFonts theme_fonts = theme_faces.chosen(limits.theme_latin_fonts);
  const std::string strings_path = named_part("sharedStrings", "xl/sharedStrings.xml");
  if (const auto strings = part(strings_path)) {
    if (auto f = read_shared_strings(*strings, book.shared_strings)) return fail(f->message);
    drop_plain_runs(book.shared_strings);
  } else if (!failed && workbook::find_relationship_by_type(rels, "sharedStrings") != nullptr) {
    // Every text cell would print empty.
    return fail("The workbook is damaged: its shared strings (" + strings_path + ") cannot be read.");
  }
  if (failed) return fail(message);
  StyleSheet styles;
  if (const auto styles_xml = part(named_part("styles", "xl/styles.xml"))) {
    if (auto f = read_styles(*styles_xml, theme_faces.latin, styles)) return fail(f->message);
    const std::optional<IndexedPalette> palette = read_indexed_palette(*styles_xml);
    for (SharedString& shared : book.shared_strings) {
      if (shared.runs.empty()) continue;
      // The fonts of these runs were read before the styles part, which holds the palette. Here
      // they get the same treatment as the fonts of the cell formats: palette, theme face, then a
      // note of their class.
      for (workbook::XlsxRichTextRun& run : shared.runs) {
        if (!run.font) continue;
        if (palette) apply_palette(*run.font, *palette);
        relabel_theme_face(*run.font, theme_faces.latin);
        note_face_class(*run.font, book.face_classes);
      }
      // The shared object was copied from the runs before they changed, so it is built anew. No
      // sheet has been read yet, and thus no cell holds the old one.
      if (shared.rich) shared.rich = std::make_shared<const workbook::XlsxRichText>(shared.runs);
    }
    for (const workbook::XlsxFont& f : styles.fonts) note_face_class(f, book.face_classes);
  }
  if (failed) return fail(message);
  // Must come before the sheets, whose rows and cells look up their style by position in this
  // table.
  book.styles = std::move(styles.xfs);
  if (!styles.fonts.empty()) {
    const workbook::XlsxFont& first = styles.fonts.front();
    SheetDefaultFont font;
    font.name = first.name;
    font.major_typeface = theme_fonts.major;
    font.minor_typeface = theme_fonts.minor;
    // A missing, zero or negative size becomes 11 points. A first font without a name gives no
    // default font at all.
    font.size = first.size && *first.size > 0 ? *first.size : 11.0;
    font.colour = workbook::resolve_xlsx_color(first.color, book.color_scheme());
    font.scheme = first.slot();
    if (!font.name.empty()) book.default_font = std::move(font);
  }
  if (const auto core = part("docProps/core.xml")) read_core_properties(*core, book.metadata);
  if (const auto app = part("docProps/app.xml"); app && book.default_font) {
    // A plain search of the raw text, so the element is recognised only in exactly this spelling.
    // It has a use only when there is a default font to mark.
    book.default_font->mac_print = app->find("<Application>Microsoft Macintosh Excel</Application>") != std::string::npos;
  }
  failed = false;  // a property part that does not read is no failure of the workbook

  std::uint64_t printed_rows = 0;
  for (SheetEntry& entry : entries) {
    SheetModel model;
    model.name = std::move(entry.name);
    model.state = entry.state;
    if (const PartRelationship* rel = workbook::find_relationship_by_id(rels, entry.rel_id)) {
      // A chart sheet is listed with its name and state, but its part is not read for cells.
      model.chartsheet = rel->type.ends_with("/chartsheet");
      const auto text = part(rel->target);
      if (failed) return fail(message);
      // A part with another root could be read without error and would then pass for an empty
      // sheet.
      if (text && rel->type.ends_with("/worksheet") && root_element_name(*text) != "worksheet") {
        return fail("Sheet '" + model.name + "' is damaged: its part " + rel->target + " holds no worksheet.");
      }
      if (text && !model.chartsheet) {
        if (auto f = read_sheet(*text, model, book, limits)) return fail(f->message);
        // Only a worksheet read to its end can be said to lack them. A child the reading met
        // under the root is one; only one it did not meet is looked for to the end again.
        model.has_page_setup =
            model.has_page_setup || workbook::worksheet_has_child(*text, kPageSetUpChildren) != false;
        model.has_sheet_format =
            model.has_sheet_format || workbook::worksheet_has_child(*text, kSheetFormatChild) != false;
        // A sheet beyond the Excel grid is refused as such once the workbook is read.
        if (limits.prints && model.max_row <= kSheetMaxRows && limits.prints(model.name, model.state)) {
          // A sheet too tall to print from its first row prints only the pages that hold
          // something: what counts is the rows it holds, not how far apart they stand.
          printed_rows += model.max_row > limits.max_printed_rows ? held_rows(model.sheet) : model.max_row;
          // The sum runs over all sheets that print. With a limit of 1000, two sheets ending at
          // rows 600 and 900 make 1500 and are refused. One that ends at row 50000 but has cells
          // in three rows adds only 3.
          if (printed_rows > limits.max_printed_rows) return fail(printed_rows_message(limits.max_printed_rows));
        }
      }
      if (!text) model.missing_part = rel->target;
    } else {
      // An external or absent relationship: the sheet's cells are nowhere in the package.
      model.missing_part = entry.rel_id.empty() ? std::string("no part") : "relationship " + entry.rel_id;
    }
    book.sheets.push_back(std::move(model));
  }
  // Spelled out: a braced `{}` for the message would pick the pair's copying constructor.
  return {std::optional<Workbook>(std::move(book)), std::string()};
}

// Counts the changes of row number, which needs the cells of a row to stand together in the map.
// Cells at A1, B1 and A7 give 2. Rows that have a height but no cell do not count.
std::uint64_t held_rows(const workbook::Worksheet& sheet) {
  std::uint64_t rows = 0;
  std::uint32_t last = 0;
  for (const auto& [key, cell] : sheet.cells) {
    if (rows > 0 && key.row == last) continue;
    ++rows;
    last = key.row;
  }
  return rows;
}

std::string printed_rows_message(std::uint64_t limit) {
  return "Workbook's sheets span more than " + std::to_string(limit) + " rows together, exceeding the safety limit.";
}

// Judges by the extents met while reading, because the cells beyond the grid were not stored. The
// first sheet that goes beyond is reported by its place in the workbook, counted from 1.
std::optional<std::string> check_excel_grid(const Workbook& workbook) {
  for (std::size_t i = 0; i < workbook.sheets.size(); ++i) {
    const SheetModel& sheet = workbook.sheets[i];
    if (sheet.max_column > kSheetMaxColumns || sheet.max_row > kSheetMaxRows) {
      return "XLSX worksheet " + std::to_string(i + 1) + " contains cells beyond the Excel grid (" +
             std::to_string(kSheetMaxColumns) + " columns by " + std::to_string(kSheetMaxRows) + " rows): column " +
             std::to_string(sheet.max_column) + ", row " + std::to_string(sheet.max_row);
    }
  }
  return std::nullopt;
}

}  // namespace kestrevane::parser::xlsx
