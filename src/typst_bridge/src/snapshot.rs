//! A flat, read-only picture of the laid-out pages, and the edits applied back
//! onto a copy of the document.
//!
//! Frames are numbered breadth first: the page frames first (frame i is page i),
//! then the child frames of groups in the order they are met. The items of a
//! frame sit contiguously in the item array in their original order, so an
//! item id (its index there) stays valid whatever edits are made.
//! Lengths are the engine's raw units (127 to the point); advances are em.

use std::collections::{BTreeMap, BTreeSet, HashMap, VecDeque};
use std::ffi::c_char;
use std::sync::Arc;

use typst::foundations::{Repr, Value};
use typst::introspection::{MetadataElem, Tag};
use typst::layout::{Abs, Em, Frame, FrameItem, PagedDocument, Point, Size};
use typst::text::Font;
use typst::visualize::Geometry;

use crate::document::TbDocument;
use crate::ffi::{borrow, free_handle, guarded, into_handle, quiet};
use crate::fonts::TbFont;

pub const TB_ITEM_GROUP: u32 = 0;
pub const TB_ITEM_TEXT: u32 = 1;
pub const TB_ITEM_SHAPE: u32 = 2;
pub const TB_ITEM_IMAGE: u32 = 3;
pub const TB_ITEM_LINK: u32 = 4;
pub const TB_ITEM_TAG_START: u32 = 5;
pub const TB_ITEM_TAG_END: u32 = 6;

pub const TB_GEOMETRY_LINE: u32 = 0;
pub const TB_GEOMETRY_RECT: u32 = 1;
pub const TB_GEOMETRY_CURVE: u32 = 2;

pub const TB_VALUE_NONE: u32 = 0;
pub const TB_VALUE_BOOL: u32 = 1;
pub const TB_VALUE_INT: u32 = 2;
pub const TB_VALUE_FLOAT: u32 = 3;
pub const TB_VALUE_STR: u32 = 4;
pub const TB_VALUE_ARRAY: u32 = 5;
pub const TB_VALUE_OTHER: u32 = 6;

/// Parts of a snapshot beyond the frames, items, glyph advances and tags, which are
/// always there: each text item's text with its glyphs' ranges in it, and the values of
/// metadata elements.
pub const TB_SNAPSHOT_TEXT: u32 = 1;
pub const TB_SNAPSHOT_VALUES: u32 = 2;

/// A piece of the snapshot's string pool.
#[repr(C)]
#[derive(Clone, Copy, Default)]
pub struct TbSpan {
    pub offset: usize,
    pub len: usize,
}

#[repr(C)]
#[derive(Clone, Copy, Default)]
pub struct TbFrame {
    pub page: u32,
    /// The group item holding this frame; -1 for a page frame.
    pub group: i64,
    pub width: f64,
    pub height: f64,
    pub has_baseline: bool,
    pub baseline: f64,
    pub first_item: usize,
    pub item_count: usize,
}

#[repr(C)]
#[derive(Clone, Copy, Default)]
pub struct TbItem {
    pub kind: u32,
    pub frame: u32,
    pub x: f64,
    pub y: f64,
    // group
    pub child_frame: u32,
    /// sx, ky, kx, sy, tx, ty (tx and ty raw).
    pub transform: [f64; 6],
    pub has_clip: bool,
    // text
    pub font: u32,
    pub size: f64,
    pub text: TbSpan,
    pub first_glyph: usize,
    pub glyph_count: usize,
    // shape, image, link: the rectangle's size, the line's end point, the
    // curve's bounding box size, the image's or link area's size
    pub geometry: u32,
    pub width: f64,
    pub height: f64,
    pub has_fill: bool,
    pub has_stroke: bool,
    /// Source span of a shape, an image or a started element; 0 when none.
    pub span: u64,
    // tags
    pub element: TbSpan,
    pub has_label: bool,
    pub label: TbSpan,
    pub location_hi: u64,
    pub location_lo: u64,
    /// Index of the metadata value node; -1 when the item has none.
    pub value: i64,
}

#[repr(C)]
#[derive(Clone, Copy, Default)]
pub struct TbGlyph {
    pub id: u16,
    pub x_advance: f64,
    pub x_offset: f64,
    pub y_advance: f64,
    pub y_offset: f64,
    pub range_start: u32,
    pub range_end: u32,
}

