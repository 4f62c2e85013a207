/* The Typst engine behind a C ABI.
 *
 * Ownership: every handle returned by a tb_* function belongs to the caller and is
 * released with its tb_*_free function; borrowed pointers (marked "borrowed") stay
 * valid while the handle they came from lives. Strings written to a `char **error`
 * out-parameter are NUL-terminated UTF-8, released with tb_string_free; *error is
 * set to NULL on success. Bytes are pointer + length and need no NUL.
 *
 * No function unwinds: an engine panic comes back as an error (or as the documented
 * fallback of functions without an error parameter).
 *
 * Lengths in layouts are the engine's raw units, 127 to the point. Glyph advances
 * and offsets are in em of their text item's size.
 */
#ifndef QV_TYPST_BRIDGE_H
#define QV_TYPST_BRIDGE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TbBytes {
  uint8_t *data;
  size_t len;
} TbBytes;

void tb_string_free(char *text);
void tb_bytes_free(TbBytes bytes);

/* ---- fonts ------------------------------------------------------------------ */

typedef struct TbFont TbFont;         /* one parsed face, shared by the engine */
typedef struct TbFontList TbFontList; /* the faces of one file (or the bundled faces) */
typedef struct TbFontInfo TbFontInfo; /* the engine's description of a face */
typedef struct TbFontBook TbFontBook; /* the engine's catalogue of faces */

typedef struct TbFontVariant {
  uint16_t weight;  /* 100..900 */
  uint16_t stretch; /* per mille of the normal width */
  uint8_t style;    /* 0 normal, 1 italic, 2 oblique */
} TbFontVariant;

enum { TB_FONT_MONOSPACE = 1u << 0, TB_FONT_SERIF = 1u << 1, TB_FONT_MATH = 1u << 2, TB_FONT_VARIABLE = 1u << 3 };

/* Faces over bytes the caller lends: they stay readable and unchanged until the engine
 * calls `release(context)`, once, on any thread, when the last face made from them goes
 * (at once when none parses). NULL or no face when none parses. */
TbFont *tb_font_lend(const uint8_t *data, size_t len, uint32_t index, void (*release)(void *), void *context);
TbFontList *tb_font_list_lend(const uint8_t *data, size_t len, void (*release)(void *), void *context);
/* Every face of a font file or collection, in file order; empty when none parses. */
TbFontList *tb_font_list_parse(const uint8_t *data, size_t len);
/* The faces the engine ships (Libertinus Serif, New Computer Modern, DejaVu Sans Mono, ...). */
TbFontList *tb_font_list_bundled(void);
size_t tb_font_list_len(const TbFontList *list);
TbFont *tb_font_list_get(const TbFontList *list, size_t index); /* NULL when out of range */
void tb_font_list_free(TbFontList *list);

TbFont *tb_font_clone(const TbFont *font);
void tb_font_free(TbFont *font);
TbFontInfo *tb_font_info(const TbFont *font);
uint32_t tb_font_face_index(const TbFont *font);
const uint8_t *tb_font_data(const TbFont *font, size_t *len); /* borrowed: the whole file */
double tb_font_units_per_em(const TbFont *font);
bool tb_font_glyph_advance(const TbFont *font, uint16_t glyph, double *em);
bool tb_font_glyph_index(const TbFont *font, uint32_t codepoint, uint16_t *glyph);
/* Whether the face has a legacy 'kern' table with a horizontal, non-variation subtable. */
bool tb_font_has_horizontal_kern(const TbFont *font);
/* The first family name of the face's naming table; NULL when none. Free with tb_string_free. */
char *tb_font_family_name(const TbFont *font);

