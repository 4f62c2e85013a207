//! The compilation environment: one main source (or a long one split into parts it
//! includes), pictures from memory, fonts from the caller. Nothing is read from disk, no
//! package, no network, no date.

use std::collections::BTreeMap;
use std::ffi::{c_char, c_void};
use std::path::PathBuf;
use std::sync::{Arc, LazyLock, OnceLock, RwLock};
use std::thread::JoinHandle;

use typst::diag::{FileError, FileResult};
use typst::foundations::{Bytes, Datetime};
use typst::syntax::{FileId, Source, VirtualPath};
use typst::text::{Font, FontBook, FontInfo};
use typst::utils::{hash128, LazyHash};
use typst::{Library, LibraryExt, World};

use crate::ffi::{borrow, bytes, free_handle, guarded, into_handle, quiet, text};
use crate::fonts::{TbFont, TbFontBook, TbFontInfo};
use crate::parts::{self, EarlyParts, SplitRequest, SplitSources};

/// Receives the bytes of a lazily loaded face inside a loader call.
pub struct TbFontSink {
    face: Option<SinkFace>,
}

enum SinkFace {
    Bytes(Vec<u8>, u32),
    Font(Font),
}

/// Called from any thread; must not unwind.
pub type TbFontLoader = Option<unsafe extern "C" fn(user: *mut c_void, key: u64, sink: *mut TbFontSink)>;

#[derive(Clone, Copy)]
struct Loader {
    func: unsafe extern "C" fn(*mut c_void, u64, *mut TbFontSink),
    user: *mut c_void,
}

// SAFETY: the header requires the loader and its user data to be usable from any thread.
unsafe impl Send for Loader {}
unsafe impl Sync for Loader {}

impl Loader {
    fn load(&self, key: u64) -> Option<Font> {
        let mut sink = TbFontSink { face: None };
        // SAFETY: the caller registered a callback with this contract.
        unsafe { (self.func)(self.user, key, &mut sink) };
        match sink.face? {
            SinkFace::Bytes(data, index) => Font::new(Bytes::new(data), index),
            SinkFace::Font(font) => Some(font),
        }
    }
}

enum FontSlot {
    Loaded(Font),
    Lazy(u64),
}

pub struct TbWorldBuilder {
    main: Vec<u8>,
    definitions_end: usize,
    part_ranges: Vec<(usize, usize)>,
    early_parts: EarlyParts,
    files: BTreeMap<String, Bytes>,
    infos: Vec<FontInfo>,
    // The book of every face added, in their order, when the caller has it already: the
    // infos above are then not made into another.
    book: Option<FontBook>,
    slots: Vec<FontSlot>,
    ahead: Vec<usize>,
    loader: Option<Loader>,
}

pub struct TbWorld(pub BridgeWorld);

/// The world's faces, each loaded once, whichever thread asks first.
struct Faces {
    slots: Vec<FontSlot>,
    loader: Option<Loader>,
    loaded: Vec<OnceLock<Option<Font>>>,
}

impl Faces {
    fn get(&self, index: usize) -> Option<Font> {
        self.loaded.get(index)?.get_or_init(|| self.load(index)).clone()
    }

    fn load(&self, index: usize) -> Option<Font> {
        let font = match self.slots.get(index)? {
            FontSlot::Loaded(font) => font.clone(),
            FontSlot::Lazy(key) => self.loader?.load(*key)?,
        };
        // The engine's memo hashes every face it is given, which reads the whole file: done
        // as the face loads, that is ahead of the layout for a face loaded ahead.
        hash128(&font);
        Some(font)
    }
}

pub struct BridgeWorld {
    book: Arc<LazyHash<FontBook>>,
    main_id: FileId,
    // Emptied by `take_main` once evaluated: a long document's syntax tree is tens of
    // megabytes that layout never reads.
    main: RwLock<Option<Source>>,
    // The sources a split main source includes, and the markup whole, which the world
    // gives instead when the split one fails to evaluate.
    included: RwLock<Vec<Source>>,
    whole: RwLock<Option<String>>,
    files: BTreeMap<String, Bytes>,
    faces: Arc<Faces>,
    // Loads the faces the document is expected to need while its markup is parsed and
    // evaluated.
    _loading_ahead: LoadingAhead,
}

/// The thread loading faces ahead, joined when dropped: the loader it calls must not be
/// used once the world is gone, nor on a build that unwinds.
struct LoadingAhead(Option<JoinHandle<()>>);

