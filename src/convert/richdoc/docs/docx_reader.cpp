/*
 * Turns the body XML into paragraph and table blocks in one forward pass. Text gathers in the
 * innermost open run, a closing run moves into the innermost open paragraph, and a closing
 * paragraph becomes a block of its own or, inside a table, part of the current top-level cell.
 * Formatting and list membership are settled by flags set while property elements are open, so the
 * result depends on events arriving in document order. The helpers below the reader interpret
 * attribute values and style identifiers for it.
 */
#include "convert/richdoc/docs/docx_reader.h"

#include <algorithm>
#include <utility>

#include "base/number_parse.h"
#include "base/trim.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "convert/richdoc/docs/body_events.h"
#include "convert/richdoc/docs/entry_text.h"
#include "convert/richdoc/docs/style_numbering.h"

namespace qv::convert::richdoc {
namespace {

// A run between its start and end tags; the flags apply to the whole text, wherever in the run it
// was added.
struct OpenRun {
  std::string text;
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

struct OpenParagraph {
  RichParagraph paragraph;
  // Set by w:numPr, w:ilvl or w:numId of the paragraph itself; the style's numbering is then not
  // consulted.
  bool numbering_seen = false;
  bool numbering_off = false;
  std::optional<std::string> style;
};

// Paragraphs and runs are kept as stacks: a text box anchored inside a run holds
// paragraphs of its own, and the enclosing paragraph and run must come out of it whole.
class BodyReader {
 public:
  // Keeps a reference, so the map must outlive the reader.
  explicit BodyReader(const StyleNumbering& style_numbering) : style_numbering_(style_numbering) {}

  void on(const BodyEvent& e) {
    switch (e.kind) {
      case BodyEventKind::start: start(e); break;
      case BodyEventKind::end: end(e.name); break;
      case BodyEventKind::empty: empty(e); break;
      case BodyEventKind::text:
        // Text outside w:t, such as the white space between tags, is dropped. The append copies,
        // which matters because the event's text is only good during the call.
        if (in_text_ && !runs_.empty()) runs_.back().text += e.text;
        break;
    }
  }

  std::vector<RichBlock> take() { return std::move(blocks_); }

 private:
  // Breaks and tabs, written as empty elements or as a start and end tag pair.
  bool break_or_tab(std::string_view n) {
    if (n != "w:br" && n != "w:cr" && n != "w:tab") return false;
    // Inside paragraph properties a w:tab is a tab-stop definition, not a character.
    if (!in_paragraph_properties_ && !runs_.empty()) runs_.back().text += n == "w:tab" ? '\t' : '\n';
    return true;
  }

  void start(const BodyEvent& e) {
    const std::string_view n = e.name;
    if (break_or_tab(n)) return;
    if (n == "w:p") {
      paragraphs_.emplace_back();
    } else if (n == "w:r") {
      runs_.emplace_back();
    } else if (n == "w:t") {
      in_text_ = true;
    } else if (n == "w:rPr") {
      in_run_properties_ = true;
    } else if (n == "w:pPr") {
      in_paragraph_properties_ = true;
    } else if (n == "w:numPr") {
      if (in_paragraph_properties_ && !paragraphs_.empty()) {
        paragraphs_.back().numbering_seen = true;
        // Level 0 stands until a w:ilvl gives another, so a w:numPr without one still makes a list
        // item.
        paragraphs_.back().paragraph.list = 0;
      }
    } else if (n == "w:tbl") {
      if (table_depth_ == 0) rows_.clear();
      ++table_depth_;
    } else if (n == "w:tr") {
      if (table_depth_ == 1) row_.clear();
    } else if (n == "w:tc") {
      // Only top-level tables have rows and cells here; a nested table's paragraphs end up in the
      // cell around it.
      if (table_depth_ == 1) {
        cell_.clear();
        cell_has_content_ = false;
      }
    } else {
      toggle(e);
    }
  }

