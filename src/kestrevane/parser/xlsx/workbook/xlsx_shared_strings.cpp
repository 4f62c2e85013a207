/*
 * Turns shared-strings XML into a list of string items. The part reader pulls events, tracks
 * whether it is inside an `si` and feeds the inner events to a StringItemText, whose flags decide
 * which text counts. take() hands over the finished item and clears those flags for the next one.
 * The items can then be moved into SharedStrings, which keeps the text and drops the runs.
 */
#include "kestrevane/parser/xlsx/workbook/xlsx_shared_strings.h"

#include <algorithm>

#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::xlsx::workbook {
namespace {

using xml::Event;
using xml::EventKind;

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "é" is C3 A9 and counts as
// 1.
std::uint64_t count_characters(std::string_view text) {
  return static_cast<std::uint64_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::string shared_string_too_long(std::uint64_t index) {
  return "XLSX shared string " + std::to_string(index) + " is longer than Excel's " +
         std::to_string(kMaxCellCharacters) + "-character cell limit";
}

void StringItemText::on(const Event& e) {
  const std::string_view n = e.local_name();
  if (e.opens()) {
    const bool empty = e.is(EventKind::Empty);
    if (n == "rPh") {
      // An empty `rPh` has no End event to lower the depth again, so it is not counted.
      if (!empty) ++phonetic_;
    } else if (n == "r" && read_font_ != nullptr && phonetic_ == 0) {
      run_ = XlsxRichTextRun{};
    } else if (n == "rPr" && run_) {
      in_rpr_ = !empty;
      run_->font = XlsxFont{};
    } else if (in_rpr_ && run_ && run_->font) {
      read_font_(e, *run_->font);
    } else if (n == "t" && !empty) {
      in_t_ = phonetic_ == 0;
    }
  } else if (e.is(EventKind::End)) {
    if (n == "rPh") {
      // read_shared_string_items does not check end names, so a stray end must not take the depth
      // below zero.
      phonetic_ = std::max(phonetic_ - 1, 0);
    } else if (n == "rPr") {
      in_rpr_ = false;
    } else if (n == "r" && run_) {
      // Emptying run_ keeps a second `r` end from storing the run twice.
      item_.runs.push_back(std::move(*std::exchange(run_, std::nullopt)));
    } else if (n == "t") {
      in_t_ = false;
    }
  } else if (in_t_ && (e.is(EventKind::Text) || e.is(EventKind::CData))) {
    const std::optional<xml::Decoded> piece = e.text();
    if (!piece) {
      item_.undecoded = true;
      return;
    }
    characters_ += count_characters(piece->view());
    item_.text += piece->view();
    if (run_) run_->text += piece->view();
  }
}

SharedStringItem StringItemText::take() {
  run_.reset();
  characters_ = 0;
  in_rpr_ = in_t_ = false;
  phonetic_ = 0;
  return std::exchange(item_, {});
}

qv::base::Result<std::vector<SharedStringItem>> read_shared_string_items(std::string_view text,
                                                                         const SharedStringOptions& options) {
  std::vector<SharedStringItem> out;
  StringItemText item(options.read_font);
  bool in_si = false;
  xml::Reader reader(text, {.check_end_names = false});
  for (;;) {
    qv::base::Result<Event> event = reader.next();
    if (!event) return std::move(event).take_error();
    const Event& e = *event;
    if (e.is(EventKind::Eof)) break;
    if (e.local_name() == "si" && (e.opens() || e.is(EventKind::End))) {
      if (e.is(EventKind::Start)) {
        (void)item.take();  // whatever an unfinished item left
        in_si = true;
      } else if (e.is(EventKind::Empty)) {
        // An empty `si` still takes a slot, because cells refer to strings by position.
        out.push_back({});
      } else if (std::exchange(in_si, false)) {
        out.push_back(item.take());
      }
      continue;
    }
    if (!in_si) continue;
    item.on(e);
    // Checked after each event, so an oversized item fails before its end is reached. 32,767
    // characters pass and 32,768 fail; with 4 items stored, the message names string 5.
    if (options.cell_limit && item.characters() > kMaxCellCharacters) return qv::base::fail(shared_string_too_long(out.size() + 1));
  }
  return out;
}

SharedStrings::SharedStrings(std::vector<SharedStringItem> items) {
  texts_.reserve(items.size());
  unread_.reserve(items.size());
  for (SharedStringItem& item : items) add(std::move(item.text), item.undecoded);
}

}  // namespace kestrevane::parser::xlsx::workbook
