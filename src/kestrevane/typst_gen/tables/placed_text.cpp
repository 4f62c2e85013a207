#include "kestrevane/typst_gen/tables/placed_text.h"

namespace kestrevane::typst_gen {

void PlacedText::close_group() {
  if (group_open_) text_ += "}\n";
  group_open_ = false;
}

std::string PlacedText::finish() const {
  return group_open_ ? text_ + "}\n" : text_;
}

}  // namespace kestrevane::typst_gen
