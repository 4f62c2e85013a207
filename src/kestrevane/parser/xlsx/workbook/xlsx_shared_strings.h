// A workbook's shared strings: the text of each `si`, its rich runs where asked for, and
// Excel's cell length limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_records.h"
#include "kestrevane/xml/event.h"

namespace kestrevane::parser::xlsx::workbook {

// Excel's cell text limit, in characters.
inline constexpr std::size_t kMaxCellCharacters = 32'767;

// "XLSX shared string {index} is longer than Excel's 32767-character cell limit"; the index
// counts `si` items from 1.
std::string shared_string_too_long(std::uint64_t index);

struct SharedStringItem {
  std::string text;  // the runs joined, phonetic guides (`rPh`) left out
  std::vector<XlsxRichTextRun> runs;  // only when runs are read
  bool undecoded = false;  // some of its text did not decode and is missing
};

// Reads one child of a run's `rPr` into its font.
using RunFontReader = void (*)(const xml::Event& child, XlsxFont& font);

// The text of one string item, a shared `si` or a cell's inline `is`, from the events
// inside it.
class StringItemText {
 public:
  explicit StringItemText(RunFontReader read_font = nullptr) : read_font_(read_font) {}

  void on(const xml::Event& e);
  std::uint64_t characters() const { return characters_; }
  bool undecoded() const { return item_.undecoded; }
  // The item so far; the reader starts over.
  SharedStringItem take();

 private:
  RunFontReader read_font_;
  SharedStringItem item_;
  std::optional<XlsxRichTextRun> run_;
  std::uint64_t characters_ = 0;
  bool in_rpr_ = false;
  bool in_t_ = false;
  int phonetic_ = 0;
};

struct SharedStringOptions {
  RunFontReader read_font = nullptr;  // set: the runs are kept, each with its `rPr` font
  bool cell_limit = true;  // an item over kMaxCellCharacters fails with shared_string_too_long
};

// Every `si` of a shared-strings part in order. An XML fault is the reader's error.
qv::base::Result<std::vector<SharedStringItem>> read_shared_string_items(std::string_view xml,
                                                                         const SharedStringOptions& options = {});

// Shared strings by index, text only. A string whose text did not decode and left nothing
// behind is not found, as one past the end is not.
class SharedStrings {
 public:
  SharedStrings() = default;
  explicit SharedStrings(std::vector<SharedStringItem> items);

  void add(std::string text, bool unread = false) {
    texts_.push_back(std::move(text));
    unread_.push_back(unread && texts_.back().empty());
  }
  const std::string* find(std::uint32_t index) const {
    return index < texts_.size() && !unread_[index] ? &texts_[index] : nullptr;
  }

 private:
  std::vector<std::string> texts_;
  std::vector<bool> unread_;
};

}  // namespace kestrevane::parser::xlsx::workbook