/* Number of faces in a font file (1 for a plain font file, also when unreadable). */
uint32_t tb_font_face_count(const uint8_t *data, size_t len);
/* The description of face `index` without keeping the face; NULL when it does not parse. */
TbFontInfo *tb_font_info_parse(const uint8_t *data, size_t len, uint32_t index);
TbFontInfo *tb_font_info_clone(const TbFontInfo *info);
void tb_font_info_free(TbFontInfo *info);
/* The name of the stored form of descriptions (borrowed, not NUL-terminated). */
const char *tb_font_info_format(size_t *len);
/* The stored form's length; written to `out` only when it fits in `capacity`. 0 on failure. */
size_t tb_font_info_encode(const TbFontInfo *info, uint8_t *out, size_t capacity);
/* NULL unless the bytes are one whole stored description. */
TbFontInfo *tb_font_info_decode(const uint8_t *data, size_t len);
/* A copy under another family name; NULL when `family` is not UTF-8. */
TbFontInfo *tb_font_info_with_family(const TbFontInfo *info, const char *family, size_t len);
const char *tb_font_info_family(const TbFontInfo *info, size_t *len); /* borrowed, not NUL-terminated */
TbFontVariant tb_font_info_variant(const TbFontInfo *info);
uint32_t tb_font_info_flags(const TbFontInfo *info);
bool tb_font_info_covers(const TbFontInfo *info, uint32_t codepoint);
/* Writes up to `capacity` half-open ranges as (start, end) pairs; returns how many there are. */
size_t tb_font_info_coverage_ranges(const TbFontInfo *info, uint32_t *out_pairs, size_t capacity);

TbFontBook *tb_font_book_new(void);
TbFontBook *tb_font_book_clone(const TbFontBook *book);
void tb_font_book_free(TbFontBook *book);
void tb_font_book_push(TbFontBook *book, const TbFontInfo *info);
size_t tb_font_book_len(const TbFontBook *book);
bool tb_font_info_same(const TbFontInfo *a, const TbFontInfo *b); /* family, variant, flags and coverage */
TbFontInfo *tb_font_book_info(const TbFontBook *book, size_t index); /* NULL when out of range */
/* Family names are matched case-insensitively, as the engine does. */
bool tb_font_book_contains_family(const TbFontBook *book, const char *family, size_t len);
/* The engine's choice of the face of `family` closest to `variant`. */
bool tb_font_book_select(const TbFontBook *book, const char *family, size_t len, TbFontVariant variant,
                         size_t *index);
/* Writes up to `capacity` indices of the family's faces; returns how many there are. */
size_t tb_font_book_select_family(const TbFontBook *book, const char *family, size_t len, size_t *out,
                                  size_t capacity);
/* The engine's fallback choice for `text`, near `like` (may be NULL) and `variant`. */
bool tb_font_book_select_fallback(const TbFontBook *book, const TbFontInfo *like, TbFontVariant variant,
                                  const char *text, size_t text_len, size_t *index);

/* ---- the world ---------------------------------------------------------------- */

typedef struct TbWorldBuilder TbWorldBuilder;
typedef struct TbWorld TbWorld;
typedef struct TbFontSink TbFontSink;

/* Loads the face registered under `key`: calls tb_font_sink_put (or tb_font_sink_put_font) once with the file bytes
 * (copied before it returns) or not at all when the face cannot be had. Called from any
 * thread, possibly at the same time; must not throw or unwind. */
typedef void (*TbFontLoader)(void *user, uint64_t key, TbFontSink *sink);
void tb_font_sink_put(TbFontSink *sink, const uint8_t *data, size_t len, uint32_t face_index);
/* Or hands over a face already loaded: shared, not copied. */
void tb_font_sink_put_font(TbFontSink *sink, const TbFont *font);

/* main.typ is the only source (or its parts, below); files are served by name from memory and nothing else:
 * no disk, no packages, no network, and today() gives none. */
TbWorldBuilder *tb_world_builder_new(const char *main_source, size_t len);
void tb_world_builder_free(TbWorldBuilder *builder); /* only for a builder never built */
/* A later file with the same name replaces the earlier one. False when the name is not UTF-8. */
bool tb_world_builder_add_file(TbWorldBuilder *builder, const char *name, size_t name_len,
                               const uint8_t *data, size_t len);