#[repr(C)]
#[derive(Clone, Copy, Default)]
pub struct TbValue {
    pub kind: u32,
    pub boolean: bool,
    pub integer: i64,
    pub number: f64,
    /// A string's text; the engine's written form of other values.
    pub text: TbSpan,
    pub first_child: usize,
    pub child_count: usize,
}

pub struct TbSnapshot {
    document: Arc<PagedDocument>,
    frames: Vec<TbFrame>,
    items: Vec<TbItem>,
    glyphs: Vec<TbGlyph>,
    values: Vec<TbValue>,
    strings: Vec<u8>,
    fonts: Vec<Font>,
}

struct Builder<'a> {
    out: TbSnapshot,
    parts: u32,
    font_ids: HashMap<Font, u32>,
    queue: VecDeque<(u32, &'a Frame)>,
}

impl<'a> Builder<'a> {
    fn string(&mut self, text: &str) -> TbSpan {
        let offset = self.out.strings.len();
        self.out.strings.extend_from_slice(text.as_bytes());
        TbSpan { offset, len: text.len() }
    }

    fn font(&mut self, font: &Font) -> u32 {
        if let Some(&id) = self.font_ids.get(font) {
            return id;
        }
        let id = self.out.fonts.len() as u32;
        self.out.fonts.push(font.clone());
        self.font_ids.insert(font.clone(), id);
        id
    }

    /// Adds `values` as consecutive nodes; returns the index of the first.
    fn values(&mut self, values: &[Value]) -> usize {
        let first = self.out.values.len();
        self.out.values.resize(first + values.len(), TbValue::default());
        for (k, value) in values.iter().enumerate() {
            let node = self.value(value);
            self.out.values[first + k] = node;
        }
        first
    }

    fn value(&mut self, value: &Value) -> TbValue {
        let mut node = TbValue::default();
        match value {
            Value::None => node.kind = TB_VALUE_NONE,
            Value::Bool(b) => {
                node.kind = TB_VALUE_BOOL;
                node.boolean = *b;
            }
            Value::Int(i) => {
                node.kind = TB_VALUE_INT;
                node.integer = *i;
                node.number = *i as f64;
            }
            Value::Float(f) => {
                node.kind = TB_VALUE_FLOAT;
                node.number = *f;
            }
            Value::Str(s) => {
                node.kind = TB_VALUE_STR;
                node.text = self.string(s.as_str());
            }
            Value::Array(array) => {
                let children: Vec<Value> = array.iter().cloned().collect();
                node.kind = TB_VALUE_ARRAY;
                node.first_child = self.values(&children);
                node.child_count = children.len();
            }
            other => {
                node.kind = TB_VALUE_OTHER;
                node.text = self.string(other.repr().as_str());
            }
        }
        node
    }

    fn frame(&mut self, page: u32, group: i64, frame: &'a Frame) -> u32 {
        let id = self.out.frames.len() as u32;
        self.out.frames.push(TbFrame {
            page,
            group,
            width: frame.width().to_raw(),
            height: frame.height().to_raw(),
            has_baseline: frame.has_baseline(),
            baseline: frame.baseline().to_raw(),
            first_item: 0,
            item_count: 0,
        });
        self.queue.push_back((id, frame));
        id
    }

    fn fill_frame(&mut self, id: u32, frame: &'a Frame) {
        let first = self.out.items.len();
        let count = frame.items().len();
        self.out.frames[id as usize].first_item = first;
        self.out.frames[id as usize].item_count = count;
        self.out.items.resize(first + count, TbItem::default());
        let page = self.out.frames[id as usize].page;
        for (k, (pos, item)) in frame.items().enumerate() {
            let mut out = TbItem { frame: id, x: pos.x.to_raw(), y: pos.y.to_raw(), value: -1, ..TbItem::default() };
            self.item(&mut out, item, page, (first + k) as i64);
            self.out.items[first + k] = out;
        }
    }

