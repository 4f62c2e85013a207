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
// paragraph's first line but within its height, so no line runs under it. `slack` is what
// of that height lies below the last line's text. A float placed down the page gives its
// top and bottom there: its region's labels then give only its page. In columns a float
// narrows the text of its column; one that gives the column's start edge on the page
// narrows it only where its region stands in that column.
inline constexpr std::string_view kFloatWrapHelper = R"zvk(#let zvk-column-value(starts, values, x) = { let value = values.first(); for (i, start) in starts.enumerate() { if x > start - 1pt { value = values.at(i) } }; value }
#let zvk-float-here(float, top, at) = { if not ("column" in float) { return true }; let c = float.column; let start = c.at("start", default: top.x - c.x); at.x > start - 1pt and at.x < start + c.width - 1pt and calc.abs(top.x - c.x - start) < 1pt }
#let zvk-float-wrap(floats, line, before, body, slack: 0pt) = context { let at = here().position(); let wrap(width) = { let push = 0pt; let left = 0pt; let right = 0pt; let height = none; let moved = true; let passes = 0; while moved and passes < floats.len() { moved = false; passes += 1; let start = push; left = 0pt; right = 0pt; for float in floats { let tops = query(label("zvk-float-" + str(float.id) + "-top")); let bottoms = query(label("zvk-float-" + str(float.id) + "-bottom")); if tops.len() == 1 and bottoms.len() == 1 and zvk-float-here(float, tops.first().location().position(), at) { let top = tops.first().location().position(); let bottom = bottoms.first().location().position(); if "top" in float { top = (page: top.page, x: top.x, y: float.top); bottom = (page: top.page, x: bottom.x, y: float.bottom) }; let line-top = at.y + push; if top.page == at.page and line-top < bottom.y and line-top + line > top.y { if float.side == "below" { push = calc.max(push, bottom.y + before - at.y) } else if float.side == "left" { right = calc.max(right, float.inset) } else { left = calc.max(left, float.inset) } } else if float.pushes and top.page == at.page and line-top < top.y { if height == none { height = measure(body, width: width).height }; if line-top + height > top.y { push = calc.max(push, bottom.y + before - at.y) } } else if float.side != "below" and top.page == at.page and line-top < top.y { if height == none { height = measure(body, width: width).height }; if line-top + height - slack > top.y { if float.side == "left" { right = calc.max(right, float.inset) } else { left = calc.max(left, float.inset) } } } } }; moved = push > start }; pad(top: push, left: left, right: right, body) }; if floats.any(float => float.pushes or float.side != "below") { layout(size => wrap(size.width)) } else { wrap(auto) } }
)zvk";

