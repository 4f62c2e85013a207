/*
 * Asks the bridge for marks in two calls, one to count and one to fill, and cuts page ranges out
 * of a laid-out document.
 */
#include "kestrevane/render/page_marks.h"

#include <algorithm>

#include "kestrevane/render/typst_error.h"
#include "typst_bridge/typst_bridge.h"

namespace kestrevane::render {

std::vector<PageMark> page_marks(const LaidOutDocument& document, std::string_view label) {
  // A null buffer of size 0 only obtains the count that sizes the real one.
  const std::size_t count = tb_document_marks(document.handle(), label.data(), label.size(), nullptr, 0);
  std::vector<TbMark> marks(count);
  const std::size_t written = tb_document_marks(document.handle(), label.data(), label.size(), marks.data(), count);
  // The smaller number guards both ways: unfilled entries are dropped, and a larger count never
  // grows the list with empty marks.
  marks.resize(std::min(written, count));
  std::vector<PageMark> out;
  out.reserve(marks.size());
  for (const TbMark& mark : marks) out.push_back(PageMark{mark.value, mark.page, mark.y});
  return out;
}

qv::base::Result<LaidOutDocument> page_range(const LaidOutDocument& document, std::size_t first, std::size_t count,
                                             bool strip_tags) {
  char* error = nullptr;
  TbDocument* range = tb_document_page_range(document.handle(), first, count, strip_tags, &error);
  // A null document signals failure; the bridge's error then becomes the result.
  if (range == nullptr) return take_bridge_error(error, "PDF export failed");
  return LaidOutDocument::adopt(range);
}

}  // namespace kestrevane::render
