/*
 * Wraps the engine's raw font handles in C++ value types that free them when they go, and turns
 * null or false results into empty values. Faces enter as a bridge list that take_list empties
 * into Font objects; adopt_font_faces goes through lend_font_faces, which ties the bytes' lifetime
 * to a heap-held keeper. Copying a wrapper asks the bridge for a clone, while moving leaves the
 * source with a null handle, so a moved-from object must be assigned again before use. Where the
 * bridge fills a caller's buffer, it is called twice: first for the size, then for the data.
 */
#include "kestrevane/render/typst_fonts.h"

#include <algorithm>

#include "typst_bridge/typst_bridge.h"

namespace kestrevane::render {

namespace {

// The style is passed as its number, so the FontStyle values must keep matching the ones from_c
// reads back.
TbFontVariant to_c(FontVariant v) {
  return TbFontVariant{v.weight, v.stretch, static_cast<std::uint8_t>(v.style)};
}

// A style number other than 1 or 2 becomes Normal: 7, for instance, never reaches the enum as an
// unnamed value.
FontVariant from_c(TbFontVariant v) {
  const FontStyle style = v.style == 1 ? FontStyle::Italic : v.style == 2 ? FontStyle::Oblique : FontStyle::Normal;
  return FontVariant{v.weight, v.stretch, style};
}

// Consumes the list. Each face taken from it is owned by its Font and outlives the list freed
// below. Null entries are skipped, so the result can be shorter than the list's length.
std::vector<Font> take_list(TbFontList* list) {
  std::vector<Font> faces;
  if (list == nullptr) return faces;
  const std::size_t n = tb_font_list_len(list);
  faces.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (TbFont* font = tb_font_list_get(list, i)) faces.push_back(Font::adopt(font));
  }
  tb_font_list_free(list);
  return faces;
}

// Called by the engine, on any thread, once the last face over lent bytes is gone.
void release_keeper(void* context) { delete static_cast<std::shared_ptr<const void>*>(context); }

}  // namespace

// ---- FontInfo ----

void FontInfo::Free::operator()(TbFontInfo* info) const { tb_font_info_free(info); }
// Takes ownership: the handle is freed with this object, so it must not be one that something else
// also frees.
FontInfo FontInfo::adopt(TbFontInfo* handle) { return FontInfo(handle); }
FontInfo::FontInfo(const FontInfo& other) : handle_(tb_font_info_clone(other.handle())) {}
FontInfo& FontInfo::operator=(const FontInfo& other) {
  // The clone is made before reset frees the old handle; the check above spares a needless clone
  // on self-assignment.
  if (this != &other) handle_.reset(tb_font_info_clone(other.handle()));
  return *this;
}
FontInfo::~FontInfo() = default;

// The view covers the bridge's own memory and is not a copy, so it should not be kept longer than
// this description.
std::string_view FontInfo::family() const {
  std::size_t len = 0;
  const char* data = tb_font_info_family(handle(), &len);
  return data == nullptr ? std::string_view() : std::string_view(data, len);
}

FontVariant FontInfo::variant() const { return from_c(tb_font_info_variant(handle())); }
std::uint32_t FontInfo::flags() const { return tb_font_info_flags(handle()); }
bool FontInfo::covers(char32_t codepoint) const { return tb_font_info_covers(handle(), codepoint); }

bool FontInfo::same_as(const FontInfo& other) const { return tb_font_info_same(handle(), other.handle()); }

FontInfo FontInfo::with_family(std::string_view family) const {
  TbFontInfo* renamed = tb_font_info_with_family(handle(), family.data(), family.size());
  // A name that is not UTF-8 cannot be a family; the description stays as it was.
  if (renamed == nullptr) return *this;
  return adopt(renamed);
}

// The capacity and the returned count are in ranges, not numbers, hence the buffer of 2 * n. With
// n = 2, the numbers 65, 91, 97, 123 become [65, 91) and [97, 123). The loop is bounded by n as
// well as by the count written, so it cannot read past the buffer.
std::vector<std::pair<char32_t, char32_t>> FontInfo::coverage_ranges() const {
  const std::size_t n = tb_font_info_coverage_ranges(handle(), nullptr, 0);
  std::vector<std::uint32_t> pairs(2 * n);
  const std::size_t written = tb_font_info_coverage_ranges(handle(), pairs.data(), n);
  std::vector<std::pair<char32_t, char32_t>> ranges;
  ranges.reserve(written);
  for (std::size_t i = 0; i < written && i < n; ++i) ranges.emplace_back(pairs[2 * i], pairs[2 * i + 1]);
  return ranges;
}

