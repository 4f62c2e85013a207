//! Documents compiled in pieces: their pages joined into one document, so that one
//! export subsets every font once and keeps the links and outline of all pieces.

use std::num::NonZeroUsize;
use std::sync::Arc;

use typst::introspection::IntrospectorBuilder;
use typst::layout::{Frame, FrameItem, GroupItem, Page, PagedDocument, Point, Transform};
use typst::visualize::Paint;
use typst::model::Destination;

use crate::document::TbDocument;
use crate::ffi::{guarded, into_handle};
use std::ffi::c_char;

/// The introspector the engine builds for finished pages, over the joined pages. An
/// element that two pieces both hold is kept once, at its first page.
fn joined(pages: Vec<Page>, first: &PagedDocument) -> PagedDocument {
    let mut builder = IntrospectorBuilder::new();
    builder.pages = pages.len();
    builder.page_numberings.reserve(pages.len());
    builder.page_supplements.reserve(pages.len());
    let mut elems = Vec::new();
    for (i, page) in pages.iter().enumerate() {
        builder.page_numberings.push(page.numbering.clone());
        builder.page_supplements.push(page.supplement.clone());
        let number = NonZeroUsize::new(1 + i).expect("page numbers start at one");
        builder.discover_in_frame(&mut elems, &page.frame, number, Transform::identity());
    }
    PagedDocument { pages, info: first.info.clone(), introspector: builder.finalize(elems) }
}

/// One document holding the pages of `documents` in order, with the first one's
/// metadata. Frames are shared, not copied.
#[no_mangle]
pub extern "C" fn tb_document_concat(
    documents: *const *const TbDocument,
    count: usize,
    error: *mut *mut c_char,
) -> *mut TbDocument {
    guarded(error, std::ptr::null_mut(), "page concatenation panicked: ", || {
        if documents.is_null() || count == 0 {
            return Err("no documents to concatenate".to_string());
        }
        // SAFETY: the caller passes `count` live handles.
        let handles = unsafe { std::slice::from_raw_parts(documents, count) };
        let mut parts = Vec::with_capacity(count);
        for &handle in handles {
            // SAFETY: live handle or null.
            parts.push(unsafe { handle.as_ref() }.ok_or_else(|| "document handle is null".to_string())?);
        }
        let total = parts.iter().map(|d| d.0.pages.len()).sum();
        let mut pages = Vec::with_capacity(total);
        for part in &parts {
            pages.extend(part.0.pages.iter().cloned());
        }
        Ok(into_handle(TbDocument(Arc::new(joined(pages, &parts[0].0)))))
    })
}

fn links_to_locations(frame: &Frame) -> bool {
    frame.items().any(|(_, item)| match item {
        FrameItem::Group(group) => links_to_locations(&group.frame),
        FrameItem::Link(Destination::Location(_), _) => true,
        _ => false,
    })
}

fn solid(paint: &Paint) -> bool {
    matches!(paint, Paint::Solid(_))
}

/// Gradients and tilings are sized by the nearest hard frame around them, so only
/// frames without them may lose their groups.
fn paints_solid(frame: &Frame) -> bool {
    frame.items().all(|(_, item)| match item {
        FrameItem::Group(group) => paints_solid(&group.frame),
        FrameItem::Text(text) => solid(&text.fill) && text.stroke.as_ref().is_none_or(|s| solid(&s.paint)),
        FrameItem::Shape(shape, _) => {
            shape.fill.as_ref().is_none_or(solid) && shape.stroke.as_ref().is_none_or(|s| solid(&s.paint))
        }
        _ => true,
    })
}

/// A group that only moves its frame draws the same as its items placed in its parent.
fn only_moves(group: &GroupItem) -> bool {
    let t = group.transform;
    group.clip.is_none()
        && group.label.is_none()
        && group.parent.is_none()
        && t.sx.is_one()
        && t.sy.is_one()
        && t.kx.is_zero()
        && t.ky.is_zero()
}

fn push_without_tags(frame: &Frame, offset: Point, flatten: bool, out: &mut Vec<(Point, FrameItem)>) {
    for (pos, item) in frame.items() {
        let at = offset + *pos;
        match item {
            FrameItem::Tag(_) => {}
            FrameItem::Group(group) if flatten && only_moves(group) => {
                push_without_tags(&group.frame, at + Point::new(group.transform.tx, group.transform.ty), flatten, out);
            }
            FrameItem::Group(group) => {
                let mut inner = group.clone();
                inner.frame = rebuilt(&group.frame, flatten);
                out.push((at, FrameItem::Group(inner)));
            }
            other => out.push((at, other.clone())),
        }
    }
}

/// The frame without tags and, with `flatten`, without groups that only move; its items
/// held without spare room, since every page is kept until the export.
fn rebuilt(frame: &Frame, flatten: bool) -> Frame {
    let mut items = Vec::new();
    push_without_tags(frame, Point::zero(), flatten, &mut items);
    let mut out = Frame::new(frame.size(), frame.kind());
    if frame.has_baseline() {
        out.set_baseline(frame.baseline());
    }
    out.push_multiple(items);
    out
}

fn without_tags(frame: &Frame) -> Frame {
    rebuilt(frame, paints_solid(frame))
}

/// The document without its introspection tags, which hold every located element's
/// content alive: a piece kept for an untagged export needs only what it draws, and
/// its groups that only move their content are dissolved into their parents. A
/// document with links to element locations keeps them, since those links are resolved
/// through the tags.
#[no_mangle]
pub extern "C" fn tb_document_without_tags(document: *const TbDocument, error: *mut *mut c_char) -> *mut TbDocument {
    guarded(error, std::ptr::null_mut(), "tag release panicked: ", || {
        // SAFETY: live handle or null.
        let source = unsafe { document.as_ref() }.ok_or_else(|| "document handle is null".to_string())?;
        if source.0.pages.iter().any(|page| links_to_locations(&page.frame)) {
            return Ok(into_handle(TbDocument(source.0.clone())));
        }
        let pages: Vec<Page> = source
            .0
            .pages
            .iter()
            .map(|page| Page { frame: without_tags(&page.frame), ..page.clone() })
            .collect();
        Ok(into_handle(TbDocument(Arc::new(joined(pages, &source.0)))))
    })
}

