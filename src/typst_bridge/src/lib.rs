//! The Typst engine behind a C ABI (see `typst_bridge.h`).
//!
//! Every exported function catches panics: an unwinding panic must never
//! cross into C++. Memory crosses the boundary only through the matching
//! `tb_*_free` functions.

mod compile_once;
mod document;
mod ffi;
mod fonts;
mod marks;
mod numbering;
mod page_join;
mod parts;
mod pool;
mod snapshot;
mod world;
