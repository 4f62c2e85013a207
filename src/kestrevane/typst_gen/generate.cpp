/*
 * Builds the Typst markup and image files for a whole document or for a window of its pages. Both
 * entry points write the same preamble, work out the vertical alignment of each physical page, and
 * let `write_pages` append to one string through a shared context. Call definitions gathered while
 * the pages are written are joined in at an offset noted before the first page, so that offset
 * must be taken between the preamble and the pages. The measuring, memo and layout scopes have to
 * be open before the preamble, which already writes text styles.
 */
#include "kestrevane/typst_gen/generate.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "base/trim.h"
#include "kestrevane/fonts/family_chain.h"
#include "kestrevane/markup/escape.h"
#include "kestrevane/markup/text_state.h"
#include "kestrevane/markup/call_bindings.h"
#include "kestrevane/markup/text_style_args.h"
#include "kestrevane/typst_gen/blocks/block_runs.h"
#include "kestrevane/typst_gen/blocks/floats.h"
#include "kestrevane/typst_gen/text/chunked_runs.h"
#include "kestrevane/typst_gen/text/page_count.h"
#include "kestrevane/typst_gen/text/text_cells.h"
#include "kestrevane/typst_gen/pages/preamble_texts.h"
#include "kestrevane/typst_gen/pages/write_pages.h"