    fn item(&mut self, out: &mut TbItem, item: &'a FrameItem, page: u32, id: i64) {
        match item {
            FrameItem::Group(group) => {
                let t = group.transform;
                out.kind = TB_ITEM_GROUP;
                out.transform = [t.sx.get(), t.ky.get(), t.kx.get(), t.sy.get(), t.tx.to_raw(), t.ty.to_raw()];
                out.has_clip = group.clip.is_some();
                out.child_frame = self.frame(page, id, &group.frame);
            }
            FrameItem::Text(text) => {
                out.kind = TB_ITEM_TEXT;
                out.font = self.font(&text.font);
                out.size = text.size.to_raw();
                let with_text = self.parts & TB_SNAPSHOT_TEXT != 0;
                if with_text {
                    out.text = self.string(text.text.as_str());
                }
                out.first_glyph = self.out.glyphs.len();
                out.glyph_count = text.glyphs.len();
                self.out.glyphs.extend(text.glyphs.iter().map(|g| TbGlyph {
                    id: g.id,
                    x_advance: g.x_advance.get(),
                    x_offset: g.x_offset.get(),
                    y_advance: g.y_advance.get(),
                    y_offset: g.y_offset.get(),
                    range_start: if with_text { u32::from(g.range.start) } else { 0 },
                    range_end: if with_text { u32::from(g.range.end) } else { 0 },
                }));
            }
            FrameItem::Shape(shape, span) => {
                out.kind = TB_ITEM_SHAPE;
                let (geometry, size) = match &shape.geometry {
                    Geometry::Line(end) => (TB_GEOMETRY_LINE, Size::new(end.x, end.y)),
                    Geometry::Rect(size) => (TB_GEOMETRY_RECT, *size),
                    Geometry::Curve(curve) => (TB_GEOMETRY_CURVE, curve.bbox_size()),
                };
                out.geometry = geometry;
                out.width = size.x.to_raw();
                out.height = size.y.to_raw();
                out.has_fill = shape.fill.is_some();
                out.has_stroke = shape.stroke.is_some();
                out.span = span.into_raw().get();
            }
            FrameItem::Image(_, size, span) => {
                out.kind = TB_ITEM_IMAGE;
                out.width = size.x.to_raw();
                out.height = size.y.to_raw();
                out.span = span.into_raw().get();
            }
            FrameItem::Link(_, size) => {
                out.kind = TB_ITEM_LINK;
                out.width = size.x.to_raw();
                out.height = size.y.to_raw();
            }
            FrameItem::Tag(tag) => {
                let location = tag.location().hash();
                out.location_hi = (location >> 64) as u64;
                out.location_lo = location as u64;
                match tag {
                    Tag::Start(content, _) => {
                        out.kind = TB_ITEM_TAG_START;
                        out.element = self.string(content.elem().name());
                        out.span = content.span().into_raw().get();
                        if let Some(label) = content.label() {
                            out.has_label = true;
                            out.label = self.string(label.resolve().as_str());
                        }
                        if self.parts & TB_SNAPSHOT_VALUES != 0 {
                            if let Some(meta) = content.to_packed::<MetadataElem>() {
                                out.value = self.values(std::slice::from_ref(&meta.value)) as i64;
                            }
                        }
                    }
                    Tag::End(..) => out.kind = TB_ITEM_TAG_END,
                }
            }
        }
    }
}

fn build(document: Arc<PagedDocument>, parts: u32) -> TbSnapshot {
    let doc = Arc::clone(&document);
    let mut builder = Builder {
        out: TbSnapshot {
            document,
            frames: Vec::new(),
            items: Vec::new(),
            glyphs: Vec::new(),
            values: Vec::new(),
            strings: Vec::new(),
            fonts: Vec::new(),
        },
        parts,
        font_ids: HashMap::new(),
        queue: VecDeque::new(),
    };
    for (page, p) in doc.pages.iter().enumerate() {
        builder.frame(page as u32, -1, &p.frame);
    }
    while let Some((id, frame)) = builder.queue.pop_front() {
        builder.fill_frame(id, frame);
    }
    builder.out
}

// ---- edits ------------------------------------------------------------------

enum Edit {
    Move { x: f64, y: f64 },
    Resize { width: f64, height: f64 },
    GlyphAdvance { glyph: usize, advance: f64 },
}

#[derive(Default)]
pub struct TbEdits {
    items: Vec<(usize, Edit)>,
    reorders: Vec<(u32, Vec<usize>)>,
}