/// Pages `first .. first + count` of the document as a document of their own, its
/// introspection tags dropped with `strip_tags` as `tb_document_without_tags` drops them.
#[no_mangle]
pub extern "C" fn tb_document_page_range(
    document: *const TbDocument,
    first: usize,
    count: usize,
    strip_tags: bool,
    error: *mut *mut c_char,
) -> *mut TbDocument {
    guarded(error, std::ptr::null_mut(), "page range panicked: ", || {
        // SAFETY: live handle or null.
        let source = unsafe { document.as_ref() }.ok_or_else(|| "document handle is null".to_string())?;
        let all = &source.0.pages;
        let end = first.checked_add(count).filter(|&end| end <= all.len() && count > 0);
        let end = end.ok_or_else(|| format!("pages {first}+{count} are not in a document of {}", all.len()))?;
        let range = &all[first..end];
        let strip = strip_tags && !range.iter().any(|page| links_to_locations(&page.frame));
        let pages: Vec<Page> = if strip {
            range.iter().map(|page| Page { frame: without_tags(&page.frame), ..page.clone() }).collect()
        } else {
            range.to_vec()
        };
        Ok(into_handle(TbDocument(Arc::new(joined(pages, &source.0)))))
    })
}

#[cfg(test)]
mod tests {
    use super::*;
    use std::sync::Arc;
    use typst::foundations::Smart;
    use typst::layout::{Abs, Angle, FrameKind, Ratio, Size};
    use typst::syntax::Span;
    use typst::visualize::{Color, ColorSpace, Curve, Geometry, Gradient, LinearGradient};

    fn gradient() -> Paint {
        Paint::Gradient(Gradient::Linear(Arc::new(LinearGradient {
            stops: vec![(Color::WHITE, Ratio::zero()), (Color::BLACK, Ratio::one())],
            angle: Angle::zero(),
            space: ColorSpace::Oklab,
            relative: Smart::Auto,
            anti_alias: true,
        })))
    }

    fn pt(x: f64, y: f64) -> Point {
        Point::new(Abs::pt(x), Abs::pt(y))
    }

    fn square(paint: Paint) -> FrameItem {
        FrameItem::Shape(Geometry::Rect(Size::splat(Abs::pt(1.0))).filled(paint), Span::detached())
    }

    fn red() -> Paint {
        Paint::Solid(Color::from_u8(255, 0, 0, 255))
    }

    fn group(items: Vec<(Point, FrameItem)>, transform: Transform) -> FrameItem {
        let mut frame = Frame::new(Size::splat(Abs::pt(50.0)), FrameKind::Hard);
        frame.push_multiple(items);
        let mut group = GroupItem::new(frame);
        group.transform = transform;
        FrameItem::Group(group)
    }

    fn page(items: Vec<(Point, FrameItem)>) -> Frame {
        let mut frame = Frame::new(Size::splat(Abs::pt(100.0)), FrameKind::Hard);
        frame.push_multiple(items);
        frame
    }

    // Each top-level item as (x, y, is a group), in drawing order.
    fn layout(frame: &Frame) -> Vec<(f64, f64, bool)> {
        frame.items().map(|(p, item)| (p.x.to_pt(), p.y.to_pt(), matches!(item, FrameItem::Group(_)))).collect()
    }

    #[test]
    fn groups_that_only_move_are_dissolved_where_nothing_depends_on_them() {
        let moved = Transform::translate(Abs::pt(3.0), Abs::pt(4.0));
        let scaled = Transform::scale(Ratio::new(2.0), Ratio::new(2.0));
        let nested = || {
            vec![
                (pt(1.0, 1.0), square(red())),
                (pt(10.0, 20.0), group(vec![(pt(1.0, 2.0), square(red())), (pt(0.0, 0.0), square(red()))], moved)),
                (pt(5.0, 5.0), square(red())),
            ]
        };
        let mut clipped = GroupItem::new(page(vec![(pt(2.0, 2.0), square(red()))]));
        clipped.clip = Some(Curve::rect(Size::splat(Abs::pt(1.0))));
        let cases: Vec<(&str, Vec<(Point, FrameItem)>, Vec<(f64, f64, bool)>)> = vec![
            ("translated", nested(), vec![(1.0, 1.0, false), (14.0, 26.0, false), (13.0, 24.0, false), (5.0, 5.0, false)]),
            (
                "inside a plain group",
                vec![(pt(7.0, 0.0), group(nested(), Transform::identity()))],
                vec![(8.0, 1.0, false), (21.0, 26.0, false), (20.0, 24.0, false), (12.0, 5.0, false)],
            ),
            ("scaled", vec![(pt(2.0, 2.0), group(nested(), scaled))], vec![(2.0, 2.0, true)]),
            ("clipped", vec![(pt(2.0, 2.0), FrameItem::Group(clipped))], vec![(2.0, 2.0, true)]),
            (
                "a gradient on the page",
                vec![
                    (pt(0.0, 0.0), group(nested(), moved)),
                    (pt(0.0, 0.0), square(gradient())),
                ],
                vec![(0.0, 0.0, true), (0.0, 0.0, false)],
            ),
        ];
        for (name, items, expected) in cases {
            assert_eq!(layout(&without_tags(&page(items))), expected, "{name}");
        }
    }
}