namespace kestrevane::typst_gen {
namespace {

// Accepts an optional sign and then digits alone; an empty text or a lone sign gives none. A plus
// is taken even where a minus is not. Nothing guards against overflow, so callers must pass short
// pieces, here four characters at most.
std::optional<int> parse_digits(std::string_view text, bool allow_minus) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || (allow_minus && text.front() == '-'))) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` indexes the table directly and must be 1 to 12, which the caller checks first.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// The pointer leads into `page` and lives only as long as it does; pages of other kinds give null.
const model::FlowPage* flow_section(const model::Page& page) {
  if (const auto* flow = std::get_if<model::page::Flow>(&page.kind)) return &flow->section;
  if (const auto* flow = std::get_if<model::page::FlowContinuous>(&page.kind)) return &flow->section;
  return nullptr;
}

bool creates_floats(const model::Block& block) {
  if (std::holds_alternative<model::Box<model::FloatingTable>>(block.kind)) return true;
  if (const auto* frame = std::get_if<model::Box<model::FrameBox>>(&block.kind)) {
    // A frame is decided here and never reaches the wrap-region test below. `is_generic_frame` is
    // the exact opposite of this condition, so each frame calls for one set of helpers or the
    // other.
    return (*frame)->anchor != 0 || (*frame)->wrap == 2;
  }
  return leaves_wrap_region(block);
}

bool is_generic_frame(const model::Block& block) {
  const auto* frame = std::get_if<model::Box<model::FrameBox>>(&block.kind);
  return frame && (*frame)->anchor == 0 && (*frame)->wrap != 2;
}

bool has_unequal_columns(const model::Page& page) {
  const model::FlowPage* section = flow_section(page);
  return section && std::holds_alternative<model::column_layout::Widths>(section->columns);
}

// Only the top-level blocks of flow sections are tested; a block nested in another is not seen.
template <class Test>
bool any_flow_block(const model::Document& document, Test test) {
  for (const model::Page& page : document.pages) {
    if (const model::FlowPage* section = flow_section(page)) {
      for (const model::Block& block : section->blocks) {
        if (test(block)) return true;
      }
    }
  }
  return false;
}

// The first note run of a top-level paragraph that states a font or size.
const model::Run* first_note_text(const model::Document& document) {
  for (const model::Page& page : document.pages) {
    const model::FlowPage* section = flow_section(page);
    if (!section) continue;
    for (const model::Block& block : section->blocks) {
      const auto* paragraph = std::get_if<model::Paragraph>(&block.kind);
      if (!paragraph) continue;
      for (const model::Run& run : paragraph->runs) {
        if (!run.footnote) continue;
        for (const model::Run& note : *run.footnote) {
          if (note.style.font_family || note.style.size) return &note;
        }
      }
    }
  }
  return nullptr;
}

std::uint64_t count_leading_slides(const std::vector<model::Page>& pages) {
  std::uint64_t count = 0;
  while (count < pages.size() && std::holds_alternative<model::FixedPage>(pages[count].kind)) ++count;
  // Counting stops at the first page that is not a slide, so slides after it are left out: slide,
  // slide, flow, slide gives 2.
  return count;
}

// Moves the image files out of the context, so it must come after everything that still writes
// pictures.
markup::GeneratedTypst generated_typst(std::string markup, TypstGenContext& context) {
  markup::GeneratedTypst result;
  result.markup = std::move(markup);
  result.image_files = std::move(context.image_files);
  result.wrote_right_to_left = context.wrote_right_to_left;
  return result;
}

}  // namespace

// Reads fixed positions, as in "2024-02-29T10:20:30Z"; whatever follows the seconds, a time zone
// included, is ignored.
std::optional<DocumentDate> parse_document_date(std::string_view created) {
  const std::string_view text = qv::base::trim_white_space(created);
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto year = parse_digits(text.substr(0, 4), true);
  const auto month = parse_digits(text.substr(5, 2), false);
  const auto day = parse_digits(text.substr(8, 2), false);
  if (!year || !month || !day || *month < 1 || *month > 12) return std::nullopt;
  // The month is known to be valid by now, so February 29 passes in 2024 and fails in 2023.
  if (*day < 1 || *day > days_in_month(*year, *month)) return std::nullopt;
  DocumentDate date{*year, *month, *day, 0, 0, 0};
  // A text without a full time keeps midnight, but a time that is present and malformed rejects
  // the whole date.
  if (text.size() >= 19 && text[10] == 'T') {
    const auto hour = parse_digits(text.substr(11, 2), false);
    const auto minute = parse_digits(text.substr(14, 2), false);
    const auto second = parse_digits(text.substr(17, 2), false);
    if (!hour || !minute || !second) return std::nullopt;
    // The engine's datetime refuses an impossible time and would fail the whole compile.
    if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    date.hour = *hour;
    date.minute = *minute;
    date.second = *second;
  }
  return date;
}

// Text the file gives no face at all (a workbook without styles, a chart without a theme)
// takes Office's own default face: the engine's fallback would pick any face that has the
// character, a colour-emoji face for digits and spaces among them.
void write_faceless_text_default(std::string& out) {
  model::TextStyle office_default;
  office_default.font_family = "Calibri";
  std::string args;
  bool first = true;
  markup::write_text_style_args(args, first, office_default, {});
  // Later `set text` rules override this one, so it has to come ahead of the styles the document
  // states.
  out += "#set text(" + args + ")\n";
}

// Order matters throughout: a later `set` rule wins over an earlier one for the same property, and
// a `#let` helper must be defined before the markup that calls it. Helpers are written only when
// some page or block needs them.
void write_preamble(std::string& out, const model::Document& document) {
  const std::optional<DocumentDate> date =
      document.created ? parse_document_date(*document.created) : std::nullopt;
  if (document.title || document.author || date) {
    std::string args;
    const auto join = [&](const std::string& part) {
      if (!args.empty()) args += ", ";
      args += part;
    };
    if (document.title) join("title: \"" + markup::escape_typst_string(*document.title) + "\"");
    if (document.author) join("author: \"" + markup::escape_typst_string(*document.author) + "\"");
    if (date) {
      join("date: datetime(year: " + std::to_string(date->year) + ", month: " + std::to_string(date->month) +
           ", day: " + std::to_string(date->day) + ", hour: " + std::to_string(date->hour) +
           ", minute: " + std::to_string(date->minute) + ", second: " + std::to_string(date->second) + ")");
    }
    out += "#set document(" + args + ")\n";
  }
  out += "#set text(overhang: false)\n";
  write_faceless_text_default(out);
  out += "#set par(justification-limits: (spacing: (min: 80%, max: 150%)))\n";
  // The state starts at "1", plain Arabic page numbers, until an update changes it.
  out += "#let zvk-page-format = state(\"zvk-page-format\", \"1\")\n";
  out += kTocEntryRule;
  // Headings carry the contents' outline levels only: their runs say their own weight.
  out += "#show heading: set text(weight: \"regular\")\n";
  if (document.language) {
    out += "#set text(lang: \"" + markup::escape_typst_string(document.language->lang) + "\"";
    if (document.language->region) {
      out += ", region: \"" + markup::escape_typst_string(*document.language->region) + "\"";
    }
    // Without a stated direction Typst derives it from the language, and Arabic or Hebrew would
    // turn the whole document right to left.
    out += ", dir: ltr)\n";
  }
  // Written in both cases, because Typst's automatic setting would hyphenate justified paragraphs.
  out += document.hyphenate != 0 ? "#set text(hyphenate: true)\n" : "#set text(hyphenate: false)\n";
  if (document.compress_punctuation != 0) {
    // Letting glyphs shrink, if only by a hair, lets the line breaker squeeze a line's
    // full-width punctuation to keep one more character on it, as Word does.
    out += "#set par(justification-limits: (tracking: (min: -0.0001pt, max: 0pt)))\n";
  }
  if (document.default_text_style && document.default_text_style->ligatures) {
    out += "#set text(";
    bool first = true;
    markup::write_ligature_args(out, first, *document.default_text_style->ligatures);
    out += ")\n";
  }
  const bool has_slides = std::any_of(document.pages.begin(), document.pages.end(), [](const model::Page& page) {
    return std::holds_alternative<model::FixedPage>(page.kind);
  });
  if (has_slides) {
    // Coming after the document's own ligature rule, this one wins for `ligatures`, and it holds
    // for all pages as soon as one slide is present.
    out += "#set text(ligatures: false)\n";
    out += kSlideHelpers;
    out += "\n";
  }
  if (any_flow_block(document, creates_floats)) {
    out += kFloatWrapHelper;
    out += kFloatFlowHelper;
  }
  if (any_flow_block(document, is_generic_frame)) out += kFrameBoxHelpers;
  if (std::any_of(document.pages.begin(), document.pages.end(), has_unequal_columns)) out += kUnequalColumnsHelper;
  if (any_flow_block(document, is_behind_text_shape)) out += kBehindLayerHelper;
  // The numbers in front of the notes are set by the engine in its default face, which the
  // office world does not carry: give them the notes' own face and size.
  if (const model::Run* note = first_note_text(document)) {
    // Only the face and size are copied, so a bold or coloured first note does not lend its look
    // to all the others.
    model::TextStyle face;
    face.font_family = note->style.font_family;
    face.size = note->style.size;
    out += "#show footnote.entry: set text(";
    bool first = true;
    markup::write_text_style_args(out, first, face, markup::StyleTexts{note->text, note->text});
    out += ")\n";
  }
}

