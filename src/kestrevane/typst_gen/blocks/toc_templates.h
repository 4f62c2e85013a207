// The two table-of-contents templates; each {} is filled in order.
#pragma once

#include <string_view>

namespace kestrevane::typst_gen {

// Size setting, label, highest level, page-format state, space below, indent per level.
inline constexpr std::string_view kHeadingTocTemplate = R"zvk(#context { {}for entry in query(<{}>) {                  if entry.value.level <= {} {                  let target = entry.location();                  let shown = numbering({}.at(target),                  ..counter(page).at(target));                  block(below: {}pt)[#h({}pt * (entry.value.level - 1))                 #text(font: entry.value.font)[#link(target, entry.value.text)]                  #box(width: 1fr, repeat[.]) #shown] } } })zvk";

// Size setting, label, page-format state, space below, indent.
inline constexpr std::string_view kCaptionTocTemplate = R"zvk(#context { {}for entry in query(<{}>) { let target = entry.location(); let shown = numbering({}.at(target), ..counter(page).at(target)); block(below: {}pt)[#h({}pt)#entry.value                  #box(width: 1fr, repeat[.]) #shown] } })zvk";

}  // namespace kestrevane::typst_gen
