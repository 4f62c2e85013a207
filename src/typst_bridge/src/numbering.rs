//! The engine's reading of numbering patterns such as "1.a)".

use std::ffi::c_char;
use std::str::FromStr;

use typst::model::NumberingPattern;

use crate::ffi::{quiet, text};

#[no_mangle]
pub extern "C" fn tb_numbering_pattern_pieces(pattern: *const c_char, len: usize, pieces: *mut usize) -> bool {
    quiet(false, || {
        // SAFETY: the caller passes `len` readable bytes.
        let Ok(pattern) = (unsafe { text(pattern, len) }) else { return false };
        match NumberingPattern::from_str(pattern) {
            Ok(parsed) => {
                if !pieces.is_null() {
                    // SAFETY: valid out-pointer.
                    unsafe { *pieces = parsed.pieces.len() };
                }
                true
            }
            Err(_) => false,
        }
    })
}