impl TbSnapshot {
    fn item(&self, id: usize) -> Result<&TbItem, String> {
        self.items.get(id).ok_or_else(|| format!("item {id} is not in the snapshot"))
    }

    fn check_item_edit(&self, id: usize, edit: &Edit) -> Result<(), String> {
        let item = self.item(id)?;
        let finite = |values: &[f64]| values.iter().all(|v| v.is_finite());
        match edit {
            Edit::Move { x, y } if !finite(&[*x, *y]) => Err(format!("item {id}: position is not finite")),
            Edit::Move { .. } => Ok(()),
            Edit::Resize { width, height } => {
                if !finite(&[*width, *height]) {
                    return Err(format!("item {id}: size is not finite"));
                }
                let resizable = item.kind == TB_ITEM_LINK
                    || (item.kind == TB_ITEM_SHAPE && item.geometry != TB_GEOMETRY_CURVE);
                if resizable {
                    Ok(())
                } else {
                    Err(format!("item {id} is neither a line, a rectangle nor a link"))
                }
            }
            Edit::GlyphAdvance { glyph, advance } => {
                if !advance.is_finite() {
                    return Err(format!("item {id}: glyph advance is not finite"));
                }
                if item.kind != TB_ITEM_TEXT {
                    return Err(format!("item {id} is not a text item"));
                }
                if *glyph >= item.glyph_count {
                    return Err(format!("item {id} has no glyph {glyph}"));
                }
                Ok(())
            }
        }
    }

    fn check_reorder(&self, frame: u32, order: &[usize]) -> Result<(), String> {
        let info = self.frames.get(frame as usize).ok_or_else(|| format!("frame {frame} is not in the snapshot"))?;
        let range = info.first_item..info.first_item + info.item_count;
        let unique: BTreeSet<usize> = order.iter().copied().collect();
        if order.len() != info.item_count || unique.len() != order.len() || !order.iter().all(|id| range.contains(id)) {
            return Err(format!("the new order of frame {frame} is not a permutation of its items"));
        }
        Ok(())
    }

    /// The frames that hold an edit or enclose one.
    /// By frame id.
    fn touched_frames(&self, edits: &TbEdits) -> Vec<bool> {
        let mut touched = vec![false; self.frames.len()];
        let starts = edits.items.iter().map(|(id, _)| self.items[*id].frame).chain(edits.reorders.iter().map(|(f, _)| *f));
        for start in starts {
            let mut frame = start;
            while !std::mem::replace(&mut touched[frame as usize], true) {
                let group = self.frames[frame as usize].group;
                if group < 0 {
                    break;
                }
                frame = self.items[group as usize].frame;
            }
        }
        touched
    }
}

struct Applier<'a> {
    snapshot: &'a TbSnapshot,
    touched: Vec<bool>,
    /// By item id, each item's edits in the order they were made.
    item_edits: Vec<(usize, &'a Edit)>,
    reorders: BTreeMap<u32, &'a [usize]>,
}

impl Applier<'_> {
    fn frame(&self, frame: &mut Frame, id: u32) -> Result<(), String> {
        let info = self.snapshot.frames[id as usize];
        let mut items: Vec<(Point, FrameItem)> = frame.items().cloned().collect();
        if items.len() != info.item_count {
            return Err("the document does not match the snapshot".to_string());
        }
        for (k, (pos, item)) in items.iter_mut().enumerate() {
            let item_id = info.first_item + k;
            let first = self.item_edits.partition_point(|(id, _)| *id < item_id);
            for (_, edit) in self.item_edits[first..].iter().take_while(|(id, _)| *id == item_id) {
                apply_edit(pos, item, edit);
            }
            if let FrameItem::Group(group) = item {
                let child = self.snapshot.items[item_id].child_frame;
                if self.touched[child as usize] {
                    self.frame(&mut group.frame, child)?;
                }
            }
        }
        if let Some(order) = self.reorders.get(&id) {
            let mut slots: Vec<Option<(Point, FrameItem)>> = items.into_iter().map(Some).collect();
            items = order.iter().filter_map(|item_id| slots[item_id - info.first_item].take()).collect();
        }
        frame.clear();
        frame.push_multiple(items);
        Ok(())
    }
}

