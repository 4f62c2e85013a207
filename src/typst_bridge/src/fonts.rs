//! Font faces, their engine information and the engine's font book.

use std::ffi::{c_char, c_void};
use std::sync::Arc;

use typst::foundations::Bytes;
use typst::layout::Ratio;
use typst::text::{
    Font, FontBook, FontInfo, FontStretch, FontStyle, FontVariant, FontWeight,
};

use crate::ffi::{borrow, bytes, free_handle, into_handle, new_c_string, quiet, text};

pub struct TbFont(pub Font);
pub struct TbFontList(Vec<Font>);
// Shared: discovery, its cache and the collections hand the same description around,
// and a description's coverage is kilobytes.
pub struct TbFontInfo(pub Arc<FontInfo>);
pub struct TbFontBook(pub FontBook);

#[repr(C)]
#[derive(Clone, Copy)]
pub struct TbFontVariant {
    pub weight: u16,
    /// Per mille of the normal width.
    pub stretch: u16,
    /// 0 normal, 1 italic, 2 oblique.
    pub style: u8,
}

fn variant_to_c(variant: FontVariant) -> TbFontVariant {
    TbFontVariant {
        weight: variant.weight.to_number(),
        stretch: (variant.stretch.to_ratio().get() * 1000.0).round() as u16,
        style: match variant.style {
            FontStyle::Normal => 0,
            FontStyle::Italic => 1,
            FontStyle::Oblique => 2,
        },
    }
}

fn variant_from_c(variant: TbFontVariant) -> FontVariant {
    let style = match variant.style {
        1 => FontStyle::Italic,
        2 => FontStyle::Oblique,
        _ => FontStyle::Normal,
    };
    FontVariant::new(
        style,
        FontWeight::from_number(variant.weight),
        FontStretch::from_ratio(Ratio::new(f64::from(variant.stretch) / 1000.0)),
    )
}

fn faces_of(data: Bytes) -> Vec<Font> {
    Font::iter(data).collect()
}

// ---- font lists -------------------------------------------------------------

#[no_mangle]
pub extern "C" fn tb_font_list_parse(data: *const u8, len: usize) -> *mut TbFontList {
    quiet(std::ptr::null_mut(), || {
        // SAFETY: caller passes `len` readable bytes.
        let owned = unsafe { bytes(data, len) }.to_vec();
        into_handle(TbFontList(faces_of(Bytes::new(owned))))
    })
}

/// Bytes the caller lends the engine: readable and unchanged until `release(context)`,
/// which runs once, on whichever thread drops the last face made from them.
struct Lent {
    data: *const u8,
    len: usize,
    release: extern "C" fn(*mut c_void),
    context: *mut c_void,
}

// SAFETY: the bytes are immutable while lent, and the caller's release may run on any thread.
unsafe impl Send for Lent {}
unsafe impl Sync for Lent {}

impl AsRef<[u8]> for Lent {
    fn as_ref(&self) -> &[u8] {
        // SAFETY: readable until release, which runs only after the last borrow.
        unsafe { bytes(self.data, self.len) }
    }
}

impl Drop for Lent {
    fn drop(&mut self) {
        (self.release)(self.context);
    }
}

/// Every face of lent font bytes, in file order, without a copy of them.
#[no_mangle]
pub extern "C" fn tb_font_list_lend(
    data: *const u8,
    len: usize,
    release: extern "C" fn(*mut c_void),
    context: *mut c_void,
) -> *mut TbFontList {
    // Made first, so that every way out, a panic's too, releases the bytes once.
    let lent = Lent { data, len, release, context };
    quiet(std::ptr::null_mut(), move || into_handle(TbFontList(faces_of(Bytes::new(lent)))))
}

/// Face `index` of lent font bytes; the file's other faces are not parsed.
#[no_mangle]
pub extern "C" fn tb_font_lend(
    data: *const u8,
    len: usize,
    index: u32,
    release: extern "C" fn(*mut c_void),
    context: *mut c_void,
) -> *mut TbFont {
    let lent = Lent { data, len, release, context };
    quiet(std::ptr::null_mut(), move || match Font::new(Bytes::new(lent), index) {
        Some(font) => into_handle(TbFont(font)),
        None => std::ptr::null_mut(),
    })
}

