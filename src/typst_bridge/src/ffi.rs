//! Shared helpers of the C ABI: panic guards, error strings, byte buffers.

use std::any::Any;
use std::ffi::{c_char, CString};
use std::panic::{catch_unwind, AssertUnwindSafe};

/// Bytes handed to the caller; freed with `tb_bytes_free`.
#[repr(C)]
pub struct TbBytes {
    pub data: *mut u8,
    pub len: usize,
}

impl TbBytes {
    pub fn from_vec(bytes: Vec<u8>) -> Self {
        let boxed = bytes.into_boxed_slice();
        let len = boxed.len();
        let data = Box::into_raw(boxed) as *mut u8;
        TbBytes { data, len }
    }
}

pub fn panic_text(payload: &(dyn Any + Send)) -> String {
    if let Some(text) = payload.downcast_ref::<&str>() {
        (*text).to_string()
    } else if let Some(text) = payload.downcast_ref::<String>() {
        text.clone()
    } else {
        "unknown panic".to_string()
    }
}

fn to_c_string(text: &str) -> *mut c_char {
    let cleaned: String = text.chars().filter(|&c| c != '\0').collect();
    CString::new(cleaned).map(CString::into_raw).unwrap_or(std::ptr::null_mut())
}

pub fn new_c_string(text: &str) -> *mut c_char {
    to_c_string(text)
}

/// Stores `text` in `*error` when the caller asked for errors.
pub fn set_error(error: *mut *mut c_char, text: &str) {
    if !error.is_null() {
        // SAFETY: the caller passes a valid out-pointer or null.
        unsafe { *error = to_c_string(text) };
    }
}

/// Runs `body`, turning an `Err` or a panic into an error string and `fallback`.
/// `panic_prefix` names the operation in the panic text.
pub fn guarded<T>(
    error: *mut *mut c_char,
    fallback: T,
    panic_prefix: &str,
    body: impl FnOnce() -> Result<T, String>,
) -> T {
    if !error.is_null() {
        // SAFETY: see `set_error`.
        unsafe { *error = std::ptr::null_mut() };
    }
    match catch_unwind(AssertUnwindSafe(body)) {
        Ok(Ok(value)) => value,
        Ok(Err(text)) => {
            set_error(error, &text);
            fallback
        }
        Err(payload) => {
            set_error(error, &format!("{panic_prefix}{}", panic_text(payload.as_ref())));
            fallback
        }
    }
}

/// Runs a body that cannot report errors; a panic yields `fallback`.
pub fn quiet<T>(fallback: T, body: impl FnOnce() -> T) -> T {
    catch_unwind(AssertUnwindSafe(body)).unwrap_or(fallback)
}

/// A byte slice from a pointer and a length; null with length 0 is empty.
///
/// # Safety
/// `data` must point to `len` readable bytes unless `len` is 0.
pub unsafe fn bytes<'a>(data: *const u8, len: usize) -> &'a [u8] {
    if len == 0 || data.is_null() {
        &[]
    } else {
        std::slice::from_raw_parts(data, len)
    }
}

/// UTF-8 text from a pointer and a length.
///
/// # Safety
/// As for `bytes`.
pub unsafe fn text<'a>(data: *const c_char, len: usize) -> Result<&'a str, String> {
    std::str::from_utf8(bytes(data as *const u8, len))
        .map_err(|_| "text is not valid UTF-8".to_string())
}

/// Moves a value into an opaque handle.
pub fn into_handle<T>(value: T) -> *mut T {
    Box::into_raw(Box::new(value))
}

/// Drops a handle made by `into_handle`; null is ignored.
///
/// # Safety
/// `handle` must come from `into_handle` of the same type and not be used again.
pub unsafe fn free_handle<T>(handle: *mut T) {
    if !handle.is_null() {
        drop(Box::from_raw(handle));
    }
}

/// Borrows a handle; null gives an error.
///
/// # Safety
/// `handle` must be null or a live handle of this type.
pub unsafe fn borrow<'a, T>(handle: *const T, what: &str) -> Result<&'a T, String> {
    handle.as_ref().ok_or_else(|| format!("{what} handle is null"))
}

#[no_mangle]
pub extern "C" fn tb_string_free(text: *mut c_char) {
    quiet((), || {
        if !text.is_null() {
            // SAFETY: every string handed out comes from `CString::into_raw`.
            drop(unsafe { CString::from_raw(text) });
        }
    })
}

#[no_mangle]
pub extern "C" fn tb_bytes_free(bytes: TbBytes) {
    quiet((), || {
        if !bytes.data.is_null() {
            // SAFETY: built by `TbBytes::from_vec` from a boxed slice of `len` bytes.
            let slice = std::ptr::slice_from_raw_parts_mut(bytes.data, bytes.len);
            drop(unsafe { Box::from_raw(slice) });
        }
    })
}