// Gives each model page a row with one code per physical page, counted from its explicit page
// breaks. A continuous section starts on the page where the one before it ended, so codes are held
// back in `pending` until that shared page is known to be complete. Pages without a flow section
// keep an empty row.
std::vector<std::vector<VerticalAlignCode>> page_alignments(const std::vector<model::Page>& pages) {
  std::vector<std::vector<VerticalAlignCode>> table(pages.size());
  struct Position {
    std::size_t page;
    std::size_t physical;
  };
  std::vector<Position> pending;
  std::optional<VerticalAlignCode> running;
  const auto settle = [&] {
    // All sections that share the page get the same code, whichever of them asked for something
    // else.
    for (const Position& position : pending) table[position.page][position.physical] = running.value_or(0);
    pending.clear();
  };
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const model::FlowPage* section = flow_section(pages[p]);
    if (!section) {
      // A page of another kind ends the shared page, and clearing `running` lets a continuous
      // section after it start with its own code.
      settle();
      running.reset();
      continue;
    }
    const bool continuous = std::holds_alternative<model::page::FlowContinuous>(pages[p].kind);
    const VerticalAlignCode code =
        section->vertical_alignment == 1 || section->vertical_alignment == 2 ? section->vertical_alignment : 0;
    std::size_t breaks = 0;
    for (const model::Block& block : section->blocks) {
      if (std::holds_alternative<model::block::PageBreak>(block.kind)) ++breaks;
    }
    const bool has_columns = !std::holds_alternative<model::column_layout::Single>(section->columns);
    const bool ends_with_break =
        !section->blocks.empty() && std::holds_alternative<model::block::PageBreak>(section->blocks.back().kind);
    // In a continuous section or one with columns, a closing break adds no page to the count.
    // Text, break, text, break makes 2 pages there and 3 elsewhere. The count stays at least 1,
    // since a closing break is itself counted.
    const std::size_t count = (continuous || has_columns) && ends_with_break ? breaks : breaks + 1;
    table[p].assign(count, code);
    for (std::size_t physical = 0; physical < count; ++physical) {
      if (physical == 0 && continuous) {
        // Sections that disagree fall back to top, and that sticks: code 1 followed by a
        // continuous section with code 2 gives 0, and a third section with code 2 leaves it at 0.
        running = !running ? code : (*running == code ? code : VerticalAlignCode{0});
      } else {
        settle();
        running = code;
      }
      pending.push_back({p, physical});
    }
  }
  // The last physical page has no successor to settle it, so without this call its sections would
  // keep their separate codes.
  settle();
  return table;
}

