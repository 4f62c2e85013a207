// The fixed texts of the document preamble: the table-of-contents entry rule and the
// helper functions that later markup calls.
#pragma once

#include <string_view>

namespace kestrevane::typst_gen {

inline constexpr std::string_view kTocEntryRule = R"zvk(#show outline.entry: it => context { let target = it.element.location(); let shown = numbering(zvk-page-format.at(target), ..counter(page).at(target)); link(target, it.indented(it.prefix(), it.body() + box(width: 1fr, repeat[.]) + shown)) }
)zvk";

// Also written inside drawing groups, whose elements use the slide text helpers. A box
// sits on the baseline with its lower edge, so the word's box is lowered by the text's
// depth below the baseline: else every line of a slide paragraph grows by that depth.
// The box is as wide as the word, which a list item would otherwise wrap inside it.
inline constexpr std::string_view kSlideHelpers = R"zvk(#let zvk-pptx-advance-grid = 0.125pt
#let zvk-pptx-word(body, glyphs) = context {
  let natural = measure(body).width
  let nominal = glyphs.map(glyph => measure(glyph).width).sum()
  let snapped = glyphs.map(glyph => calc.round(measure(glyph).width / zvk-pptx-advance-grid) * zvk-pptx-advance-grid).sum()
  let target = natural + snapped - nominal
  if natural == 0pt { body } else {
    let below = measure(body).height - measure(text(bottom-edge: "baseline", body)).height
    box(width: natural, baseline: below, scale(x: target / natural * 100%, origin: left, body)) + h(target - natural)
  }
}
#let zvk-pptx-space(left, right) = context {
  let natural = measure(" ").width
  let target = calc.round(natural / zvk-pptx-advance-grid) * zvk-pptx-advance-grid
  let pair-delta = measure(left + " " + right).width - measure(left).width - natural - measure(right).width
  [#" "; #h(target - natural + pair-delta, weak: true)]
}
#let zvk-pptx-snap-baseline(raw-seat, layout-seat, body, nonfinal-seat: none, round-position: true, round-lines: false, size-seats: none, origin: 0pt, marker: false) = context {
  let top = here().position().y
  let target = if round-position { origin + calc.round((top - origin + raw-seat) / 1pt) * 1pt } else { top + layout-seat }
  let paint = move(dy: target - (top + layout-seat), body)
  if not round-lines and nonfinal-seat == none { paint } else {
    let nonfinal = if nonfinal-seat == none { raw-seat } else { nonfinal-seat }
    let delta = (origin + calc.round((top - origin + nonfinal) / 1pt) * 1pt - target) / 1pt
    let grid = if round-lines { ((top - origin + raw-seat) / 1pt, (target - origin) / 1pt, (top - origin + nonfinal) / 1pt) } else { none }
    let kind = if marker { "kestrevane-pptx-list-marker" } else { "kestrevane-pptx-paragraph-mark" }
    metadata((kind, delta, grid, size-seats)) + paint + metadata("kestrevane-pptx-paragraph-end")
  }
}
)zvk";

// Text beside a float is narrowed by whole paragraphs: also when the float starts below the
// paragraph's first line but within its height, so no line runs under it.
inline constexpr std::string_view kFloatWrapHelper = R"zvk(#let zvk-float-wrap(floats, line, before, body) = context { let at = here().position(); let wrap(width) = { let push = 0pt; let left = 0pt; let right = 0pt; let height = none; let moved = true; let passes = 0; while moved and passes < floats.len() { moved = false; passes += 1; let start = push; left = 0pt; right = 0pt; for float in floats { let tops = query(label("zvk-float-" + str(float.id) + "-top")); let bottoms = query(label("zvk-float-" + str(float.id) + "-bottom")); if tops.len() == 1 and bottoms.len() == 1 { let top = tops.first().location().position(); let bottom = bottoms.first().location().position(); let line-top = at.y + push; if top.page == at.page and line-top < bottom.y and line-top + line > top.y { if float.side == "below" { push = calc.max(push, bottom.y + before - at.y) } else if float.side == "left" { right = calc.max(right, float.inset) } else { left = calc.max(left, float.inset) } } else if float.pushes and top.page == at.page and line-top < top.y { if height == none { height = measure(body, width: width).height }; if line-top + height > top.y { push = calc.max(push, bottom.y + before - at.y) } } else if float.side != "below" and top.page == at.page and line-top < top.y { if height == none { height = measure(body, width: width).height }; if line-top + height > top.y { if float.side == "left" { right = calc.max(right, float.inset) } else { left = calc.max(left, float.inset) } } } } }; moved = push > start }; pad(top: push, left: left, right: right, body) }; if floats.any(float => float.pushes or float.side != "below") { layout(size => wrap(size.width)) } else { wrap(auto) } }
)zvk";

inline constexpr std::string_view kFrameBoxHelpers = R"zvk(#let zvk-frame-box-clearance() = context { let at = here().position(); let push = 0pt; for (top, bottom) in query(<zvk-frame-box-top>).zip(query(<zvk-frame-box-bottom>)) { let top = top.location().position(); let bottom = bottom.location().position(); if top.page == at.page and at.y >= top.y and at.y < bottom.y { push = calc.max(push, bottom.y - at.y) } }; block(height: push, above: 0pt, below: 0pt) }
#let zvk-frame-box-carry(text-bottom, dx, dy, body) = context { let start = query(selector(<zvk-frame-box-table-start>).before(here())).last().location().position(); let end = query(selector(<zvk-frame-box-table-end>).before(here())).last().location().position(); let height = measure(body).height; let carried = query(<zvk-frame-box-carried>).filter(carried => carried.location().page() == end.page).map(carried => carried.value).sum(default: 0pt); if start.page < end.page and end.y - carried + height <= text-bottom { place(top + left, float: true, clearance: 0pt, dx: dx, dy: dy, [#metadata(height) <zvk-frame-box-carried>#body]) } else { place(top + left, dx: dx, dy: dy, body) } }
)zvk";

}  // namespace kestrevane::typst_gen
