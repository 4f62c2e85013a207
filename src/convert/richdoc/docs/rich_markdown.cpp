/*
 * Writes the rich-text blocks of a Word document as Markdown. Escaping happens in two stages: each
 * run is escaped and wrapped in its markers first, then the joined paragraph is checked line by
 * line for characters that matter only at a line start. Blocks are appended to one string, and the
 * line feeds at its end decide whether the next block needs a blank line before it.
 */
#include "convert/richdoc/docs/rich_markdown.h"

#include <algorithm>
#include <string_view>

#include "base/trim.h"
#include "convert/converters.h"
#include "convert/common/output.h"
#include "convert/richdoc/docs/docx_reader.h"

namespace qv::convert::richdoc {
namespace {

bool needs_backslash(char c) {
  switch (c) {
    case '*': case '[': case '\\': case ']': case '_': case '`': case '<': return true;
    default: return false;
  }
}

std::string escape_run_text(std::string_view text, bool table_cell) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (needs_backslash(c)) {
      out += '\\';
      // The pipe is left to the next branch because it separates cells only inside a table.
      out += c;
    } else if (c == '|' && table_cell) {
      out += "\\|";
    } else if (c == '\t') {
      out += "    ";
    } else if (c == '\n') {
      // Two spaces before the line feed make a hard break. A table row has to stay on one line, so
      // a cell gets a tag instead.
      out += table_cell ? "<br>" : "  \n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string run_markdown(const RichRun& run, bool table_cell) {
  std::string text = escape_run_text(run.text, table_cell);
  const std::string_view core = base::trim_white_space(text);
  // Markers around nothing but white space would show up as literal asterisks.
  if (core.empty()) return text;
  // The trimmed view points into the text, so the pointer difference is the count of leading
  // spaces. They stay outside the markers, because emphasis does not open before a space: bold "
  // hi " becomes " **hi** ".
  const std::size_t lead = static_cast<std::size_t>(core.data() - text.data());
  std::string wrapped(core);
  if (run.italic) wrapped = "*" + wrapped + "*";
  if (run.bold) wrapped = "**" + wrapped + "**";
  // Underline is written only when the run is neither bold nor italic.
  if (!run.bold && !run.italic && run.underline) wrapped = "<u>" + wrapped + "</u>";
  return text.substr(0, lead) + wrapped + text.substr(lead + core.size());
}

// Where a line of document text starts, a marker would turn it into a heading, quote,
// list item, fence or setext underline.
void escape_line_starts(std::string& text) {
  std::string out;
  out.reserve(text.size() + 4);
  std::size_t i = 0;
  while (i < text.size()) {
    // Without a further line feed the search gives npos, which is cut back to the end of the text.
    const std::size_t line_end = std::min(text.find('\n', i), text.size());
    std::size_t j = i;
    while (j < line_end && text[j] == ' ') ++j;
    out.append(text, i, j - i);
    if (j < line_end) {
      const char c = text[j];
      std::size_t digits = 0;
      while (j + digits < line_end && digits < 10 && text[j + digits] >= '0' && text[j + digits] <= '9') ++digits;
      if (c == '#' || c == '>' || c == '-' || c == '+' || c == '=' || c == '~') {
        out += '\\';
      } else if (digits > 0 && j + digits < line_end && (text[j + digits] == '.' || text[j + digits] == ')')) {
        // A backslash before a digit would be printed, so it goes before the delimiter: "12. x"
        // becomes "12\. x". Moving past the digits keeps them from being copied twice.
        out.append(text, j, digits);
        out += '\\';
        j += digits;
      }
    }
    out.append(text, j, line_end - j);
    if (line_end < text.size()) out += '\n';
    i = line_end + 1;
  }
  text = std::move(out);
}

std::string paragraph_markdown(const RichParagraph& paragraph) {
  // Trimming comes first, so spaces at the start cannot turn the paragraph into an indented code
  // block.
  std::string text(base::trim_white_space(richdoc_to_markdown(paragraph.runs, false)));
  escape_line_starts(text);
  return text;
}

void append_table(std::string& out, const RichTable& table) {
  std::size_t width = 0;
  // The widest row sets the column count, and shorter rows are filled with empty cells.
  for (const RichRow& row : table.rows) width = std::max(width, row.size());
  if (width == 0) return;
  if (!out.empty() && (out.size() == 1 || !out.ends_with("\n\n"))) out += '\n';
  bool first = true;
  for (const RichRow& row : table.rows) {
    out += "| ";
    for (std::size_t i = 0; i < width; ++i) {
      if (i > 0) out += " | ";
      if (i < row.size()) out += base::trim_white_space(richdoc_to_markdown(row[i], true));
    }
    out += " |\n";
    // Markdown tables need a separator under their header, so the first row serves as one. Two
    // columns give "| --- | --- |".
    if (first) {
      out += '|';
      for (const std::string& cell : markdown_separator_cells(width)) out += cell + "|";
      out += '\n';
      first = false;
    }
  }
  out += '\n';
}

}  // namespace

std::string richdoc_to_markdown(const std::vector<RichRun>& runs, bool table_cell) {
  std::string out;
  for (const RichRun& run : runs) out += run_markdown(run, table_cell);
  return out;
}

std::vector<std::string> markdown_separator_cells(std::size_t n) { return std::vector<std::string>(n, " --- "); }

std::string richdoc_markdown_document(const std::vector<RichBlock>& blocks) {
  std::string out;
  for (const RichBlock& block : blocks) {
    const auto* paragraph = std::get_if<RichParagraph>(&block);
    if (paragraph == nullptr) {
      append_table(out, std::get<RichTable>(block));
      continue;
    }
    const std::string text = paragraph_markdown(*paragraph);
    // Skipping here keeps an empty heading or list item from leaving bare markers.
    if (text.empty()) continue;
    // After a list item a paragraph needs a blank line, or it would continue the item.
    if ((paragraph->heading || !paragraph->list) && out.ends_with('\n') && !out.ends_with("\n\n")) out += '\n';
    if (paragraph->heading) {
      out.append(*paragraph->heading, '#');
      out += ' ' + text + "\n\n";
    } else if (paragraph->list) {
      // Two spaces per level match the width of "- ", so level 2 is indented by four.
      out.append(std::size_t{2} * *paragraph->list, ' ');
      out += "- " + text + "\n";
    } else {
      out += text + "\n\n";
    }
  }
  return out;
}

}  // namespace qv::convert::richdoc

namespace qv::convert {

base::Result<void> docx_to_markdown(const path& source, const path& staging) {
  base::Result<std::vector<richdoc::RichBlock>> blocks = richdoc::docx_to_richdoc(source);
  if (!blocks) return std::move(blocks).take_error();
  if (richdoc::has_no_text(*blocks)) return base::fail(std::string(richdoc::kNoWordText));
  return write_staging_bytes(staging, richdoc::richdoc_markdown_document(*blocks));
}

}  // namespace qv::convert
