//! Compilation, PDF export, cache eviction and the raster check.

use std::ffi::c_char;
use std::sync::Arc;

use typst::diag::SourceDiagnostic;
use typst::foundations::{Bytes, Datetime};
use typst::layout::PagedDocument;
use typst::visualize::{ExchangeFormat, RasterImage, SvgImage};
use typst_pdf::{PdfOptions, PdfStandard, PdfStandards, Timestamp};

use crate::ffi::{borrow, bytes, free_handle, guarded, into_handle, quiet, TbBytes};
use crate::world::{world_ref, BridgeWorld};

pub struct TbDocument(pub Arc<PagedDocument>);

#[repr(C)]
pub struct TbPdfOptions {
    pub pdf_a: bool,
    pub pdf_ua: bool,
    pub tagged: bool,
    pub has_timestamp: bool,
    /// Seconds since 1970-01-01 00:00:00 UTC; earlier times count as that instant.
    pub timestamp_unix: i64,
}

fn join_messages(diagnostics: &[SourceDiagnostic]) -> String {
    diagnostics.iter().map(|d| d.message.as_str()).collect::<Vec<_>>().join("; ")
}

fn compile(world: &BridgeWorld) -> Result<PagedDocument, String> {
    typst::compile::<PagedDocument>(world)
        .output
        .map_err(|errors| format!("Typst compilation failed: {}", join_messages(&errors)))
}

fn into_document(document: PagedDocument) -> *mut TbDocument {
    into_handle(TbDocument(Arc::new(document)))
}

#[no_mangle]
pub extern "C" fn tb_compile(world: *const crate::world::TbWorld, error: *mut *mut c_char) -> *mut TbDocument {
    guarded(error, std::ptr::null_mut(), "Typst compilation failed: engine panicked: ", || {
        crate::pool::ensure();
        compile(world_ref(world)?).map(into_document)
    })
}

#[no_mangle]
pub extern "C" fn tb_compile_alone(world: *const crate::world::TbWorld, error: *mut *mut c_char) -> *mut TbDocument {
    guarded(error, std::ptr::null_mut(), "Typst compilation failed: engine panicked: ", || {
        let world = world_ref(world)?;
        crate::pool::run_alone(|| compile(world))?.map(into_document)
    })
}

/// As `tb_compile`, but the world's main source is dropped once evaluated, so the world
/// compiles only once; a second compilation fails for want of its source.
#[no_mangle]
pub extern "C" fn tb_compile_once(world: *const crate::world::TbWorld, error: *mut *mut c_char) -> *mut TbDocument {
    guarded(error, std::ptr::null_mut(), "Typst compilation failed: engine panicked: ", || {
        crate::pool::ensure();
        let world = world_ref(world)?;
        match crate::compile_once::compile_releasing_main(world) {
            Ok(document) => Ok(into_handle(TbDocument(Arc::new(document)))),
            Err(errors) => Err(format!("Typst compilation failed: {}", join_messages(&errors))),
        }
    })
}

#[no_mangle]
pub extern "C" fn tb_document_free(document: *mut TbDocument) {
    // SAFETY: handle from `into_handle`.
    quiet((), || unsafe { free_handle(document) })
}

#[no_mangle]
pub extern "C" fn tb_document_page_count(document: *const TbDocument) -> usize {
    // SAFETY: live handle or null.
    quiet(0, || unsafe { borrow(document, "document") }.map(|d| d.0.pages.len()).unwrap_or(0))
}

/// Civil date of a day count since 1970-01-01 (proleptic Gregorian).
fn civil_from_days(days: i64) -> (i32, u8, u8) {
    let z = days + 719_468;
    let era = z.div_euclid(146_097);
    let doe = z.rem_euclid(146_097);
    let yoe = (doe - doe / 1460 + doe / 36_524 - doe / 146_096) / 365;
    let doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    let mp = (5 * doy + 2) / 153;
    let day = (doy - (153 * mp + 2) / 5 + 1) as u8;
    let month = if mp < 10 { mp + 3 } else { mp - 9 } as u8;
    let year = (yoe + era * 400 + i64::from(month <= 2)) as i32;
    (year, month, day)
}