  void end(std::string_view n) {
    if (n == "w:p") {
      end_paragraph();
    } else if (n == "w:r") {
      end_run();
    } else if (n == "w:t") {
      in_text_ = false;
    } else if (n == "w:rPr") {
      in_run_properties_ = false;
    } else if (n == "w:pPr") {
      in_paragraph_properties_ = false;
    } else if (n == "w:tbl") {
      if (table_depth_ >= 2) {
        --table_depth_;
      } else {
        // Exchanging leaves rows_ empty for the next table; a table without rows adds no block.
        if (!rows_.empty()) blocks_.emplace_back(RichTable{std::exchange(rows_, {})});
        table_depth_ = 0;
      }
    } else if (n == "w:tr") {
      if (table_depth_ == 1) rows_.push_back(std::exchange(row_, {}));
    } else if (n == "w:tc") {
      if (table_depth_ == 1) row_.push_back(std::exchange(cell_, {}));
    }
  }

  void empty(const BodyEvent& e) {
    const std::string_view n = e.name;
    if (break_or_tab(n)) return;
    if (n == "w:pStyle") {
      if (in_paragraph_properties_ && !paragraphs_.empty()) {
        const std::optional<std::string> style = read_val_attribute(e.element);
        paragraphs_.back().paragraph.heading = style ? heading_level_from_style(*style) : std::nullopt;
        paragraphs_.back().style = style;
      }
    } else if (n == "w:ilvl") {
      if (in_paragraph_properties_ && !paragraphs_.empty()) {
        const std::optional<std::string> value = read_val_attribute(e.element);
        OpenParagraph& p = paragraphs_.back();
        // A missing or unreadable level counts as 0 rather than failing the document.
        p.paragraph.list = value ? parse_list_level(*value).value_or(0) : 0;
        p.numbering_seen = true;
      }
    } else if (n == "w:numId") {
      if (in_paragraph_properties_ && !paragraphs_.empty()) {
        OpenParagraph& p = paragraphs_.back();
        // Keeps a level that w:ilvl already set: level 2 followed by a w:numId stays 2, while a
        // w:numId alone gives 0.
        if (!p.numbering_seen || !p.paragraph.list) p.paragraph.list = 0;
        p.numbering_seen = true;
        // Numbering id 0 takes the paragraph out of any list, its style's included.
        if (read_val_attribute(e.element) == "0") p.numbering_off = true;
      }
    } else {
      toggle(e);
    }
  }

  // Toggles in the paragraph mark's properties describe the mark, not a run.
  void toggle(const BodyEvent& e) {
    if (!in_run_properties_ || in_paragraph_properties_ || runs_.empty()) return;
    OpenRun& run = runs_.back();
    if (e.name == "w:b") run.bold = read_toggle_property(e.element);
    else if (e.name == "w:i") run.italic = read_toggle_property(e.element);
    else if (e.name == "w:u") run.underline = read_toggle_property(e.element);
  }

  void end_run() {
    if (runs_.empty()) return;
    OpenRun run = std::move(runs_.back());
    runs_.pop_back();
    // Runs without text, such as one holding only a picture, are dropped.
    if (run.text.empty() || paragraphs_.empty()) return;
    paragraphs_.back().paragraph.runs.push_back(RichRun{std::move(run.text), run.bold, run.italic, run.underline});
  }

  void end_paragraph() {
    if (paragraphs_.empty()) return;
    OpenParagraph open = std::move(paragraphs_.back());
    paragraphs_.pop_back();
    RichParagraph paragraph = std::move(open.paragraph);
    // Explicit numbering wins over the style's, id 0 wins over both, and a heading is not made a
    // list item by its style alone.
    if (open.numbering_off) {
      paragraph.list.reset();
    } else if (!open.numbering_seen && open.style && !paragraph.heading) {
      // A list style numbers its paragraphs, as in the office reader.
      if (const auto found = style_numbering_.find(*open.style); found != style_numbering_.end()) {
        paragraph.list = found->second;
      }
    }
    if (table_depth_ == 0) {
      // A text box's paragraph closes before the one it is anchored in, so its block comes first.
      blocks_.emplace_back(std::move(paragraph));
      return;
    }
    // In a table only the runs survive, not the heading or list level. Paragraphs without runs add
    // no line: "a", an empty one and "b" give "a", one line feed and "b".
    if (paragraph.runs.empty()) return;
    if (cell_has_content_) cell_.push_back(RichRun{"\n"});
    std::move(paragraph.runs.begin(), paragraph.runs.end(), std::back_inserter(cell_));
    cell_has_content_ = true;
  }