// ---- Font ----

void Font::Free::operator()(TbFont* font) const { tb_font_free(font); }
Font Font::adopt(TbFont* handle) { return Font(handle); }
Font::Font(const Font& other) : handle_(tb_font_clone(other.handle())) {}
Font& Font::operator=(const Font& other) {
  if (this != &other) handle_.reset(tb_font_clone(other.handle()));
  return *this;
}
Font::~Font() = default;

FontInfo Font::info() const { return FontInfo::adopt(tb_font_info(handle())); }
std::uint32_t Font::face_index() const { return tb_font_face_index(handle()); }

// Borrows the bytes from the face without copying; callers needing them for longer must keep a
// Font or make a copy.
std::span<const std::uint8_t> Font::data() const {
  std::size_t len = 0;
  const std::uint8_t* data = tb_font_data(handle(), &len);
  return data == nullptr ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(data, len);
}

double Font::units_per_em() const { return tb_font_units_per_em(handle()); }

// A refused lookup gives nullopt, which keeps a true advance of 0 distinct from having no answer.
// glyph_index does the same for glyph 0.
std::optional<double> Font::glyph_advance_em(std::uint16_t glyph) const {
  double em = 0;
  if (!tb_font_glyph_advance(handle(), glyph, &em)) return std::nullopt;
  return em;
}

std::optional<std::uint16_t> Font::glyph_index(char32_t codepoint) const {
  std::uint16_t glyph = 0;
  if (!tb_font_glyph_index(handle(), codepoint, &glyph)) return std::nullopt;
  return glyph;
}

bool Font::has_horizontal_kern_table() const { return tb_font_has_horizontal_kern(handle()); }

std::optional<std::string> Font::family_name() const {
  char* name = tb_font_family_name(handle());
  if (name == nullptr) return std::nullopt;
  // The name arrives as an owned C string: it is copied first, then given back to the bridge's own
  // free function.
  std::string out(name);
  tb_string_free(name);
  return out;
}

// ---- free functions ----

std::vector<Font> parse_font_faces(std::span<const std::uint8_t> data) {
  return take_list(tb_font_list_parse(data.data(), data.size()));
}

std::vector<Font> adopt_font_faces(std::vector<std::uint8_t> data) {
  auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(data));
  // The span is taken in its own statement because argument evaluation order is unspecified:
  // inside the call, `owned` could already be moved from when dereferenced. Moving the shared_ptr
  // leaves the vector where it is, so the span stays valid.
  const std::span<const std::uint8_t> bytes(*owned);
  return lend_font_faces(bytes, std::move(owned));
}

std::vector<Font> lend_font_faces(std::span<const std::uint8_t> data, std::shared_ptr<const void> keeper) {
  // The keeper moves into a heap box because the C callback can carry only a plain pointer;
  // release_keeper deletes the box and with it this reference. Nothing is deleted here when the
  // bridge returns null, since the callback covers that case too and a second delete would corrupt
  // the heap.
  auto* context = new std::shared_ptr<const void>(std::move(keeper));
  return take_list(tb_font_list_lend(data.data(), data.size(), &release_keeper, context));
}

std::optional<Font> lend_font_face(std::span<const std::uint8_t> data, std::uint32_t index,
                                   std::shared_ptr<const void> keeper) {
  auto* context = new std::shared_ptr<const void>(std::move(keeper));
  TbFont* font = tb_font_lend(data.data(), data.size(), index, &release_keeper, context);
  if (font == nullptr) return std::nullopt;
  return Font::adopt(font);
}

// Initialisation of a local static is thread-safe, so threads arriving together wait for a single
// parse. The reference stays valid until static objects are destroyed at exit.
const std::vector<Font>& bundled_fonts() {
  // Parsed once; immutable afterwards.
  static const std::vector<Font> faces = take_list(tb_font_list_bundled());
  return faces;
}