ConvertOutcome<markup::GeneratedTypst> generate_typst_document(const model::Document& document,
                                                       const ConvertOptions& options) {
  std::string markup;
  markup.reserve(2048 * std::max<std::size_t>(document.pages.size(), 1));
  const LatinMeasureScope measures;
  const fonts::SubstitutesMemoScope substitutes;
  const markup::TextArgsMemoScope text_args;
  const markup::LegacyLayoutScope legacy(document.legacy_layout != 0);
  const markup::PunctuationSqueezeScope squeeze(document.compress_punctuation != 0);
  write_preamble(markup, document);
  // Definitions are joined in here, behind the preamble and ahead of the pages that call them.
  const std::size_t bindings_at = markup.size();
  const auto alignments = page_alignments(document.pages);
  TypstGenContext context;
  context.tagged = options.tagged || options.pdf_ua;
  context.default_tab_stop = document.default_tab_stop;
  context.default_text_style = document.default_text_style;
  context.behind_layer = any_flow_block(document, is_behind_text_shape);
  // The collector holds a pointer to `markup`, so the pages must go on being appended to this same
  // string.
  BlockRuns runs(&markup, markup::current_run_sink());
  context.block_runs = &runs;
  markup::CallBindings bindings;
  {
    // Both scopes must cover the page writing; the definitions are read only after they have
    // closed.
    const markup::CallBindingScope bound(bindings);
    const LeadingSlideCountScope slides(count_leading_slides(document.pages));
    auto written = write_pages(document.pages, alignments, markup, context, options);
    if (!written) return written.error();
  }
  // The end label belongs to the last page: after the scope it would begin a page of its own.
  write_document_end_label(markup);
  close_page_scope(markup, context);
  const std::string& definitions = bindings.definitions();
  // The size is taken before the string is moved away in the next statement, and it counts the
  // definitions that are about to be added.
  const std::size_t markup_bytes = markup.size() + definitions.size();
  markup::GeneratedTypst generated =
      generated_typst(markup::with_definitions(std::move(markup), bindings_at, definitions), context);
  generated.parts = std::move(runs).parts(bindings_at, definitions.size(), markup_bytes);
  return generated;
}

ConvertOutcome<markup::GeneratedTypst> generate_typst_pages(const model::Document& document,
                                                            const ConvertOptions& options,
                                                    const markup::PageWindow& window) {
  // The end is clamped first and the start to that end, so the length cannot wrap below zero. Of
  // 10 pages, a window of 8 to 20 gives two pages, and one of 15 to 20 gives none.
  const std::size_t end = std::min(window.end_page, document.pages.size());
  const std::size_t first = std::min(window.first_page, end);
  const std::span<const model::Page> pages = std::span(document.pages).subspan(first, end - first);
  std::string markup;
  markup.reserve(2048 * std::max<std::size_t>(pages.size(), 1));
  const LatinMeasureScope measures;
  const fonts::SubstitutesMemoScope substitutes;
  const markup::TextArgsMemoScope text_args;
  const markup::LegacyLayoutScope legacy(document.legacy_layout != 0);
  const markup::PunctuationSqueezeScope squeeze(document.compress_punctuation != 0);
  // The whole document's preamble, so that every piece sets its pages alike.
  write_preamble(markup, document);
  write_page_window_start(markup, window.first_page_number, window.total_pages);
  const std::size_t bindings_at = markup.size();
  // Worked out over the whole document and cut afterwards, because a page shared with a section
  // outside the window depends on that section's code too.
  std::vector<std::vector<VerticalAlignCode>> alignments = page_alignments(document.pages);
  alignments = std::vector(alignments.begin() + static_cast<std::ptrdiff_t>(first),
                           alignments.begin() + static_cast<std::ptrdiff_t>(end));
  TypstGenContext context;
  context.tagged = options.tagged || options.pdf_ua;
  context.default_tab_stop = document.default_tab_stop;
  context.default_text_style = document.default_text_style;
  context.behind_layer = any_flow_block(document, is_behind_text_shape);
  // Page index 0 alone is not enough: a piece that continues a document may begin there without
  // being its first page.
  context.first_page = first == 0 && !window.continues_document;
  context.flow_cuts_from = window.flow_cuts_from;
  // A piece of a flowing document binds its calls as the whole document does, and so does
  // a piece of slides, whose every run repeats one of a few text settings in full; sheet
  // pages bind their own.
  const bool flow_piece = window.continues_document || window.flow_cuts_from != markup::kNoFlowCuts;
  // `all_of` is true for an empty range, so an empty window has to be ruled out separately.
  const bool slide_piece = !pages.empty() && std::all_of(pages.begin(), pages.end(), [](const model::Page& page) {
    return std::holds_alternative<model::FixedPage>(page.kind);
  });
  const bool binds = flow_piece || slide_piece;
  markup::CallBindings bindings;
  {
    // The optional lets the binding scope open on a condition and still last until the pages are
    // written.
    std::optional<markup::CallBindingScope> bound;
    if (binds) bound.emplace(bindings);
    // Slides are counted over the whole document, not the window, so every piece works with the
    // same number.
    const LeadingSlideCountScope slides(count_leading_slides(document.pages));
    auto written = write_pages(pages, alignments, markup, context, options);
    if (!written) return written.error();
  }
  close_page_scope(markup, context);
  // Without bindings there is nothing to join in, and the markup goes out as written.
  if (!binds) return generated_typst(std::move(markup), context);
  return generated_typst(markup::with_definitions(std::move(markup), bindings_at, bindings.definitions()), context);
}

}  // namespace kestrevane::typst_gen
