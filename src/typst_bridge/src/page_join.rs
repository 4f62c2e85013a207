//! Documents compiled in pieces: their pages joined into one document, so that one
//! export subsets every font once and keeps the links and outline of all pieces.

use std::num::NonZeroUsize;
use std::sync::Arc;

use typst::introspection::IntrospectorBuilder;
use typst::layout::{Frame, FrameItem, Page, PagedDocument, Transform};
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

fn without_tags(frame: &Frame) -> Frame {
    let mut out = Frame::new(frame.size(), frame.kind());
    if frame.has_baseline() {
        out.set_baseline(frame.baseline());
    }
    for (pos, item) in frame.items() {
        match item {
            FrameItem::Tag(_) => {}
            FrameItem::Group(group) => {
                let mut inner = group.clone();
                inner.frame = without_tags(&group.frame);
                out.push(*pos, FrameItem::Group(inner));
            }
            other => out.push(*pos, other.clone()),
        }
    }
    out
}

/// The document without its introspection tags, which hold every located element's
/// content alive: a piece kept for an untagged export needs only what it draws. A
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