fn timestamp_of(unix: i64) -> Option<Timestamp> {
    let unix = unix.max(0);
    let (year, month, day) = civil_from_days(unix / 86_400);
    let secs = unix % 86_400;
    let datetime = Datetime::from_ymd_hms(
        year,
        month,
        day,
        (secs / 3600) as u8,
        (secs / 60 % 60) as u8,
        (secs % 60) as u8,
    )?;
    Some(Timestamp::new_utc(datetime))
}

#[no_mangle]
pub extern "C" fn tb_export_pdf(
    document: *const TbDocument,
    options: *const TbPdfOptions,
    out: *mut TbBytes,
    error: *mut *mut c_char,
) -> bool {
    guarded(error, false, "PDF export failed: engine panicked: ", || {
        crate::pool::ensure();
        // SAFETY: live handles or null.
        let document = unsafe { borrow(document, "document") }?;
        let options = unsafe { borrow(options, "PDF options") }?;
        if out.is_null() {
            return Err("PDF output pointer is null".to_string());
        }
        let mut list = Vec::new();
        if options.pdf_a {
            list.push(PdfStandard::A_2b);
        }
        if options.pdf_ua {
            list.push(PdfStandard::Ua_1);
        }
        let standards = PdfStandards::new(&list)
            .map_err(|reason| format!("PDF standard configuration error: {reason}"))?;
        let timestamp = if options.has_timestamp { timestamp_of(options.timestamp_unix) } else { None };
        let settings = PdfOptions {
            timestamp,
            standards,
            tagged: options.tagged,
            ..PdfOptions::default()
        };
        let pdf = typst_pdf::pdf(&document.0, &settings)
            .map_err(|errors| format!("PDF export failed: {}", join_messages(&errors)))?;
        // SAFETY: checked non-null above.
        unsafe { *out = TbBytes::from_vec(pdf) };
        Ok(true)
    })
}

/// Empties every memoisation cache of the engine.
#[no_mangle]
pub extern "C" fn tb_evict_caches() {
    quiet((), || comemo::evict(0))
}

/// Asks the engine's memoised PNG loader whether it accepts `data`.
#[no_mangle]
pub extern "C" fn tb_check_png(data: *const u8, len: usize, error: *mut *mut c_char) -> bool {
    guarded(error, false, "PNG check panicked: ", || {
        // SAFETY: caller passes `len` readable bytes.
        let data = Bytes::new(unsafe { bytes(data, len) }.to_vec());
        RasterImage::plain(data, ExchangeFormat::Png).map(|_| true).map_err(|e| e.to_string())
    })
}

/// Asks the engine's own (memoised) loader whether it reads `data` as the picture kind
/// given: 0 PNG, 1 JPEG, 2 GIF, 5 SVG. The compilation later finds the decoded picture
/// in the same cache.
#[no_mangle]
pub extern "C" fn tb_check_image(data: *const u8, len: usize, kind: u8, error: *mut *mut c_char) -> bool {
    guarded(error, false, "picture check panicked: ", || {
        // SAFETY: caller passes `len` readable bytes.
        let data = Bytes::new(unsafe { bytes(data, len) }.to_vec());
        let format = match kind {
            0 => ExchangeFormat::Png,
            1 => ExchangeFormat::Jpg,
            2 => ExchangeFormat::Gif,
            5 => return SvgImage::new(data).map(|_| true).map_err(|_| "the SVG does not parse".to_string()),
            _ => return Err("not a picture kind the engine reads".to_string()),
        };
        RasterImage::plain(data, format).map(|_| true).map_err(|e| e.to_string())
    })
}
