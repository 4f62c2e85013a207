/*
 * Renders the rich-text blocks of a Word document as one HTML page. Blocks are written in order
 * into a single string, and the nested lists are rebuilt from the level stored on each paragraph,
 * since the model has no list block of its own. The Word route reads the blocks, refuses a
 * document without text and only then writes the page to staging.
 */
#include "convert/richdoc/docs/rich_html.h"

#include <cstddef>

#include "base/trim.h"
#include "base/utf8.h"
#include "convert/converters.h"
#include "convert/common/output.h"
#include "convert/richdoc/docs/docx_reader.h"
#include "convert/richdoc/tables/table_writers.h"

namespace qv::convert::richdoc {
namespace {

// This closes the head and opens the body, so it has to follow the title.
constexpr std::string_view kHead =
    "<style>body{max-width:46rem;margin:2rem auto;font-family:Georgia,serif;line-height:1.6;padding:0 1rem}"
    "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:4px 10px}</style>\n"
    "</head>\n"
    "<body>\n";

std::string run_html(const RichRun& run) {
  std::string out;
  // Escaping comes first, so the tags added here and below stay markup. Going byte by byte is
  // sound in UTF-8, where a line feed or tab byte never occurs inside a longer character.
  for (const char c : escape_html_text(run.text)) {
    if (c == '\n') out += "<br>";
    else if (c == '\t') out += "&emsp;";
    else out += c;
  }
  if (run.underline) out = "<u>" + out + "</u>";
  if (run.italic) out = "<em>" + out + "</em>";
  if (run.bold) out = "<strong>" + out + "</strong>";
  return out;
}

bool blank(const std::vector<RichRun>& runs) {
  std::string text;
  for (const RichRun& run : runs) text += run.text;
  return base::trim_white_space(text).empty();
}

void append_table(std::string& out, const RichTable& table) {
  out += "<table>\n";
  // Rows are written with the cells they have; short ones are not padded.
  for (const RichRow& row : table.rows) {
    out += "<tr>";
    for (const RichCell& cell : row) {
      out += "<td>";
      out += richdoc_inline_html(cell);
      out += "</td>";
    }
    out += "</tr>\n";
  }
  out += "</table>\n";
}

void append_paragraph(std::string& out, const RichParagraph& paragraph) {
  // A heading takes precedence over a list level. Only a plain paragraph is dropped when blank,
  // while blank headings and list items keep their elements.
  if (paragraph.heading) {
    const std::string level = std::to_string(*paragraph.heading);
    out += "<h" + level + ">" + richdoc_inline_html(paragraph.runs) + "</h" + level + ">\n";
  } else if (paragraph.list) {
    out += "<li>" + richdoc_inline_html(paragraph.runs) + "</li>\n";
  } else if (!blank(paragraph.runs)) {
    out += "<p>" + richdoc_inline_html(paragraph.runs) + "</p>\n";
  }
}

std::string page_title(const std::filesystem::path& source) {
  const std::string stem = source.filename().stem().string();
  // A name that is not UTF-8 would break the page's declared charset, so a fixed title replaces
  // it.
  if (stem.empty() || !base::is_valid_utf8(stem)) return "document";
  return stem;
}

}  // namespace

std::string richdoc_inline_html(const std::vector<RichRun>& runs) {
  std::string out;
  for (const RichRun& run : runs) out += run_html(run);
  return out;
}

std::string richdoc_to_html(const std::vector<RichBlock>& blocks, std::string_view title) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
  out += escape_html_text(title);
  out += "</title>\n";
  out += kHead;
  std::size_t depth = 0;
  for (const RichBlock& block : blocks) {
    const auto* paragraph = std::get_if<RichParagraph>(&block);
    // The number of lists that must be open is the level plus one: level 0 needs one and level 2
    // needs three. A table, heading or plain paragraph without a level needs none.
    const std::size_t wanted = paragraph != nullptr && paragraph->list ? *paragraph->list + std::size_t{1} : 0;
    // At most one of these two loops runs. Going from level 0 to level 2 opens two lists, and a
    // table after that closes all three.
    for (; depth < wanted; ++depth) out += "<ul>\n";
    for (; depth > wanted; --depth) out += "</ul>\n";
    if (paragraph != nullptr) append_paragraph(out, *paragraph);
    else append_table(out, std::get<RichTable>(block));
  }
  // A document that ends inside a list still has its lists open here.
  for (; depth > 0; --depth) out += "</ul>\n";
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace qv::convert::richdoc

namespace qv::convert {

base::Result<void> docx_to_html(const path& source, const path& staging) {
  base::Result<std::vector<richdoc::RichBlock>> blocks = richdoc::docx_to_richdoc(source);
  if (!blocks) return std::move(blocks).take_error();
  if (richdoc::has_no_text(*blocks)) return base::fail(std::string(richdoc::kNoWordText));
  return write_staging_bytes(staging, richdoc::richdoc_to_html(*blocks, richdoc::page_title(source)));
}

}  // namespace qv::convert
