//! Where the metadata of one label landed in a laid-out document: a document laid out
//! piece after piece finds by them where a later piece may start.

use typst::foundations::{Label, Selector, Value};
use typst::introspection::MetadataElem;
use typst::utils::PicoStr;

use crate::document::TbDocument;
use crate::ffi::{borrow, bytes, quiet};

#[repr(C)]
pub struct TbMark {
    /// The metadata's value when it is an integer, else -1.
    pub value: i64,
    /// From 1.
    pub page: usize,
    /// From the page's top edge, in points.
    pub y: f64,
}

/// Writes up to `capacity` marks in document order to `out` and returns how many the
/// label has (0 for a label that is not valid UTF-8 or not a label at all).
#[no_mangle]
pub extern "C" fn tb_document_marks(
    document: *const TbDocument,
    label: *const u8,
    label_len: usize,
    out: *mut TbMark,
    capacity: usize,
) -> usize {
    quiet(0, || {
        // SAFETY: live handle or null; `label` points to `label_len` bytes.
        let Ok(document) = (unsafe { borrow(document, "document") }) else { return 0 };
        let Ok(name) = std::str::from_utf8(unsafe { bytes(label, label_len) }) else { return 0 };
        let Some(label) = Label::new(PicoStr::intern(name)) else { return 0 };
        let introspector = &document.0.introspector;
        let found = introspector.query(&Selector::Label(label));
        for (k, content) in found.iter().take(capacity).enumerate() {
            let value = match content.to_packed::<MetadataElem>().map(|m| &m.value) {
                Some(Value::Int(v)) => *v,
                _ => -1,
            };
            let (page, y) = match content.location() {
                Some(location) => {
                    let position = introspector.position(location);
                    (position.page.get(), position.point.y.to_pt())
                }
                None => (0, 0.0),
            };
            // SAFETY: the caller gives room for `capacity` marks.
            unsafe { out.add(k).write(TbMark { value, page, y }) };
        }
        found.len()
    })
}