#[no_mangle]
pub extern "C" fn tb_font_list_bundled() -> *mut TbFontList {
    quiet(std::ptr::null_mut(), || {
        let faces = typst_assets::fonts().flat_map(|data| faces_of(Bytes::new(data))).collect();
        into_handle(TbFontList(faces))
    })
}

#[no_mangle]
pub extern "C" fn tb_font_list_len(list: *const TbFontList) -> usize {
    // SAFETY: live handle or null.
    quiet(0, || unsafe { borrow(list, "font list") }.map(|l| l.0.len()).unwrap_or(0))
}

#[no_mangle]
pub extern "C" fn tb_font_list_get(list: *const TbFontList, index: usize) -> *mut TbFont {
    quiet(std::ptr::null_mut(), || {
        // SAFETY: live handle or null.
        match unsafe { borrow(list, "font list") }.ok().and_then(|l| l.0.get(index)) {
            Some(font) => into_handle(TbFont(font.clone())),
            None => std::ptr::null_mut(),
        }
    })
}

#[no_mangle]
pub extern "C" fn tb_font_list_free(list: *mut TbFontList) {
    // SAFETY: handle from `into_handle`.
    quiet((), || unsafe { free_handle(list) })
}

// ---- faces ------------------------------------------------------------------

fn with_font<T>(font: *const TbFont, fallback: T, body: impl FnOnce(&Font) -> T) -> T {
    quiet(fallback, || {
        // SAFETY: live handle or null.
        match unsafe { font.as_ref() } {
            Some(font) => body(&font.0),
            None => panic!("font handle is null"),
        }
    })
}

#[no_mangle]
pub extern "C" fn tb_font_clone(font: *const TbFont) -> *mut TbFont {
    with_font(font, std::ptr::null_mut(), |f| into_handle(TbFont(f.clone())))
}

#[no_mangle]
pub extern "C" fn tb_font_free(font: *mut TbFont) {
    // SAFETY: handle from `into_handle`.
    quiet((), || unsafe { free_handle(font) })
}

#[no_mangle]
pub extern "C" fn tb_font_info(font: *const TbFont) -> *mut TbFontInfo {
    with_font(font, std::ptr::null_mut(), |f| into_handle(TbFontInfo(Arc::new(f.info().clone()))))
}

#[no_mangle]
pub extern "C" fn tb_font_face_index(font: *const TbFont) -> u32 {
    with_font(font, 0, |f| f.index())
}

#[no_mangle]
pub extern "C" fn tb_font_data(font: *const TbFont, len: *mut usize) -> *const u8 {
    with_font(font, std::ptr::null(), |f| {
        let data = f.data().as_slice();
        if !len.is_null() {
            // SAFETY: valid out-pointer.
            unsafe { *len = data.len() };
        }
        data.as_ptr()
    })
}

#[no_mangle]
pub extern "C" fn tb_font_units_per_em(font: *const TbFont) -> f64 {
    with_font(font, 0.0, |f| f.units_per_em())
}

#[no_mangle]
pub extern "C" fn tb_font_glyph_advance(font: *const TbFont, glyph: u16, em: *mut f64) -> bool {
    with_font(font, false, |f| match f.x_advance(glyph) {
        Some(advance) if !em.is_null() => {
            // SAFETY: valid out-pointer.
            unsafe { *em = advance.get() };
            true
        }
        Some(_) => true,
        None => false,
    })
}

#[no_mangle]
pub extern "C" fn tb_font_glyph_index(font: *const TbFont, codepoint: u32, glyph: *mut u16) -> bool {
    with_font(font, false, |f| {
        let found = char::from_u32(codepoint).and_then(|c| f.ttf().glyph_index(c));
        match found {
            Some(id) => {
                if !glyph.is_null() {
                    // SAFETY: valid out-pointer.
                    unsafe { *glyph = id.0 };
                }
                true
            }
            None => false,
        }
    })
}