  const StyleNumbering& style_numbering_;
  std::vector<OpenParagraph> paragraphs_;
  std::vector<OpenRun> runs_;
  bool in_text_ = false;
  bool in_run_properties_ = false;
  bool in_paragraph_properties_ = false;
  // Open tables, nested ones included; at 0 paragraphs become blocks of their own.
  std::size_t table_depth_ = 0;
  RichCell cell_;
  bool cell_has_content_ = false;
  RichRow row_;
  std::vector<RichRow> rows_;
  std::vector<RichBlock> blocks_;
};

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

// True also for no blocks at all. White space counts as no text, and a table is blank only when
// every cell of every row is.
bool has_no_text(const std::vector<RichBlock>& blocks) {
  const auto blank = [](const std::vector<RichRun>& runs) {
    return std::all_of(runs.begin(), runs.end(),
                       [](const RichRun& run) { return base::trim_white_space(run.text).empty(); });
  };
  return std::all_of(blocks.begin(), blocks.end(), [&](const RichBlock& block) {
    if (const auto* paragraph = std::get_if<RichParagraph>(&block)) return blank(paragraph->runs);
    for (const RichRow& row : std::get<RichTable>(block).rows) {
      if (!std::all_of(row.begin(), row.end(), blank)) return false;
    }
    return true;
  });
}

std::optional<std::string> read_val_attribute(const kestrevane::xml::Event& element) {
  for (const kestrevane::xml::Attribute& attribute : element.attributes()) {
    if (attribute.name == "w:val") return base::decode_utf8_lossy(attribute.raw_value);
  }
  return std::nullopt;
}

bool read_toggle_property(const kestrevane::xml::Event& element) {
  const std::optional<std::string> value = read_val_attribute(element);
  // A toggle such as w:b is usually written without a value, which means on.
  if (!value) return true;
  const std::string lower = ascii_lower(*value);
  return lower != "0" && lower != "false" && lower != "none";
}

std::optional<std::uint8_t> heading_level_from_style(std::string_view style_id) {
  std::string id = base::to_lower(style_id);
  std::erase(id, ' ');
  if (id == "title") return 1;
  constexpr std::string_view kHeading = "heading";
  if (!id.starts_with(kHeading) || id.size() == kHeading.size()) return std::nullopt;
  // "Heading 9" has become "heading9" by now and gives 9, then 6 after the clamp; "Heading 0"
  // gives 1. A number too large for eight bits, such as 256, gives no level.
  const std::optional<std::uint8_t> number = base::parse_u8(std::string_view(id).substr(kHeading.size()));
  if (!number) return std::nullopt;
  return static_cast<std::uint8_t>(std::clamp<int>(*number, 1, 6));
}

std::optional<std::uint8_t> parse_list_level(std::string_view text) { return base::parse_u8(text); }

base::Result<std::vector<RichBlock>> read_richdoc_body(std::string_view xml, const StyleNumbering& style_numbering) {
  BodyReader reader(style_numbering);
  // Blocks read before an error are discarded with the reader.
  if (auto walked = walk_body_events(xml, [&](const BodyEvent& e) { reader.on(e); }); !walked) {
    return std::move(walked).take_error();
  }
  return reader.take();
}

base::Result<std::vector<RichBlock>> docx_to_richdoc(const std::filesystem::path& source) {
  base::Result<DocxBodyAndStyles> parts = read_docx_body_and_styles_guarded(source);
  if (!parts) return std::move(parts).take_error();
  // Without a usable styles part the map is empty: the document still converts, but paragraphs
  // numbered only through their style aren't list items.
  const StyleNumbering numbering = parts->styles ? read_style_numbering(*parts->styles) : StyleNumbering{};
  return read_richdoc_body(parts->body, numbering);
}

}  // namespace qv::convert::richdoc