impl LoadingAhead {
    /// Also hashes the library and the book first: the engine's memo hashes both on its
    /// first look at them (the standard library's scopes, every face's coverage), about a
    /// millisecond at the start of the evaluation otherwise.
    fn start(faces: &Arc<Faces>, ahead: Vec<usize>, book: &Arc<LazyHash<FontBook>>) -> Self {
        let faces = Arc::clone(faces);
        let book = Arc::clone(book);
        let load = move || {
            hash128(&*LIBRARY);
            hash128(&*book);
            for index in ahead {
                faces.get(index);
            }
        };
        Self(std::thread::Builder::new().spawn(load).ok())
    }
}

impl Drop for LoadingAhead {
    fn drop(&mut self) {
        if let Some(handle) = self.0.take() {
            let _ = handle.join();
        }
    }
}

/// The standard library never changes, so all worlds share one; this also keeps
/// its hash stable for the engine's memoisation.
static LIBRARY: LazyLock<LazyHash<Library>> = LazyLock::new(|| LazyHash::new(Library::default()));

fn main_file_id() -> FileId {
    FileId::new(None, VirtualPath::new("main.typ"))
}

/// Picture names are virtual paths inside the project, kept without the leading slash.
fn file_key(name: &str) -> String {
    VirtualPath::new(name).as_rootless_path().to_string_lossy().into_owned()
}

impl BridgeWorld {
    fn not_found(id: FileId) -> FileError {
        FileError::NotFound(PathBuf::from(id.vpath().as_rootless_path()))
    }

    /// The main source and those it includes, which the world gives out no more from now on.
    pub fn take_main(&self) -> (Option<Source>, Vec<Source>) {
        let main = self.main.write().map(|mut main| main.take()).unwrap_or(None);
        let included = self.included.write().map(|mut included| std::mem::take(&mut *included)).unwrap_or_default();
        if let Ok(mut whole) = self.whole.write() {
            *whole = None;
        }
        (main, included)
    }

    /// The parts of a split main source, to evaluate ahead of it; none when it is whole.
    pub fn parts(&self) -> Vec<Source> {
        self.included.read().map(|included| included.get(1..).unwrap_or(&[]).to_vec()).unwrap_or_default()
    }

    /// Gives the markup whole as the main source from now on, parsed here; a world never
    /// split stays as it is.
    pub fn join_parts(&self) {
        let Some(text) = self.whole.write().ok().and_then(|mut whole| whole.take()) else {
            return;
        };
        if let Ok(mut included) = self.included.write() {
            included.clear();
        }
        if let Ok(mut main) = self.main.write() {
            *main = Some(Source::new(self.main_id, text));
        }
    }

    fn main_source(&self) -> Option<Source> {
        self.main.read().ok()?.clone()
    }
}

impl World for BridgeWorld {
    fn library(&self) -> &LazyHash<Library> {
        &LIBRARY
    }

    fn book(&self) -> &LazyHash<FontBook> {
        &self.book
    }

    fn main(&self) -> FileId {
        self.main_id
    }

    fn source(&self, id: FileId) -> FileResult<Source> {
        if id == self.main_id {
            self.main_source().ok_or_else(|| Self::not_found(id))
        } else if id.package().is_some() {
            Err(FileError::AccessDenied)
        } else {
            let included = self.included.read().map_err(|_| Self::not_found(id))?;
            included.iter().find(|source| source.id() == id).cloned().ok_or_else(|| Self::not_found(id))
        }
    }

    fn file(&self, id: FileId) -> FileResult<Bytes> {
        if id == self.main_id {
            let main = self.main_source().ok_or_else(|| Self::not_found(id))?;
            return Ok(Bytes::from_string(main.text().to_string()));
        }
        if id.package().is_some() {
            return Err(FileError::AccessDenied);
        }
        let key = id.vpath().as_rootless_path().to_string_lossy();
        self.files.get(key.as_ref()).cloned().ok_or_else(|| Self::not_found(id))
    }

    fn font(&self, index: usize) -> Option<Font> {
        self.faces.get(index)
    }

    fn today(&self, _offset: Option<i64>) -> Option<Datetime> {
        None
    }
}

// ---- C ABI ------------------------------------------------------------------

#[no_mangle]
pub extern "C" fn tb_font_sink_put(sink: *mut TbFontSink, data: *const u8, len: usize, face_index: u32) {
    quiet((), || {
        // SAFETY: the sink is live for the duration of the loader call.
        if let Some(sink) = unsafe { sink.as_mut() } {
            // SAFETY: caller passes `len` readable bytes.
            sink.face = Some(SinkFace::Bytes(unsafe { bytes(data, len) }.to_vec(), face_index));
        }
    })
}

#[no_mangle]
pub extern "C" fn tb_font_sink_put_font(sink: *mut TbFontSink, font: *const TbFont) {
    quiet((), || {
        // SAFETY: the sink is live for the loader call; the font is live or null.
        if let (Some(sink), Some(font)) = unsafe { (sink.as_mut(), font.as_ref()) } {
            sink.face = Some(SinkFace::Font(font.0.clone()));
        }
    })
}