#[no_mangle]
pub extern "C" fn tb_font_has_horizontal_kern(font: *const TbFont) -> bool {
    with_font(font, false, |f| {
        f.ttf()
            .tables()
            .kern
            .is_some_and(|kern| kern.subtables.into_iter().any(|s| s.horizontal && !s.variable))
    })
}

#[no_mangle]
pub extern "C" fn tb_font_family_name(font: *const TbFont) -> *mut c_char {
    with_font(font, std::ptr::null_mut(), |f| {
        match f.find_name(ttf_parser::name_id::FAMILY) {
            Some(name) => new_c_string(&name),
            None => std::ptr::null_mut(),
        }
    })
}

// ---- face information -------------------------------------------------------

#[no_mangle]
pub extern "C" fn tb_font_face_count(data: *const u8, len: usize) -> u32 {
    quiet(0, || {
        // SAFETY: caller passes `len` readable bytes.
        let data = unsafe { bytes(data, len) };
        ttf_parser::fonts_in_collection(data).unwrap_or(1)
    })
}

#[no_mangle]
pub extern "C" fn tb_font_info_parse(data: *const u8, len: usize, index: u32) -> *mut TbFontInfo {
    quiet(std::ptr::null_mut(), || {
        // SAFETY: caller passes `len` readable bytes.
        let data = unsafe { bytes(data, len) };
        match FontInfo::new(data, index) {
            Some(info) => into_handle(TbFontInfo(Arc::new(info))),
            None => std::ptr::null_mut(),
        }
    })
}

/// Names the stored form of a face description; a change of the engine's font
/// description or of its encoding must change it, so older stored forms are refused.
const INFO_FORMAT: &str = "typst-0.14 FontInfo bincode-1";

/// Stored descriptions are read back with at most this many bytes each.
const MAX_ENCODED_INFO: u64 = 16 << 20;

fn info_codec() -> impl bincode::Options {
    use bincode::Options;
    bincode::DefaultOptions::new().with_limit(MAX_ENCODED_INFO).with_fixint_encoding()
}

#[no_mangle]
pub extern "C" fn tb_font_info_format(len: *mut usize) -> *const c_char {
    if !len.is_null() {
        // SAFETY: valid out-pointer.
        unsafe { *len = INFO_FORMAT.len() };
    }
    INFO_FORMAT.as_ptr() as *const c_char
}

/// Writes the stored form into `out` when it fits in `capacity`; returns its length
/// (0 when it cannot be encoded).
#[no_mangle]
pub extern "C" fn tb_font_info_encode(info: *const TbFontInfo, out: *mut u8, capacity: usize) -> usize {
    with_info(info, 0, |i| {
        use bincode::Options;
        let Ok(encoded) = info_codec().serialize(i) else { return 0 };
        if !out.is_null() && encoded.len() <= capacity {
            // SAFETY: caller gives room for `capacity` bytes.
            unsafe { std::ptr::copy_nonoverlapping(encoded.as_ptr(), out, encoded.len()) };
        }
        encoded.len()
    })
}

/// NULL unless the bytes are exactly one stored description.
#[no_mangle]
pub extern "C" fn tb_font_info_decode(data: *const u8, len: usize) -> *mut TbFontInfo {
    quiet(std::ptr::null_mut(), || {
        use bincode::Options;
        // SAFETY: caller passes `len` readable bytes.
        let data = unsafe { bytes(data, len) };
        match info_codec().deserialize::<FontInfo>(data) {
            Ok(mut info) => {
                // Back through the checked constructors: a stored file is outside input.
                info.variant = variant_from_c(variant_to_c(info.variant));
                into_handle(TbFontInfo(Arc::new(info)))
            }
            Err(_) => std::ptr::null_mut(),
        }
    })
}

fn with_info<T>(info: *const TbFontInfo, fallback: T, body: impl FnOnce(&FontInfo) -> T) -> T {
    quiet(fallback, || {
        // SAFETY: live handle or null.
        match unsafe { info.as_ref() } {
            Some(info) => body(&info.0),
            None => panic!("font info handle is null"),
        }
    })
}