// Text beside floats line by line: the paragraph's words, cut at their spaces, are laid in
// bands of equal width. A band ends where a float's extent begins or ends; it takes the most
// words that fit its lines, measured at its width, and the words left go on in the next band.
// Lines beside a float with no room on the allowed side move below it. A line meets a float
// when its text or the leading above it does.
inline constexpr std::string_view kFloatFlowHelper = R"zvk(#let zvk-float-flow(floats, line, before, justified, body, pieces) = context {
  let at = here().position()
  let spans = ()
  for float in floats {
    let tops = query(label("zvk-float-" + str(float.id) + "-top"))
    let bottoms = query(label("zvk-float-" + str(float.id) + "-bottom"))
    if tops.len() == 1 and bottoms.len() == 1 and zvk-float-here(float, tops.first().location().position(), at) {
      let top = tops.first().location().position()
      let bottom = bottoms.first().location().position()
      if "top" in float {
        top = (page: top.page, x: top.x, y: float.top)
        bottom = (page: top.page, x: bottom.x, y: float.bottom)
      }
      if top.page == at.page and bottom.page == at.page and bottom.y > top.y {
        spans.push((top: top.y, bottom: bottom.y, side: float.side, inset: float.inset, start: float.at("start", default: 0pt)))
      }
    }
  }
  let count = pieces.len()
  let piece(from, to) = {
    let words = pieces.slice(from, to).join()
    if justified and to < count { words = words + linebreak(justify: true) }
    body(words, from == 0, to == count)
  }
  let band(left, right, content) = block(above: 0pt, below: 0pt, width: 100%, pad(left: left, right: right, content))
  layout(size => {
    if spans.len() == 0 or count == 0 { return band(0pt, 0pt, piece(0, count)) }
    let height(from, to, width) = measure(piece(from, to), width: width).height
    let one = measure(body(pieces.first(), true, true), width: size.width).height
    let two = measure(body(pieces.first() + linebreak() + pieces.first(), true, true), width: size.width).height
    let pitch = if two > one and two - one < 3 * one { two - one } else { calc.max(line, 1pt) }
    let gap = calc.max(0pt, pitch - one)
    let zone(y) = {
      let left = 0pt
      let right = 0pt
      let below = none
      let split = none
      for s in spans {
        if y - gap < s.bottom - 0.01pt and y + one > s.top + 0.01pt {
          if s.side == "below" { below = if below == none { s.bottom } else { calc.max(below, s.bottom) } }
          else if s.side == "left" { right = calc.max(right, s.inset) }
          else if s.side == "both" and split == none { split = (s.start, s.inset) }
          else if s.side == "both" { left = calc.max(left, s.inset) }
          else { left = calc.max(left, s.inset) }
        }
      }
      (left, right, below, split)
    }
    let fit(from, width) = {
      if width <= 0pt or from >= count { return from }
      if height(from, count, width) <= one + 0.5pt { return count }
      let lo = from
      let hi = count
      while hi - lo > 1 {
        let mid = calc.quo(lo + hi, 2)
        if height(from, mid, width) <= one + 0.5pt { lo = mid } else { hi = mid }
      }
      lo
    }
    let last = spans.fold(at.y, (m, s) => calc.max(m, s.bottom))
    let y = at.y
    let from = 0
    let parts = ()
    let passes = 0
    while from < count and passes < 200 {
      passes += 1
      let (left, right, below, split) = zone(y)
      if below != none {
        let drop = below - y + if from == 0 { before } else { 0pt }
        parts.push(v(drop))
        y += drop
        continue
      }
      if split != none and split.at(0) - left < 0pt { left = calc.max(left, split.at(1)); split = none }
      if split != none {
        // A line on both sides of a float: its left part first, then its right.
        let (end, start) = split
        let first-width = end - left
        let second-width = size.width - right - start
        let middle = fit(from, first-width)
        let to = fit(middle, second-width)
        if to == from {
          parts.push(v(pitch))
          y += pitch
          continue
        }
        parts.push(block(above: 0pt, below: 0pt, width: 100%, height: one, {
          if middle > from { place(dx: left, block(width: first-width, piece(from, middle))) }
          if to > middle { place(dx: start, block(width: second-width, piece(middle, to))) }
        }))
        y += one
        from = to
        if from < count {
          parts.push(v(gap))
          y += gap
        }
        continue
      }
      let lines = 1
      while y + lines * pitch < last and zone(y + lines * pitch) == (left, right, none, none) { lines += 1 }
      if left == 0pt and right == 0pt and y + lines * pitch >= last { break }
      let width = size.width - left - right
      let limit = one + (lines - 1) * pitch + 0.5pt
      let lo = from
      let hi = count
      if width > 0pt and height(from, hi, width) <= limit { lo = hi } else if width > 0pt {
        while hi - lo > 1 {
          let mid = calc.quo(lo + hi, 2)
          if height(from, mid, width) <= limit { lo = mid } else { hi = mid }
        }
      }
      if lo == from {
        parts.push(v(lines * pitch))
        y += lines * pitch
        continue
      }
      parts.push(band(left, right, piece(from, lo)))
      y += height(from, lo, width)
      from = lo
      if from < count {
        parts.push(v(gap))
        y += gap
      }
    }
    if from < count { parts.push(band(0pt, 0pt, piece(from, count))) }
    parts.join()
  })
}
)zvk";