fn apply_edit(pos: &mut Point, item: &mut FrameItem, edit: &Edit) {
    match (edit, item) {
        (Edit::Move { x, y }, _) => *pos = Point::new(Abs::raw(*x), Abs::raw(*y)),
        (Edit::Resize { width, height }, FrameItem::Shape(shape, _)) => {
            let (w, h) = (Abs::raw(*width), Abs::raw(*height));
            match &mut shape.geometry {
                Geometry::Line(end) => *end = Point::new(w, h),
                Geometry::Rect(size) => *size = Size::new(w, h),
                Geometry::Curve(_) => {}
            }
        }
        (Edit::Resize { width, height }, FrameItem::Link(_, size)) => {
            *size = Size::new(Abs::raw(*width), Abs::raw(*height));
        }
        (Edit::GlyphAdvance { glyph, advance }, FrameItem::Text(text)) => {
            if let Some(g) = text.glyphs.get_mut(*glyph) {
                g.x_advance = Em::new(*advance);
            }
        }
        _ => {}
    }
}

fn apply(document: &TbDocument, snapshot: &TbSnapshot, edits: &TbEdits) -> Result<TbDocument, String> {
    if !Arc::ptr_eq(&document.0, &snapshot.document) {
        return Err("the snapshot was not taken of this document".to_string());
    }
    for (id, edit) in &edits.items {
        snapshot.check_item_edit(*id, edit)?;
    }
    for (frame, order) in &edits.reorders {
        snapshot.check_reorder(*frame, order)?;
    }
    let mut item_edits: Vec<(usize, &Edit)> = edits.items.iter().map(|(id, edit)| (*id, edit)).collect();
    item_edits.sort_by_key(|(id, _)| *id);
    let reorders = edits.reorders.iter().map(|(f, order)| (*f, order.as_slice())).collect();
    let applier = Applier { snapshot, touched: snapshot.touched_frames(edits), item_edits, reorders };

    let source = &document.0;
    let mut pages = source.pages.clone();
    for (index, page) in pages.iter_mut().enumerate() {
        if applier.touched[index] {
            applier.frame(&mut page.frame, index as u32)?;
        }
    }
    Ok(TbDocument(Arc::new(PagedDocument {
        pages,
        info: source.info.clone(),
        introspector: source.introspector.clone(),
    })))
}

// ---- C ABI ------------------------------------------------------------------

#[no_mangle]
pub extern "C" fn tb_snapshot_new(
    document: *const TbDocument,
    parts: u32,
    error: *mut *mut c_char,
) -> *mut TbSnapshot {
    guarded(error, std::ptr::null_mut(), "snapshot panicked: ", || {
        // SAFETY: live handle or null.
        let document = unsafe { borrow(document, "document") }?;
        Ok(into_handle(build(Arc::clone(&document.0), parts)))
    })
}

/// Frees the glyph, string and value arrays once the caller has copied them; the frames and
/// items stay, as applying edits needs them.
#[no_mangle]
pub extern "C" fn tb_snapshot_release_text(snapshot: *mut TbSnapshot) {
    quiet((), || {
        // SAFETY: live handle or null.
        if let Some(s) = unsafe { snapshot.as_mut() } {
            s.glyphs = Vec::new();
            s.strings = Vec::new();
            s.values = Vec::new();
        }
    })
}

#[no_mangle]
pub extern "C" fn tb_snapshot_free(snapshot: *mut TbSnapshot) {
    // SAFETY: handle from `into_handle`.
    quiet((), || unsafe { free_handle(snapshot) })
}

fn with_snapshot<T>(snapshot: *const TbSnapshot, fallback: T, body: impl FnOnce(&TbSnapshot) -> T) -> T {
    quiet(fallback, || {
        // SAFETY: live handle or null.
        match unsafe { snapshot.as_ref() } {
            Some(s) => body(s),
            None => panic!("snapshot handle is null"),
        }
    })
}

fn expose<T>(slice: &[T], out: *mut *const T) -> usize {
    if !out.is_null() {
        // SAFETY: valid out-pointer.
        unsafe { *out = slice.as_ptr() };
    }
    slice.len()
}

#[no_mangle]
pub extern "C" fn tb_snapshot_frames(snapshot: *const TbSnapshot, out: *mut *const TbFrame) -> usize {
    with_snapshot(snapshot, 0, |s| expose(&s.frames, out))
}