#[no_mangle]
pub extern "C" fn tb_font_info_clone(info: *const TbFontInfo) -> *mut TbFontInfo {
    quiet(std::ptr::null_mut(), || {
        // SAFETY: live handle or null.
        match unsafe { info.as_ref() } {
            Some(info) => into_handle(TbFontInfo(Arc::clone(&info.0))),
            None => panic!("font info handle is null"),
        }
    })
}

#[no_mangle]
pub extern "C" fn tb_font_info_with_family(
    info: *const TbFontInfo,
    family: *const c_char,
    len: usize,
) -> *mut TbFontInfo {
    with_info(info, std::ptr::null_mut(), |i| {
        // SAFETY: the caller passes `len` readable bytes.
        match unsafe { text(family, len) } {
            Ok(name) => {
                let mut renamed = i.clone();
                renamed.family = name.to_string();
                into_handle(TbFontInfo(Arc::new(renamed)))
            }
            Err(_) => std::ptr::null_mut(),
        }
    })
}

#[no_mangle]
pub extern "C" fn tb_font_info_free(info: *mut TbFontInfo) {
    // SAFETY: handle from `into_handle`.
    quiet((), || unsafe { free_handle(info) })
}

#[no_mangle]
pub extern "C" fn tb_font_info_family(info: *const TbFontInfo, len: *mut usize) -> *const c_char {
    with_info(info, std::ptr::null(), |i| {
        if !len.is_null() {
            // SAFETY: valid out-pointer.
            unsafe { *len = i.family.len() };
        }
        i.family.as_ptr() as *const c_char
    })
}

#[no_mangle]
pub extern "C" fn tb_font_info_variant(info: *const TbFontInfo) -> TbFontVariant {
    let normal = TbFontVariant { weight: 400, stretch: 1000, style: 0 };
    with_info(info, normal, |i| variant_to_c(i.variant))
}

#[no_mangle]
pub extern "C" fn tb_font_info_flags(info: *const TbFontInfo) -> u32 {
    with_info(info, 0, |i| i.flags.bits())
}

#[no_mangle]
pub extern "C" fn tb_font_info_covers(info: *const TbFontInfo, codepoint: u32) -> bool {
    with_info(info, false, |i| i.coverage.contains(codepoint))
}

/// Writes up to `capacity` half-open ranges (start, end) as pairs into `out`;
/// returns the number of ranges there are.
#[no_mangle]
pub extern "C" fn tb_font_info_coverage_ranges(
    info: *const TbFontInfo,
    out: *mut u32,
    capacity: usize,
) -> usize {
    with_info(info, 0, |i| {
        let mut ranges: Vec<(u32, u32)> = Vec::new();
        for c in i.coverage.iter() {
            match ranges.last_mut() {
                Some(last) if last.1 == c => last.1 = c + 1,
                _ => ranges.push((c, c + 1)),
            }
        }
        if !out.is_null() {
            for (k, (start, end)) in ranges.iter().take(capacity).enumerate() {
                // SAFETY: caller gives room for `capacity` pairs.
                unsafe {
                    *out.add(2 * k) = *start;
                    *out.add(2 * k + 1) = *end;
                }
            }
        }
        ranges.len()
    })
}

// ---- font book --------------------------------------------------------------

fn with_book<T>(book: *const TbFontBook, fallback: T, body: impl FnOnce(&FontBook) -> T) -> T {
    quiet(fallback, || {
        // SAFETY: live handle or null.
        match unsafe { book.as_ref() } {
            Some(book) => body(&book.0),
            None => panic!("font book handle is null"),
        }
    })
}

fn lower_family(family: *const c_char, len: usize) -> Option<String> {
    // SAFETY: caller passes `len` readable bytes.
    unsafe { text(family, len) }.ok().map(str::to_lowercase)
}

#[no_mangle]
pub extern "C" fn tb_font_book_new() -> *mut TbFontBook {
    quiet(std::ptr::null_mut(), || into_handle(TbFontBook(FontBook::new())))
}