/* The main source may be read in parts, side by side: runs of whole top-level blocks, as
 * byte offsets [begin, end) added in order, past `end` of the definitions, which are the
 * source's first bytes and which every part imports. A split that would not stand on its
 * own is not made; one whose evaluation fails is evaluated whole instead. */
void tb_world_builder_set_definitions_end(TbWorldBuilder *builder, size_t end);
void tb_world_builder_add_part(TbWorldBuilder *builder, size_t begin, size_t end);
/* Runs parsed while the rest of the markup is written: the `index`th run's text (copied),
 * parsed on the engine's workers at once. The world takes each where its markup holds the
 * same run as its `index`th part, and parses the others itself. */
typedef struct TbEarlyParts TbEarlyParts;
TbEarlyParts *tb_early_parts_new(void);
void tb_early_parts_add(TbEarlyParts *parts, size_t index, const char *run, size_t len);
void tb_early_parts_free(TbEarlyParts *parts); /* only for parts never given to a builder */
/* Consumes the parts. */
void tb_world_builder_take_early_parts(TbWorldBuilder *builder, TbEarlyParts *parts);
/* Fonts take book indices in the order they are added. */
void tb_world_builder_add_font(TbWorldBuilder *builder, const TbFont *font);
void tb_world_builder_add_lazy_font(TbWorldBuilder *builder, const TbFontInfo *info, uint64_t key);
/* The face added last is loaded from the build on, on a thread of its own, rather than on first use. */
void tb_world_builder_load_ahead(TbWorldBuilder *builder);
/* Faces the loader gives by the keys first_key .. first_key + count - 1, listed only in
   the book given by tb_world_builder_take_book. */
void tb_world_builder_add_lazy_slots(TbWorldBuilder *builder, uint64_t first_key, size_t count);
/* The book of every face added, in their order; consumed. The build fails when it lists
   another number of faces. */
void tb_world_builder_take_book(TbWorldBuilder *builder, TbFontBook *book);
/* The loader and its user data must outlive the world. */
void tb_world_builder_set_font_loader(TbWorldBuilder *builder, TbFontLoader loader, void *user);
/* Consumes the builder, also on failure. */
TbWorld *tb_world_build(TbWorldBuilder *builder, char **error);
void tb_world_free(TbWorld *world);
/* The parts the main source is read in (0 when whole), until it is compiled once. */
size_t tb_world_part_count(const TbWorld *world);

/* ---- compilation and export ----------------------------------------------------- */

typedef struct TbDocument TbDocument; /* a laid-out document; never changed in place */

/* Errors: "Typst compilation failed: " and the engine's messages joined with "; ". */
TbDocument *tb_compile(const TbWorld *world, char **error);
/* As tb_compile, with the engine's parallel steps on a worker of this compile's own rather
   than on the shared pool: for compiles that already run side by side, one per core. */
TbDocument *tb_compile_alone(const TbWorld *world, char **error);
/* The same, dropping the world's main source once it is evaluated: the world compiles
   once, and a second compilation fails for want of its source. */
TbDocument *tb_compile_once(const TbWorld *world, char **error);
void tb_document_free(TbDocument *document);
size_t tb_document_page_count(const TbDocument *document);

typedef struct TbPdfOptions {
  bool pdf_a;  /* PDF/A-2b */
  bool pdf_ua; /* PDF/UA-1 (after PDF/A-2b when both are asked for) */
  bool tagged;
  bool has_timestamp;
  int64_t timestamp_unix; /* UTC seconds since 1970; earlier counts as 1970-01-01 00:00:00 */
} TbPdfOptions;

/* Errors: "PDF standard configuration error: {}" or "PDF export failed: {}" (messages
 * joined with "; "). On success *out holds the file; free it with tb_bytes_free. */