#[no_mangle]
pub extern "C" fn tb_world_builder_new(main: *const c_char, len: usize) -> *mut TbWorldBuilder {
    quiet(std::ptr::null_mut(), || {
        into_handle(TbWorldBuilder {
            // SAFETY: caller passes `len` readable bytes.
            main: unsafe { bytes(main as *const u8, len) }.to_vec(),
            definitions_end: 0,
            part_ranges: Vec::new(),
            early_parts: EarlyParts::default(),
            files: BTreeMap::new(),
            infos: Vec::new(),
            book: None,
            slots: Vec::new(),
            ahead: Vec::new(),
            loader: None,
        })
    })
}

#[no_mangle]
pub extern "C" fn tb_world_builder_free(builder: *mut TbWorldBuilder) {
    // SAFETY: handle from `into_handle`.
    quiet((), || unsafe { free_handle(builder) })
}

fn with_builder(builder: *mut TbWorldBuilder, body: impl FnOnce(&mut TbWorldBuilder)) {
    quiet((), || {
        // SAFETY: live handle or null.
        if let Some(builder) = unsafe { builder.as_mut() } {
            body(builder);
        }
    })
}

#[no_mangle]
pub extern "C" fn tb_world_builder_add_file(
    builder: *mut TbWorldBuilder,
    name: *const c_char,
    name_len: usize,
    data: *const u8,
    len: usize,
) -> bool {
    // SAFETY: caller passes readable name and data.
    let name = match unsafe { text(name, name_len) } {
        Ok(name) => file_key(name),
        Err(_) => return false,
    };
    let mut added = false;
    with_builder(builder, |b| {
        // SAFETY: as above.
        let data = Bytes::new(unsafe { bytes(data, len) }.to_vec());
        b.files.insert(name, data);
        added = true;
    });
    added
}

#[no_mangle]
pub extern "C" fn tb_world_builder_set_definitions_end(builder: *mut TbWorldBuilder, end: usize) {
    with_builder(builder, |b| b.definitions_end = end)
}

#[no_mangle]
pub extern "C" fn tb_world_builder_add_part(builder: *mut TbWorldBuilder, begin: usize, end: usize) {
    with_builder(builder, |b| b.part_ranges.push((begin, end)))
}

pub struct TbEarlyParts(EarlyParts);

#[no_mangle]
pub extern "C" fn tb_early_parts_new() -> *mut TbEarlyParts {
    quiet(std::ptr::null_mut(), || into_handle(TbEarlyParts(EarlyParts::default())))
}

#[no_mangle]
pub extern "C" fn tb_early_parts_add(parts: *mut TbEarlyParts, index: usize, run: *const c_char, len: usize) {
    quiet((), || {
        // SAFETY: live handle or null; `run` points to `len` bytes.
        let (Some(parts), Ok(run)) = (unsafe { parts.as_mut() }, std::str::from_utf8(unsafe { bytes(run.cast(), len) }))
        else {
            return;
        };
        parts.0.add(index, run);
    })
}

#[no_mangle]
pub extern "C" fn tb_early_parts_free(parts: *mut TbEarlyParts) {
    // SAFETY: handle from `into_handle`.
    quiet((), || unsafe { free_handle(parts) })
}

#[no_mangle]
pub extern "C" fn tb_world_builder_take_early_parts(builder: *mut TbWorldBuilder, parts: *mut TbEarlyParts) {
    quiet((), || {
        if parts.is_null() {
            return;
        }
        // SAFETY: handle from `into_handle`; consumed here.
        let parts = unsafe { Box::from_raw(parts) }.0;
        with_builder(builder, |b| b.early_parts = parts);
    })
}

#[no_mangle]
pub extern "C" fn tb_world_builder_add_font(builder: *mut TbWorldBuilder, font: *const TbFont) {
    with_builder(builder, |b| {
        // SAFETY: live handle or null.
        if let Some(font) = unsafe { font.as_ref() } {
            b.infos.push(font.0.info().clone());
            b.slots.push(FontSlot::Loaded(font.0.clone()));
        }
    })
}

#[no_mangle]
pub extern "C" fn tb_world_builder_add_lazy_font(
    builder: *mut TbWorldBuilder,
    info: *const TbFontInfo,
    key: u64,
) {
    with_builder(builder, |b| {
        // SAFETY: live handle or null.
        if let Some(info) = unsafe { info.as_ref() } {
            b.infos.push(FontInfo::clone(&info.0));
            b.slots.push(FontSlot::Lazy(key));
        }
    })
}