#[no_mangle]
pub extern "C" fn tb_font_book_clone(book: *const TbFontBook) -> *mut TbFontBook {
    with_book(book, std::ptr::null_mut(), |b| into_handle(TbFontBook(b.clone())))
}

#[no_mangle]
pub extern "C" fn tb_font_book_free(book: *mut TbFontBook) {
    // SAFETY: handle from `into_handle`.
    quiet((), || unsafe { free_handle(book) })
}

#[no_mangle]
pub extern "C" fn tb_font_book_push(book: *mut TbFontBook, info: *const TbFontInfo) {
    quiet((), || {
        // SAFETY: live handles.
        let (book, info) = unsafe { (book.as_mut(), info.as_ref()) };
        if let (Some(book), Some(info)) = (book, info) {
            book.0.push(FontInfo::clone(&info.0));
        }
    })
}

#[no_mangle]
pub extern "C" fn tb_font_info_same(a: *const TbFontInfo, b: *const TbFontInfo) -> bool {
    quiet(false, || {
        // SAFETY: live handles or null.
        match unsafe { (a.as_ref(), b.as_ref()) } {
            (Some(a), Some(b)) => a.0 == b.0,
            _ => false,
        }
    })
}

#[no_mangle]
pub extern "C" fn tb_font_book_len(book: *const TbFontBook) -> usize {
    with_book(book, 0, |b| {
        let mut count = 0;
        while b.info(count).is_some() {
            count += 1;
        }
        count
    })
}

#[no_mangle]
pub extern "C" fn tb_font_book_info(book: *const TbFontBook, index: usize) -> *mut TbFontInfo {
    with_book(book, std::ptr::null_mut(), |b| match b.info(index) {
        Some(info) => into_handle(TbFontInfo(Arc::new(info.clone()))),
        None => std::ptr::null_mut(),
    })
}

#[no_mangle]
pub extern "C" fn tb_font_book_contains_family(
    book: *const TbFontBook,
    family: *const c_char,
    len: usize,
) -> bool {
    with_book(book, false, |b| lower_family(family, len).is_some_and(|f| b.contains_family(&f)))
}

#[no_mangle]
pub extern "C" fn tb_font_book_select(
    book: *const TbFontBook,
    family: *const c_char,
    len: usize,
    variant: TbFontVariant,
    index: *mut usize,
) -> bool {
    with_book(book, false, |b| {
        let found = lower_family(family, len).and_then(|f| b.select(&f, variant_from_c(variant)));
        write_index(found, index)
    })
}

#[no_mangle]
pub extern "C" fn tb_font_book_select_family(
    book: *const TbFontBook,
    family: *const c_char,
    len: usize,
    out: *mut usize,
    capacity: usize,
) -> usize {
    with_book(book, 0, |b| {
        let Some(family) = lower_family(family, len) else { return 0 };
        let indices: Vec<usize> = b.select_family(&family).collect();
        if !out.is_null() {
            for (k, index) in indices.iter().take(capacity).enumerate() {
                // SAFETY: caller gives room for `capacity` indices.
                unsafe { *out.add(k) = *index };
            }
        }
        indices.len()
    })
}

#[no_mangle]
pub extern "C" fn tb_font_book_select_fallback(
    book: *const TbFontBook,
    like: *const TbFontInfo,
    variant: TbFontVariant,
    text_data: *const c_char,
    text_len: usize,
    index: *mut usize,
) -> bool {
    with_book(book, false, |b| {
        // SAFETY: caller passes `text_len` readable bytes; `like` is null or live.
        let (sample, like) = unsafe { (text(text_data, text_len), like.as_ref()) };
        let Ok(sample) = sample else { return false };
        let found = b.select_fallback(like.map(|l| &*l.0), variant_from_c(variant), sample);
        write_index(found, index)
    })
}

fn write_index(found: Option<usize>, index: *mut usize) -> bool {
    match found {
        Some(found) => {
            if !index.is_null() {
                // SAFETY: valid out-pointer.
                unsafe { *index = found };
            }
            true
        }
        None => false,
    }
}