bool tb_export_pdf(const TbDocument *document, const TbPdfOptions *options, TbBytes *out, char **error);

/* One document with the pages of `count` documents in order and the first one's metadata
 * (frames shared); the documents stay the caller's. Pieces of one document compiled apart
 * are exported through it, so that fonts are subset once for all of them. */
TbDocument *tb_document_concat(const TbDocument *const *documents, size_t count, char **error);

/* The document without its introspection tags (which keep every located element's content
 * alive), for an untagged export; a document with links to element locations comes back
 * unchanged. The document stays the caller's. */
TbDocument *tb_document_without_tags(const TbDocument *document, char **error);

/* Pages first .. first + count - 1 (from 0) as a document of their own; with strip_tags
 * without their introspection tags, as tb_document_without_tags. The document stays the
 * caller's. */
TbDocument *tb_document_page_range(const TbDocument *document, size_t first, size_t count, bool strip_tags,
                                   char **error);

typedef struct TbMark {
  int64_t value; /* the metadata's value when an integer, else -1 */
  size_t page;   /* from 1 */
  double y;      /* from the page's top edge, pt */
} TbMark;

/* The metadata elements under `label`, in document order: up to `capacity` written to
 * `out`; returns how many there are (0 for a label that is not UTF-8). */
size_t tb_document_marks(const TbDocument *document, const char *label, size_t label_len, TbMark *out,
                         size_t capacity);

/* Empties every memoisation cache of the engine. */
void tb_evict_caches(void);

/* How many counting symbols the engine's numbering-pattern parser finds; false when it
 * refuses the pattern (or the text is not UTF-8). */
bool tb_numbering_pattern_pieces(const char *pattern, size_t len, size_t *pieces);

/* Whether the engine's (memoised) PNG loader accepts the bytes; its message otherwise. */
bool tb_check_png(const uint8_t *data, size_t len, char **error);

/* Whether the engine's own loader reads the bytes as kind 0 PNG, 1 JPEG, 2 GIF or 5 SVG;
 * its message otherwise. */
bool tb_check_image(const uint8_t *data, size_t len, uint8_t kind, char **error);

/* ---- layout snapshot and edits ---------------------------------------------------- */

enum {
  TB_ITEM_GROUP = 0,
  TB_ITEM_TEXT = 1,
  TB_ITEM_SHAPE = 2,
  TB_ITEM_IMAGE = 3,
  TB_ITEM_LINK = 4,
  TB_ITEM_TAG_START = 5,
  TB_ITEM_TAG_END = 6
};
enum { TB_GEOMETRY_LINE = 0, TB_GEOMETRY_RECT = 1, TB_GEOMETRY_CURVE = 2 };
enum {
  TB_VALUE_NONE = 0,
  TB_VALUE_BOOL = 1,
  TB_VALUE_INT = 2,
  TB_VALUE_FLOAT = 3,
  TB_VALUE_STR = 4,
  TB_VALUE_ARRAY = 5,
  TB_VALUE_OTHER = 6
};

typedef struct TbSpan { /* a piece of the snapshot's string pool */
  size_t offset;
  size_t len;
} TbSpan;

/* Frames are numbered breadth first: frame i < page count is page i's frame. The items
 * of a frame are items[first_item .. first_item + item_count) in their original order;
 * an item's id is its index in the item array and never changes. */
typedef struct TbFrame {
  uint32_t page;
  int64_t group; /* the group item holding this frame; -1 for a page frame */
  double width;
  double height;
  bool has_baseline;
  double baseline;
  size_t first_item;
  size_t item_count;
} TbFrame;