// Columns of unequal width, filled in order as Word fills them: each takes the blocks that
// fit its height at its width, and a paragraph that does not fit whole is cut between its
// words, its rest going on in the next column. A page's columns stand in a block of the
// page's remaining height, so the next ones start on the next page.
inline constexpr std::string_view kUnequalColumnsHelper = R"zvk(#let zvk-column-words(justified, widows, body, pieces) = (zvk-column-words: true, justified: justified, widows: widows, body: body, pieces: pieces)
#let zvk-unequal-columns(widths, gaps, bottom, room, ruled, content) = context {
  let kids = if content.func() == [].func() { content.children } else { (content,) }
  let items = ()
  for kid in kids {
    if kid.func() == metadata and type(kid.value) == dictionary and kid.value.at("zvk-column-words", default: false) == true {
      items.push(kid.value)
    } else if kid.func() == parbreak or kid.func() == [ ].func() or (kid.func() == text and kid.text.trim() == "") {
    } else {
      items.push((block: kid))
    }
  }
  let count = widths.len()
  let height(width, parts) = measure(block(width: width, parts.join())).height
  let piece(item, from, to) = {
    let words = item.pieces.slice(from, to).join()
    if item.justified and to < item.pieces.len() { words = words + linebreak(justify: true) }
    (item.body)(words, from == 0, to == item.pieces.len())
  }
  let pages = ()
  let cols = ()
  let col = ()
  let limit = calc.max(bottom - here().position().y, 0pt)
  let i = 0
  let from = 0
  let passes = 0
  while i < items.len() and passes < 100000 {
    passes += 1
    let item = items.at(i)
    let width = widths.at(cols.len())
    let next = false
    if "block" in item {
      if col.len() == 0 or height(width, col + (item.block,)) <= limit + 0.01pt {
        col.push(item.block)
        i += 1
      } else { next = true }
    } else {
      let total = item.pieces.len()
      let whole = piece(item, from, total)
      if total == 0 or height(width, col + (whole,)) <= limit + 0.01pt {
        col.push(whole)
        i += 1
        from = 0
      } else {
        let lo = from
        let hi = total
        while hi - lo > 1 {
          let mid = calc.quo(lo + hi, 2)
          if height(width, col + (piece(item, from, mid),)) <= limit + 0.01pt { lo = mid } else { hi = mid }
        }
        // Widow control, as Word keeps it: no first line alone at a column's foot, no last
        // line alone at the next one's head.
        if item.widows and lo > from {
          let single(w, a) = height(w, (piece(item, a, a + 1),)) + 0.5pt
          let fitted = height(width, (piece(item, from, lo),))
          let following = widths.at(calc.rem(cols.len() + 1, count))
          if height(following, (piece(item, lo, total),)) <= single(following, lo) and fitted > single(width, from) {
            let a = from
            let b = lo
            while b - a > 1 {
              let mid = calc.quo(a + b, 2)
              if height(width, (piece(item, from, mid),)) < fitted - 0.5pt { a = mid } else { b = mid }
            }
            lo = a
            fitted = height(width, (piece(item, from, lo),))
          }
          if from == 0 and lo > from and fitted <= single(width, from) and col.len() > 0 { lo = from }
        }
        if lo == from and col.len() == 0 { lo = from + 1 }
        if lo > from {
          col.push(piece(item, from, lo))
          from = lo
          if from >= total {
            i += 1
            from = 0
          }
        }
        next = true
      }
    }
    if next {
      cols.push(col)
      col = ()
      if cols.len() == count {
        pages.push((cols, limit))
        cols = ()
        limit = room
      }
    }
  }
  if col.len() > 0 or cols.len() > 0 { cols.push(col) }
  if cols.len() > 0 { pages.push((cols, none)) }
  let rules(h) = {
    let x = 0pt
    for k in range(count - 1) {
      x += widths.at(k)
      place(top + left, dx: x + gaps.at(k) / 2, line(length: h, angle: 90deg, stroke: 1pt))
      x += gaps.at(k)
    }
  }
  for (cols, limit) in pages {
    let cells = cols.map(c => block(width: 100%, c.join()))
    while cells.len() < count { cells.push([]) }
    let body = grid(columns: widths, column-gutter: gaps, ..cells)
    let h = if limit == none { measure(block(width: widths.sum() + gaps.sum(default: 0pt), body)).height } else { calc.max(0pt, limit - 0.01pt) }
    block(height: h, above: 0pt, below: 0pt, breakable: false, { if ruled { rules(h) }; body })
  }
}
)zvk";

// The page's background: the shapes behind the body's text anchored on this page, at their
// place on the page or from where they stand in the flow.
inline constexpr std::string_view kBehindLayerHelper = R"zvk(#let zvk-behind-layer() = context {
  let page = here().page()
  for item in query(<zvk-behind>) {
    let at = item.location().position()
    if at.page == page {
      let v = item.value
      place(top + left, dx: if v.x == none { at.x + v.dx } else { v.x }, dy: if v.y == none { at.y + v.dy } else { v.y }, v.body)
    }
  }
}
)zvk";

inline constexpr std::string_view kFrameBoxHelpers = R"zvk(#let zvk-frame-box-clearance() = context { let at = here().position(); let push = 0pt; for (top, bottom) in query(<zvk-frame-box-top>).zip(query(<zvk-frame-box-bottom>)) { let top = top.location().position(); let bottom = bottom.location().position(); if top.page == at.page and at.y >= top.y and at.y < bottom.y { push = calc.max(push, bottom.y - at.y) } }; block(height: push, above: 0pt, below: 0pt) }
#let zvk-frame-box-carry(text-bottom, dx, dy, body) = context { let start = query(selector(<zvk-frame-box-table-start>).before(here())).last().location().position(); let end = query(selector(<zvk-frame-box-table-end>).before(here())).last().location().position(); let height = measure(body).height; let carried = query(<zvk-frame-box-carried>).filter(carried => carried.location().page() == end.page).map(carried => carried.value).sum(default: 0pt); if start.page < end.page and end.y - carried + height <= text-bottom { place(top + left, float: true, clearance: 0pt, dx: dx, dy: dy, [#metadata(height) <zvk-frame-box-carried>#body]) } else { place(top + left, dx: dx, dy: dy, body) } }
)zvk";

}  // namespace kestrevane::typst_gen
