#include "convert/richdoc/docs/docx_text.h"

#include <algorithm>
#include <utility>

#include "base/trim.h"
#include "convert/converters.h"
#include "convert/common/output.h"
#include "convert/richdoc/docs/body_events.h"
#include "convert/richdoc/docs/entry_text.h"
#include "convert/richdoc/docs/rich_text.h"

namespace qv::convert::richdoc {
namespace {

// Tracks w:pPr, where a w:tab defines a tab stop rather than writing a tab.
class ParagraphProperties {
 public:
  void see(const BodyEvent& e) {
    if (e.is(BodyEventKind::start, "w:pPr")) inside_ = true;
    else if (e.is(BodyEventKind::end, "w:pPr")) inside_ = false;
  }
  bool inside() const { return inside_; }

 private:
  bool inside_ = false;
};

// A break is one whether written empty or with a start and an end tag; w:cr is one too.
bool is_line_break(const BodyEvent& e) { return e.opens("w:br") || e.opens("w:cr"); }

// A table inside a cell has no sheet of its own: its text joins the top-level cell's,
// a tab between its cells and a line between its rows, so none of it is lost.
class TableCollector {
 public:
  void on(const BodyEvent& e) {
    properties_.see(e);
    const std::string_view n = e.name;
    if (in_cell_) {
      if (is_line_break(e)) put("\n");
      else if (e.opens("w:tab") && !properties_.inside()) put("\t");
    }
    switch (e.kind) {
      case BodyEventKind::start:
        if (n == "w:tbl") {
          if (depth_ == 0) rows_.clear();
          ++depth_;
        } else if (depth_ == 1 && n == "w:tr") {
          row_.clear();
        } else if (depth_ == 1 && n == "w:tc") {
          cell_.clear();
          pending_ = Gap::none;
          in_cell_ = true;
        } else if (in_cell_ && n == "w:t") {
          in_text_ = true;
        }
        break;
      case BodyEventKind::end:
        if (n == "w:tbl") {
          if (depth_ >= 2) {
            --depth_;
            gap(Gap::row);
          } else {
            if (!rows_.empty()) tables_.push_back(std::exchange(rows_, {}));
            depth_ = 0;
          }
        } else if (depth_ == 1 && n == "w:tr") {
          if (!row_.empty()) rows_.push_back(std::move(row_));
          row_.clear();
        } else if (depth_ == 1 && n == "w:tc") {
          row_.emplace_back(base::trim_white_space(cell_));
          cell_.clear();
          in_cell_ = false;
        } else if (in_cell_ && n == "w:p") {
          gap(Gap::paragraph);
        } else if (in_cell_ && n == "w:tc") {
          gap(Gap::cell);
        } else if (in_cell_ && n == "w:tr") {
          gap(Gap::row);
        } else if (n == "w:t") {
          in_text_ = false;
        }
        break;
      case BodyEventKind::empty:
        if (depth_ == 1 && n == "w:tc") row_.emplace_back();
        break;
      case BodyEventKind::text:
        if (in_text_) put(e.text);
        break;
    }
  }

  std::vector<TextTable> take() { return std::move(tables_); }

 private:
  // What stands between two texts of a cell: the widest part that ended between them.
  enum class Gap { none, paragraph, cell, row };

  void gap(Gap ended) { pending_ = std::max(pending_, ended); }

  void put(std::string_view text) {
    if (pending_ == Gap::cell) {
      cell_ += '\t';
    } else if (pending_ != Gap::none && !cell_.empty() && cell_.back() != '\n') {
      cell_ += '\n';  // a break that ended the paragraph is its line already
    }
    pending_ = Gap::none;
    cell_ += text;
  }

  ParagraphProperties properties_;
  std::size_t depth_ = 0;
  bool in_cell_ = false;
  bool in_text_ = false;
  std::string cell_;
  Gap pending_ = Gap::none;
  TextRow row_;
  TextTable rows_;
  std::vector<TextTable> tables_;
};

}  // namespace

base::Result<std::string> docx_body_text(std::string_view xml) {
  std::string out;
  bool in_text = false;
  ParagraphProperties properties;
  auto walked = walk_body_events(xml, [&](const BodyEvent& e) {
    properties.see(e);
    if (e.kind == BodyEventKind::text) {
      if (in_text) out += e.text;
    } else if (e.name == "w:t") {
      if (e.kind != BodyEventKind::empty) in_text = e.kind == BodyEventKind::start;
    } else if (e.is(BodyEventKind::end, "w:p") || is_line_break(e)) {
      out += '\n';
    } else if (e.opens("w:tab") && !properties.inside()) {
      out += '\t';
    }
  });
  if (!walked) return std::move(walked).take_error();
  return out;
}

base::Result<std::vector<TextTable>> docx_body_tables(std::string_view xml) {
  TableCollector collector;
  if (auto walked = walk_body_events(xml, [&](const BodyEvent& e) { collector.on(e); }); !walked) {
    return std::move(walked).take_error();
  }
  return collector.take();
}

}  // namespace qv::convert::richdoc

namespace qv::convert {

base::Result<void> docx_to_text(const path& source, const path& staging) {
  base::Result<std::string> body = richdoc::read_docx_body_checked(source);
  if (!body) return std::move(body).take_error();
  base::Result<std::string> text = richdoc::docx_body_text(*body);
  if (!text) return std::move(text).take_error();
  if (base::trim_white_space(*text).empty()) return base::fail(std::string(richdoc::kNoWordText));
  return write_staging_bytes(staging, *text);
}

}  // namespace qv::convert