typedef struct TbItem {
  uint32_t kind;
  uint32_t frame; /* the frame holding the item */
  double x;       /* position of the item's origin in its frame */
  double y;
  /* group */
  uint32_t child_frame;
  double transform[6]; /* sx, ky, kx, sy, tx, ty */
  bool has_clip;
  /* text */
  uint32_t font; /* index of the snapshot's fonts */
  double size;
  TbSpan text;
  size_t first_glyph;
  size_t glyph_count;
  /* shape (rectangle size, line end point, curve bounding box size), image, link area */
  uint32_t geometry;
  double width;
  double height;
  bool has_fill;
  bool has_stroke;
  uint64_t span; /* source span of a shape, an image or a started element; opaque */
  /* tags */
  TbSpan element; /* element name, e.g. "table", "metadata" */
  bool has_label;
  TbSpan label;
  uint64_t location_hi; /* the element's location; the same in its start and end tags */
  uint64_t location_lo;
  int64_t value; /* metadata value node, -1 when none */
} TbItem;

typedef struct TbGlyph {
  uint16_t id;
  double x_advance;
  double x_offset;
  double y_advance;
  double y_offset;
  uint32_t range_start; /* byte range in the item's text */
  uint32_t range_end;
} TbGlyph;

/* An array's elements are values[first_child .. first_child + child_count). */
typedef struct TbValue {
  uint32_t kind;
  bool boolean;
  int64_t integer;
  double number; /* floats, and integers as floats */
  TbSpan text;   /* a string's text; the written form of other kinds */
  size_t first_child;
  size_t child_count;
} TbValue;

typedef struct TbSnapshot TbSnapshot;
typedef struct TbEdits TbEdits;

/* Parts built beyond the frames, items, glyph advances and tags: each text item's text
 * with its glyphs' ranges in it (left empty and 0 without), and metadata values (items'
 * `value` -1 without). */
enum { TB_SNAPSHOT_TEXT = 1u << 0, TB_SNAPSHOT_VALUES = 1u << 1 };
TbSnapshot *tb_snapshot_new(const TbDocument *document, uint32_t parts, char **error);
/* Frees the snapshot's glyphs, strings and values (their views become empty); frames and
 * items stay for tb_document_apply. */
void tb_snapshot_release_text(TbSnapshot *snapshot);
void tb_snapshot_free(TbSnapshot *snapshot);
/* Each returns the element count and sets *out to the borrowed array. */
size_t tb_snapshot_frames(const TbSnapshot *snapshot, const TbFrame **out);
size_t tb_snapshot_items(const TbSnapshot *snapshot, const TbItem **out);
size_t tb_snapshot_glyphs(const TbSnapshot *snapshot, const TbGlyph **out);
size_t tb_snapshot_values(const TbSnapshot *snapshot, const TbValue **out);
size_t tb_snapshot_strings(const TbSnapshot *snapshot, const char **out);
size_t tb_snapshot_font_count(const TbSnapshot *snapshot);
TbFont *tb_snapshot_font(const TbSnapshot *snapshot, size_t index);

/* Edits name items by snapshot id; they are checked when applied. */
TbEdits *tb_edits_new(void);
void tb_edits_free(TbEdits *edits);
void tb_edits_move(TbEdits *edits, size_t item, double x, double y);
/* A rectangle's size, a line's end point, or a link area's size. */
void tb_edits_resize(TbEdits *edits, size_t item, double width, double height);
void tb_edits_set_glyph_advance(TbEdits *edits, size_t item, size_t glyph, double x_advance);
/* The frame's items in their new paint order: every item id of the frame exactly once.
 * A later reorder of the same frame replaces an earlier one. */
void tb_edits_reorder(TbEdits *edits, uint32_t frame, const size_t *items, size_t count);
/* A new document: the snapshot's document with the edits applied (moves, resizes and
 * advances first, then the new orders), keeping its metadata and introspection. */
TbDocument *tb_document_apply(const TbDocument *document, const TbSnapshot *snapshot,
                              const TbEdits *edits, char **error);

#ifdef __cplusplus
}
#endif

#endif