/// Faces the loader gives by the keys `first_key` to `first_key + count - 1`, whose infos
/// only the book taken by `tb_world_builder_take_book` holds.
#[no_mangle]
pub extern "C" fn tb_world_builder_add_lazy_slots(builder: *mut TbWorldBuilder, first_key: u64, count: usize) {
    with_builder(builder, |b| {
        b.slots.extend((0..count as u64).map(|k| FontSlot::Lazy(first_key + k)));
    })
}

/// The book of all the faces added, in their order; consumed.
#[no_mangle]
pub extern "C" fn tb_world_builder_take_book(builder: *mut TbWorldBuilder, book: *mut TbFontBook) {
    quiet((), || {
        if book.is_null() {
            return;
        }
        // SAFETY: handle from `into_handle`; consumed here.
        let book = unsafe { Box::from_raw(book) }.0;
        with_builder(builder, |b| b.book = Some(book));
    })
}

/// Marks the face added last as one to load from the world's build on, on a thread of its own.
#[no_mangle]
pub extern "C" fn tb_world_builder_load_ahead(builder: *mut TbWorldBuilder) {
    with_builder(builder, |b| {
        if let Some(last) = b.slots.len().checked_sub(1) {
            b.ahead.push(last);
        }
    })
}

#[no_mangle]
pub extern "C" fn tb_world_builder_set_font_loader(
    builder: *mut TbWorldBuilder,
    loader: TbFontLoader,
    user: *mut c_void,
) {
    with_builder(builder, |b| b.loader = loader.map(|func| Loader { func, user }))
}

#[no_mangle]
pub extern "C" fn tb_world_build(builder: *mut TbWorldBuilder, error: *mut *mut c_char) -> *mut TbWorld {
    guarded(error, std::ptr::null_mut(), "world build panicked: ", || {
        if builder.is_null() {
            return Err("world builder handle is null".to_string());
        }
        // SAFETY: handle from `into_handle`; consumed here.
        let builder = unsafe { Box::from_raw(builder) };
        let text = String::from_utf8(builder.main).map_err(|_| "main.typ is not valid UTF-8".to_string())?;
        let book = match builder.book {
            Some(book) => book,
            None => FontBook::from_infos(builder.infos),
        };
        // A book index the faces do not have would load nothing, or another face.
        let faces = builder.slots.len();
        if faces.checked_sub(1).is_some_and(|last| book.info(last).is_none()) || book.info(faces).is_some() {
            return Err(format!("the font book does not list the world's {faces} faces"));
        }
        let loaded = builder.slots.iter().map(|_| OnceLock::new()).collect();
        let faces = Arc::new(Faces { slots: builder.slots, loader: builder.loader, loaded });
        let book = Arc::new(LazyHash::new(book));
        // Started before the markup is parsed, which takes as long as loading a few faces.
        let loading_ahead = LoadingAhead::start(&faces, builder.ahead, &book);
        let main_id = main_file_id();
        let split =
            split_sources(&text, builder.definitions_end, &builder.part_ranges, builder.early_parts, &builder.files, main_id);
        let (main, included, whole) = match split {
            Some(SplitSources { main, included }) => (main, included, Some(text)),
            None => (Source::new(main_id, text), Vec::new(), None),
        };
        Ok(into_handle(TbWorld(BridgeWorld {
            book,
            main_id,
            main: RwLock::new(Some(main)),
            included: RwLock::new(included),
            whole: RwLock::new(whole),
            files: builder.files,
            faces,
            _loading_ahead: loading_ahead,
        })))
    })
}

fn split_sources(
    text: &str,
    definitions_end: usize,
    ranges: &[(usize, usize)],
    early: EarlyParts,
    files: &BTreeMap<String, Bytes>,
    main_id: FileId,
) -> Option<SplitSources> {
    if ranges.is_empty() || files.keys().any(|name| parts::reserves(name)) {
        return None;
    }
    crate::pool::ensure();
    parts::split(&SplitRequest { text, definitions_end, ranges }, main_id, early)
}

#[no_mangle]
pub extern "C" fn tb_world_part_count(world: *const TbWorld) -> usize {
    quiet(0, || world_ref(world).map(|w| w.parts().len()).unwrap_or(0))
}

#[no_mangle]
pub extern "C" fn tb_world_free(world: *mut TbWorld) {
    // SAFETY: handle from `into_handle`.
    quiet((), || unsafe { free_handle(world) })
}

pub fn world_ref<'a>(world: *const TbWorld) -> Result<&'a BridgeWorld, String> {
    // SAFETY: live handle or null.
    unsafe { borrow(world, "world") }.map(|w| &w.0)
}