#[no_mangle]
pub extern "C" fn tb_snapshot_items(snapshot: *const TbSnapshot, out: *mut *const TbItem) -> usize {
    with_snapshot(snapshot, 0, |s| expose(&s.items, out))
}

#[no_mangle]
pub extern "C" fn tb_snapshot_glyphs(snapshot: *const TbSnapshot, out: *mut *const TbGlyph) -> usize {
    with_snapshot(snapshot, 0, |s| expose(&s.glyphs, out))
}

#[no_mangle]
pub extern "C" fn tb_snapshot_values(snapshot: *const TbSnapshot, out: *mut *const TbValue) -> usize {
    with_snapshot(snapshot, 0, |s| expose(&s.values, out))
}

#[no_mangle]
pub extern "C" fn tb_snapshot_strings(snapshot: *const TbSnapshot, out: *mut *const c_char) -> usize {
    with_snapshot(snapshot, 0, |s| {
        if !out.is_null() {
            // SAFETY: valid out-pointer.
            unsafe { *out = s.strings.as_ptr() as *const c_char };
        }
        s.strings.len()
    })
}

#[no_mangle]
pub extern "C" fn tb_snapshot_font_count(snapshot: *const TbSnapshot) -> usize {
    with_snapshot(snapshot, 0, |s| s.fonts.len())
}

#[no_mangle]
pub extern "C" fn tb_snapshot_font(snapshot: *const TbSnapshot, index: usize) -> *mut TbFont {
    with_snapshot(snapshot, std::ptr::null_mut(), |s| match s.fonts.get(index) {
        Some(font) => into_handle(TbFont(font.clone())),
        None => std::ptr::null_mut(),
    })
}

#[no_mangle]
pub extern "C" fn tb_edits_new() -> *mut TbEdits {
    quiet(std::ptr::null_mut(), || into_handle(TbEdits::default()))
}

#[no_mangle]
pub extern "C" fn tb_edits_free(edits: *mut TbEdits) {
    // SAFETY: handle from `into_handle`.
    quiet((), || unsafe { free_handle(edits) })
}

fn push_edit(edits: *mut TbEdits, item: usize, edit: Edit) {
    quiet((), || {
        // SAFETY: live handle or null.
        if let Some(edits) = unsafe { edits.as_mut() } {
            edits.items.push((item, edit));
        }
    })
}

#[no_mangle]
pub extern "C" fn tb_edits_move(edits: *mut TbEdits, item: usize, x: f64, y: f64) {
    push_edit(edits, item, Edit::Move { x, y })
}

#[no_mangle]
pub extern "C" fn tb_edits_resize(edits: *mut TbEdits, item: usize, width: f64, height: f64) {
    push_edit(edits, item, Edit::Resize { width, height })
}

#[no_mangle]
pub extern "C" fn tb_edits_set_glyph_advance(edits: *mut TbEdits, item: usize, glyph: usize, x_advance: f64) {
    push_edit(edits, item, Edit::GlyphAdvance { glyph, advance: x_advance })
}

#[no_mangle]
pub extern "C" fn tb_edits_reorder(edits: *mut TbEdits, frame: u32, items: *const usize, count: usize) {
    quiet((), || {
        // SAFETY: live handle or null; `items` holds `count` ids.
        if let Some(edits) = unsafe { edits.as_mut() } {
            let order = if count == 0 || items.is_null() {
                Vec::new()
            } else {
                unsafe { std::slice::from_raw_parts(items, count) }.to_vec()
            };
            edits.reorders.retain(|(f, _)| *f != frame);
            edits.reorders.push((frame, order));
        }
    })
}

#[no_mangle]
pub extern "C" fn tb_document_apply(
    document: *const TbDocument,
    snapshot: *const TbSnapshot,
    edits: *const TbEdits,
    error: *mut *mut c_char,
) -> *mut TbDocument {
    guarded(error, std::ptr::null_mut(), "applying edits panicked: ", || {
        // SAFETY: live handles or null.
        let (document, snapshot, edits) = unsafe {
            (borrow(document, "document")?, borrow(snapshot, "snapshot")?, borrow(edits, "edits")?)
        };
        apply(document, snapshot, edits).map(into_handle)
    })
}