std::uint32_t font_face_count(std::span<const std::uint8_t> data) {
  return tb_font_face_count(data.data(), data.size());
}

std::optional<FontInfo> parse_font_info(std::span<const std::uint8_t> data, std::uint32_t index) {
  TbFontInfo* info = tb_font_info_parse(data.data(), data.size(), index);
  if (info == nullptr) return std::nullopt;
  return FontInfo::adopt(info);
}

std::string_view font_info_format() {
  std::size_t len = 0;
  const char* name = tb_font_info_format(&len);
  return std::string_view(name, len);
}

std::vector<std::uint8_t> encode_font_info(const FontInfo& info) {
  std::vector<std::uint8_t> out(tb_font_info_encode(info.handle(), nullptr, 0));
  // The second call must write exactly the size the first one announced; otherwise the result is
  // cleared. An empty vector therefore means failure, and a partly written description is not
  // returned.
  if (!out.empty() && tb_font_info_encode(info.handle(), out.data(), out.size()) != out.size()) out.clear();
  return out;
}

std::optional<FontInfo> decode_font_info(std::span<const std::uint8_t> data) {
  TbFontInfo* info = tb_font_info_decode(data.data(), data.size());
  if (info == nullptr) return std::nullopt;
  return FontInfo::adopt(info);
}

// ---- FontBook ----

void FontBook::Free::operator()(TbFontBook* book) const { tb_font_book_free(book); }
FontBook::FontBook() : handle_(tb_font_book_new()) {}
FontBook::FontBook(const FontBook& other) : handle_(tb_font_book_clone(other.handle_.get())) {}
FontBook& FontBook::operator=(const FontBook& other) {
  if (this != &other) handle_.reset(tb_font_book_clone(other.handle_.get()));
  return *this;
}
FontBook::~FontBook() = default;

// The first description pushed has index 0, the next 1; select and its relatives answer with these
// numbers, so a caller's list of faces must follow the same order.
void FontBook::push(const FontInfo& info) { tb_font_book_push(handle_.get(), info.handle()); }
// The caller becomes the owner of the returned book. A fresh one takes its place at once, so this
// object still has a valid handle for later calls.
TbFontBook* FontBook::release() && {
  TbFontBook* const taken = handle_.release();
  handle_.reset(tb_font_book_new());
  return taken;
}

std::size_t FontBook::size() const { return tb_font_book_len(handle_.get()); }

std::optional<FontInfo> FontBook::info(std::size_t index) const {
  TbFontInfo* info = tb_font_book_info(handle_.get(), index);
  if (info == nullptr) return std::nullopt;
  return FontInfo::adopt(info);
}

bool FontBook::contains_family(std::string_view family) const {
  return tb_font_book_contains_family(handle_.get(), family.data(), family.size());
}

std::optional<std::size_t> FontBook::select(std::string_view family, FontVariant variant) const {
  std::size_t index = 0;
  // The index starts as 0, which is also a valid answer, so it may be returned only when the
  // bridge reports a match.
  if (!tb_font_book_select(handle_.get(), family.data(), family.size(), to_c(variant), &index)) return std::nullopt;
  return index;
}

std::vector<std::size_t> FontBook::select_family(std::string_view family) const {
  const std::size_t n = tb_font_book_select_family(handle_.get(), family.data(), family.size(), nullptr, 0);
  std::vector<std::size_t> out(n);
  const std::size_t written = tb_font_book_select_family(handle_.get(), family.data(), family.size(), out.data(), n);
  // Cuts the result to what the second call wrote. Without this, unused slots would remain 0 and
  // read as matches for the first face.
  out.resize(std::min(written, n));
  return out;
}

std::optional<std::size_t> FontBook::select_fallback(const FontInfo* like, FontVariant variant,
                                                     std::string_view text) const {
  std::size_t index = 0;
  // `like` is optional: null is passed on as null rather than dereferenced.
  if (!tb_font_book_select_fallback(handle_.get(), like == nullptr ? nullptr : like->handle(), to_c(variant),
                                    text.data(), text.size(), &index)) {
    return std::nullopt;
  }
  return index;
}

}  // namespace kestrevane::render
