/*
 * Runs one PDF page through Poppler's interpreter with an output device that draws nothing and
 * instead records text runs, filled rectangles, small shapes and pictures into a PageContent.
 * Glyphs are measured as they arrive, wait until their text operator ends, and are then stored in
 * the operator's colours. Paths are reduced to bounding boxes, and large curved or patterned fills
 * ask for a picture of the whole page. Images are charged to a pixel budget and either encoded at
 * once or noted by number. A second run over the same page encodes the noted ones, which works
 * because both runs number the images alike.
 */
#include "convert/pdf_word/page_device.h"

#include <GfxFont.h>
#include <GfxState.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <Stream.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "base/trim.h"
#include "image/encode.h"
#include "image/picture.h"
#include "convert/common/message.h"
#include "convert/pdf_word/font_names.h"
#include "convert/pdf_word/font_program_text.h"
#include "convert/pdf_word/glyph_text.h"
#include "convert/pdf_word/path_shape.h"
#include "convert/pdf_word/type3_text.h"
#include "convert/pdf/pdf_page_work.h"
#include "convert/guards/security.h"

namespace qv::convert::pdf_word {
namespace {

enum class PaintMode { Fill, Stroke };

constexpr int kPhotoQuality = 90;

// Device CMYK to RGB without the colour space's per-pixel call, which took most of a CMYK
// photograph's page: the colour space's conversion is interpolated between the 16 corners
// of the CMYK cube, and used only when it matches the colour space at the cube's inner
// points, so a colour space that converts otherwise keeps the slow road.
class CmykToRgb {
 public:
  // Gives none unless the image is 8-bit device CMYK and the interpolation passes the check below;
  // decode then converts pixel by pixel through the colour map.
  static std::optional<CmykToRgb> make(GfxImageColorMap& map) {
    GfxColorSpace* space = map.getColorSpace();
    if (space == nullptr || space->getMode() != csDeviceCMYK || map.getNumPixelComps() != 4 || map.getBits() != 8) {
      return std::nullopt;
    }
    CmykToRgb out;
    // All four components get the same byte, so one getColor call fills entry v of all four
    // tables.
    for (int v = 0; v < 256; ++v) {
      const std::array<unsigned char, 4> pixel{static_cast<unsigned char>(v), static_cast<unsigned char>(v),
                                               static_cast<unsigned char>(v), static_cast<unsigned char>(v)};
      GfxColor colour{};
      map.getColor(pixel.data(), &colour);
      // A /Decode range past 0..1 is held to the cube, as the colour space holds it.
      for (int k = 0; k < 4; ++k) out.decoded_[k][v] = static_cast<float>(std::clamp(colToDbl(colour.c[k]), 0.0, 1.0));
    }
    // The corner's bits are C, M, Y and K from high to low: corner 9, binary 1001, is full cyan
    // and full black. interpolate relies on this order.
    for (int corner = 0; corner < 16; ++corner) {
      const std::array<double, 4> at{double(corner >> 3 & 1), double(corner >> 2 & 1), double(corner >> 1 & 1),
                                     double(corner & 1)};
      const GfxRGB rgb = convert(*space, at);
      out.corners_[corner] = {float(colToDbl(rgb.r)), float(colToDbl(rgb.g)), float(colToDbl(rgb.b))};
    }
    constexpr std::array<double, 3> kInner{0.2, 0.5, 0.8};
    // The base-3 digits of n pick the test point, 3 to the power of 4 being 81: n = 5 has the
    // digits 0, 0, 1, 2 and tests C 0.2, M 0.2, Y 0.5, K 0.8.
    for (int n = 0; n < 81; ++n) {
      const std::array<double, 4> at{kInner[n / 27], kInner[n / 9 % 3], kInner[n / 3 % 3], kInner[n % 3]};
      const GfxRGB want = convert(*space, at);
      const std::array<float, 3> got = out.interpolate({float(at[0]), float(at[1]), float(at[2]), float(at[3])});
      // The tolerance is half of one 8-bit step in each channel; a single point beyond it rejects
      // the shortcut for the image.
      if (std::abs(got[0] - colToDbl(want.r)) > 0.5 / 255 || std::abs(got[1] - colToDbl(want.g)) > 0.5 / 255 ||
          std::abs(got[2] - colToDbl(want.b)) > 0.5 / 255) {
        return std::nullopt;
      }
    }
    return out;
  }

  // Converts one row of 4-byte CMYK pixels. `step` is the output pixel's size, 3 or 4; with 4 the
  // alpha byte is left untouched and the caller must set it.
  void line(const unsigned char* in, std::uint8_t* out, std::uint32_t width, int step) const {
    for (std::uint32_t x = 0; x < width; ++x, in += 4, out += step) {
      const std::array<float, 3> rgb =
          interpolate({decoded_[0][in[0]], decoded_[1][in[1]], decoded_[2][in[2]], decoded_[3][in[3]]});
      for (int k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>(std::clamp(rgb[k], 0.0F, 1.0F) * 255.0F + 0.5F);
    }
  }

 private:
  static GfxRGB convert(const GfxColorSpace& space, const std::array<double, 4>& cmyk) {
    GfxColor colour{};
    for (int k = 0; k < 4; ++k) colour.c[k] = dblToCol(cmyk[k]);
    GfxRGB rgb{};
    space.getRGB(&colour, &rgb);
    return rgb;
  }

  // Along K, then Y, then M, then C.
  [[nodiscard]] std::array<float, 3> interpolate(const std::array<float, 4>& cmyk) const {
    // Corners 2i and 2i + 1 differ in K alone, so blending each pair by K leaves 8 values indexed
    // by C, M, Y. The same pairing by Y leaves 4, and the last step blends those by M and then by
    // C.
    std::array<std::array<float, 3>, 8> cmy{};
    for (int i = 0; i < 8; ++i) {
      for (int k = 0; k < 3; ++k) cmy[i][k] = lerp(corners_[2 * i][k], corners_[2 * i + 1][k], cmyk[3]);
    }
    std::array<std::array<float, 3>, 4> cm{};
    for (int i = 0; i < 4; ++i) {
      for (int k = 0; k < 3; ++k) cm[i][k] = lerp(cmy[2 * i][k], cmy[2 * i + 1][k], cmyk[2]);
    }
    std::array<float, 3> out{};
    for (int k = 0; k < 3; ++k) {
      out[k] = lerp(lerp(cm[0][k], cm[1][k], cmyk[1]), lerp(cm[2][k], cm[3][k], cmyk[1]), cmyk[0]);
    }
    return out;
  }

  static float lerp(float a, float b, float t) { return a + (b - a) * t; }

  std::array<std::array<float, 256>, 4> decoded_{};
  std::array<std::array<float, 3>, 16> corners_{};
};

// Rounds to the nearest step and holds the result to a byte: 0.5 gives floor(127.5 + 0.5) = 128,
// and 1.2 gives 255.
std::uint8_t quantise(double v) {
  const double q = std::floor(v * 255.0 + 0.5);
  return static_cast<std::uint8_t>(std::clamp(q, 0.0, 255.0));
}

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

Rgb to_rgb(const GfxRGB& rgb) { return {quantise(colToDbl(rgb.r)), quantise(colToDbl(rgb.g)), quantise(colToDbl(rgb.b))}; }

Rgb fill_rgb(const GfxState& state) {
  GfxRGB rgb{};
  state.getFillRGB(&rgb);
  return to_rgb(rgb);
}

Rgb stroke_rgb(const GfxState& state) {
  GfxRGB rgb{};
  state.getStrokeRGB(&rgb);
  return to_rgb(rgb);
}

Affine ctm_of(const GfxState& state) {
  const double* m = state.getCTM();
  return {m[0], m[1], m[2], m[3], m[4], m[5]};
}

// Copies Poppler's path into the element list that the shape tests take, still in user space;
// callers apply the CTM themselves.
Path path_of(const GfxPath& gfx) {
  Path path;
  for (int s = 0; s < gfx.getNumSubpaths(); ++s) {
    const GfxSubpath* sub = gfx.getSubpath(s);
    const int n = sub->getNumPoints();
    if (n == 0) continue;
    // The interpreter closes a subpath with an explicit line back to its start; that line
    // belongs to the close.
    int end = n;
    // Left in, the closing line would count as an extra side of the shape. It is dropped only when
    // it is straight and ends exactly on the start point.
    if (sub->isClosed() && n > 1 && !sub->getCurve(n - 1) && sub->getX(n - 1) == sub->getX(0) &&
        sub->getY(n - 1) == sub->getY(0)) {
      end = n - 1;
    }
    path.push_back({PathElement::Kind::MoveTo, {sub->getX(0), sub->getY(0)}, {}, {}});
    for (int i = 1; i < end;) {
      // A curve takes three points in a row, two control points and then the end point, and the
      // element stores the end point first. A curve flag without two more points after it is read
      // as a line.
      if (sub->getCurve(i) && i + 2 < n) {
        path.push_back({PathElement::Kind::CurveTo,
                        {sub->getX(i + 2), sub->getY(i + 2)},
                        {sub->getX(i), sub->getY(i)},
                        {sub->getX(i + 1), sub->getY(i + 1)}});
        i += 3;
      } else {
        path.push_back({PathElement::Kind::LineTo, {sub->getX(i), sub->getY(i)}, {}, {}});
        ++i;
      }
    }
    if (sub->isClosed()) path.push_back({PathElement::Kind::Close, {}, {}, {}});
  }
  return path;
}

// PDF images fill the unit square of user space. All four corners are mapped because under a
// rotation or skew two opposite ones wouldn't bound the picture.
Box unit_square_box(const GfxState& state) {
  const Affine m = ctm_of(state);
  Box box;
  for (const Point p : {Point{0, 0}, Point{1, 0}, Point{0, 1}, Point{1, 1}}) box.add(m.apply(p));
  return box;
}

std::optional<std::uint32_t> weight_class(GfxFont::Weight weight) {
  // None, rather than a default weight, leaves the decision to the words in the font's name.
  if (weight == GfxFont::WeightNotDefined) return std::nullopt;
  return static_cast<std::uint32_t>(weight) * 100;  // W100 is 1
}

// Eager encodes each image as it is read; Defer only notes it; Redo reads the page again
// for the noted images and encodes those alone, seeing the images in the order Defer did.
enum class ImageMode { Eager, Defer, Redo };

// The device for one page and one run. In Redo mode the text and path callbacks return early or
// find nothing to store, and the images in `redo` are filled in place, so that span must outlive
// the run.
class PageContentDevice final : public OutputDev {
 public:
  PageContentDevice(PageContent& out, FontProgramText& program_text, XRef* xref, const ImageBudget& budget,
                    ImageMode mode, std::span<PlacedImage> redo = {})
      : out_(out), budget_(budget), mode_(mode), redo_(redo), program_text_(program_text), type3_text_(xref) {}

  // Pixels charged on this page, masks included. Deferred images are charged like encoded ones, so
  // both modes meet the budget at the same image.
  std::uint64_t decoded_pixels() const { return decoded_; }
  pdf::DrawBudget& draw_budget() { return draw_budget_; }

  // Together with the 72 dpi of the page calls this makes device coordinates page points with y
  // growing downward, which the clip boxes and baselines below assume.
  bool upsideDown() override { return true; }
  bool useDrawChar() override { return true; }
  // Type 3 glyphs reach drawChar instead of having their procedures drawn.
  bool interpretType3Chars() override { return false; }
  // Patterns and shadings come to the callbacks below as single paints, so they aren't broken down
  // into many small fills that would be recorded as shapes.
  bool useTilingPatternFill() override { return true; }
  bool useShadedFills(int) override { return true; }
  bool needNonText() override { return true; }

  // --- text -------------------------------------------------------------------------
  void beginStringOp(GfxState* state) override {
    // From here drawChar only collects glyphs; endStringOp stores them. An operator may show
    // several strings, and all of them share the mode and colours read here.
    in_text_op_ = true;
    pending_.clear();
    pending_turned_.clear();
    // Read here: a pattern fill makes the interpreter switch the mode to clipping while
    // the glyphs are shown.
    op_render_ = state->getRender();
    op_fill_ = fill_rgb(*state);
    op_stroke_ = stroke_rgb(*state);
  }

  void endStringOp(GfxState*) override {
    flush(op_render_, op_fill_, op_stroke_);
    in_text_op_ = false;
  }

  // Walks the string once ahead of drawChar to note each glyph's own width, because the move
  // drawChar is given already includes character and word spacing. The queue is in glyph order,
  // and drawChar takes one entry for each glyph.
  void beginString(GfxState* state, const GooString* s) override {
    widths_.clear();
    if (mode_ == ImageMode::Redo) return;
    const std::shared_ptr<GfxFont>& font = state->getFont();
    if (!font || s == nullptr) return;
    const char* p = s->c_str();
    int len = s->getLength();
    while (len > 0) {
      CharCode code = 0;
      const Unicode* u = nullptr;
      int ulen = 0;
      double dx = 0, dy = 0, ox = 0, oy = 0;
      const int n = font->getNextChar(p, len, &code, &u, &ulen, &dx, &dy, &ox, &oy);
      // A step that consumes nothing would keep the loop on the same byte for ever.
      if (n <= 0) break;
      widths_.push_back(dx);
      p += n;
      len -= n;
    }
  }

  // (dx, dy): the pen's move past the glyph in user space, spacing included.
  void drawChar(GfxState* state, double x, double y, double dx, double dy, double, double, CharCode code, int,
                const Unicode* u, int ulen) override {
    if (mode_ == ImageMode::Redo) return;
    // A glyph with no noted width stays not-a-number, which measure turns into an advance of half
    // the size.
    double width = std::numeric_limits<double>::quiet_NaN();
    if (!widths_.empty()) {
      width = widths_.front();
      widths_.pop_front();
    }
    auto run = measure(*state, x, y, width, {dx, dy}, code, u, ulen);
    if (!run) return;
    if (!run->horizontal) {
      pending_turned_.push_back({std::move(run->run), run->ux, run->uy});
      // A glyph shown outside a text operator has no endStringOp to wait for, so it is stored at
      // once in the current colours.
      if (!in_text_op_) flush(state->getRender(), fill_rgb(*state), stroke_rgb(*state));
      return;
    }
    pending_.push_back(std::move(run->run));
    if (!in_text_op_) flush(state->getRender(), fill_rgb(*state), stroke_rgb(*state));
  }

  // The glyphs of a clip last only as long as the state that holds them.
  void restoreState(GfxState*) override { clip_text_.clear(); }

  // --- paths ------------------------------------------------------------------------
  void fill(GfxState* state) override { solid_path(*state, PaintMode::Fill); }
  void eoFill(GfxState* state) override { solid_path(*state, PaintMode::Fill); }
  void stroke(GfxState* state) override { solid_path(*state, PaintMode::Stroke); }

  // Pattern and shading paints arrive as a clip to the painted path followed by the fill.
  void clip(GfxState* state) override { remember_clip(*state, PaintMode::Fill); }
  void eoClip(GfxState* state) override { remember_clip(*state, PaintMode::Fill); }
  void clipToStrokePath(GfxState* state) override { remember_clip(*state, PaintMode::Stroke); }

  // Charged as if the tiles were drawn, as the renderer of the page's pictures will.
  bool tilingPatternFill(GfxState*, Gfx*, Catalog*, GfxTilingPattern*, const double*, int x0, int y0, int x1, int y1,
                         double, double) override {
    // Charged before either return below, so tiles behind clipped text count towards the page's
    // work as well.
    draw_budget_.charge_tiles(pdf::pattern_tiles(x0, y0, x1, y1));
    // A pattern has no single colour, so glyphs painted through it keep the run's default black.
    if (paints_clip_text(std::nullopt)) {
      clip_box_.reset();
      return true;
    }
    if (clip_box_) patterned(*clip_box_, clip_mode_);
    clip_box_.reset();
    return true;
  }

  bool functionShadedFill(GfxState* state, GfxFunctionShading*) override { return shaded(*state); }
  bool axialShadedFill(GfxState* state, GfxAxialShading*, double, double) override { return shaded(*state); }
  // Claiming support for extended gradients keeps the interpreter from painting the extended parts
  // as separate fills, which would be recorded as rectangles or shapes.
  bool axialShadedSupportExtend(GfxState*, GfxAxialShading*) override { return true; }
  bool radialShadedFill(GfxState* state, GfxRadialShading*, double, double) override { return shaded(*state); }
  bool radialShadedSupportExtend(GfxState*, GfxRadialShading*) override { return true; }
  bool gouraudTriangleShadedFill(GfxState* state, GfxGouraudTriangleShading*) override { return shaded(*state); }
  bool patchMeshShadedFill(GfxState* state, GfxPatchMeshShading*) override { return shaded(*state); }

  // --- images -----------------------------------------------------------------------
  // A stencil mask is a picture in the fill colour, transparent where the mask paints nothing.
  void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert, bool interpolate,
                     bool inline_image) override {
    Source source{str, width, height, nullptr, Stencil{fill_rgb(*state), invert}};
    // False means the data was not read. Inline data sits in the content stream itself, so the
    // base class has to consume it, or the interpreter would go on parsing in the middle of the
    // image.
    if (!place_image(*state, source, nullptr, nullptr) && inline_image) {
      OutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, true);
    }
  }

  void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* color_map,
                 bool interpolate, const int* mask_colors, bool inline_image) override {
    Source source{str, width, height, color_map, std::nullopt};
    if (!place_image(*state, source, nullptr, mask_colors)) {
      // Inline image data must still be read past.
      if (inline_image) OutputDev::drawImage(state, ref, str, width, height, color_map, interpolate, mask_colors, true);
    }
  }

  // An explicit mask comes without a colour map, so apply_mask reads it as one bit per pixel. This
  // callback has no inline flag, so nothing needs to be read past when the image is refused.
  void drawMaskedImage(GfxState* state, Object*, Stream* str, int width, int height, GfxImageColorMap* color_map,
                       bool, Stream* mask_str, int mask_width, int mask_height, bool mask_invert, bool) override {
    Source source{str, width, height, color_map, std::nullopt};
    Mask mask{mask_str, mask_width, mask_height, nullptr, mask_invert};
    place_image(*state, source, &mask, nullptr);
  }

  // The mask's own colour map turns its samples into grey, which becomes alpha directly; inversion
  // plays no part and is passed as false.
  void drawSoftMaskedImage(GfxState* state, Object*, Stream* str, int width, int height, GfxImageColorMap* color_map,
                           bool, Stream* mask_str, int mask_width, int mask_height, GfxImageColorMap* mask_map,
                           bool) override {
    Source source{str, width, height, color_map, std::nullopt};
    Mask mask{mask_str, mask_width, mask_height, mask_map, false};
    place_image(*state, source, &mask, nullptr);
  }

 private:
  struct Stencil {
    Rgb colour;
    bool invert = false;
  };
  // What decode needs of one image, valid during a single draw callback: the stream and colour map
  // are borrowed. Either a colour map or a stencil must be present for readable() to hold.
  struct Source {
    Stream* str;
    int width;
    int height;
    GfxImageColorMap* color_map;    // none for a stencil mask
    std::optional<Stencil> stencil;
    bool readable() const { return width > 0 && height > 0 && (color_map != nullptr || stencil); }
  };
  struct Mask {
    Stream* str;
    int width;
    int height;
    GfxImageColorMap* color_map;  // soft mask; none for a stencil mask
    bool invert;
  };

  // A run with its baseline direction. When `horizontal` is false the run's x and y are already in
  // the frame of that direction, as TurnedRun expects.
  struct Measured {
    TextRun run;
    bool horizontal = true;
    double ux = 1, uy = 0;
  };

  // Turns one glyph into a run without colour: size, position, advances, family, style and text.
  // None means the glyph is dropped, being too small, without a font, or a blank outside the clip.
  std::optional<Measured> measure(const GfxState& state, double x, double y, double width, Point pen_move,
                                  CharCode code, const Unicode* u, int ulen) {
    const std::shared_ptr<GfxFont>& font = state.getFont();
    if (!font) return std::nullopt;
    const bool type3 = font->getType() == fontType3;
    // One em along the glyph's x axis, in text space: the font size, turned as a Type 3
    // font's matrix turns its glyphs.
    double em = 1;
    double dir_x = 1, dir_y = 0;
    if (type3) {
      em = type3_text_.em(*font);
      const double fm0 = font->getFontMatrix()[0], fm1 = font->getFontMatrix()[1];
      const double length = std::hypot(fm0, fm1);
      // A zero or non-finite matrix row would divide to nonsense; the direction then stays along
      // the x axis.
      if (length > 0 && std::isfinite(length)) {
        dir_x = fm0 / length;
        dir_y = fm1 / length;
      }
    }
    const double fs = state.getFontSize();
    const double th = state.getHorizScaling();
    const double* tm = state.getTextMat();
    // Horizontal scaling stretches x alone. The vector then goes through the text matrix and the
    // CTM without their translations, and its length is the size on the page: size 12 under a text
    // matrix that doubles both axes gives 24 points when the CTM keeps lengths.
    const double tx = em * dir_x * fs * th;
    const double ty = em * dir_y * fs;
    const double ux = tm[0] * tx + tm[2] * ty;
    const double uy = tm[1] * tx + tm[3] * ty;
    const Affine ctm = ctm_of(state);
    const double big_x = ctm.a * ux + ctm.c * uy;
    const double big_y = ctm.b * ux + ctm.d * uy;
    Measured measured;
    TextRun& run = measured.run;
    run.size = std::sqrt(big_x * big_x + big_y * big_y);
    // Written as a negated comparison so that a size that is not a number is refused too, not only
    // one under half a point.
    if (!(run.size >= 0.5) || !std::isfinite(run.size)) return std::nullopt;
    const Point origin = ctm.apply({x, y});
    run.x = origin.x;
    run.y = origin.y;
    // The limit is a tilt of about 17 degrees: at 10 degrees the ratio is 0.18 and the glyph
    // counts as horizontal. Only magnitudes are compared, so upside-down text counts as horizontal
    // as well.
    if (std::abs(big_y) > 0.3 * std::abs(big_x)) {
      // Laid out in the frame of its own baseline, so that it reads as a line.
      measured.horizontal = false;
      measured.ux = big_x / run.size;
      measured.uy = big_y / run.size;
      // Projects the origin onto the baseline and onto its normal. For text running up the page
      // the direction is (0, -1), and the origin (100, 300) becomes x = -300, y = 100: x grows in
      // reading order, and glyphs of one line share y.
      run.x = origin.x * measured.ux + origin.y * measured.uy;
      run.y = -origin.x * measured.uy + origin.y * measured.ux;
    }
    // A Type 3 width is in text space already, the font matrix applied.
    run.advance = std::isnan(width) ? 0.5 * run.size : width * run.size / em;
    if (font->getWMode() == 0) {  // horizontal writing
      // The pen's move is a vector, so the CTM's translation is left out.
      const double move_x = ctm.a * pen_move.x + ctm.c * pen_move.y;
      const double move_y = ctm.b * pen_move.x + ctm.d * pen_move.y;
      // The part of the move that lies along the baseline: a move of (7, 0) with a size vector of
      // (12, 0) gives 84 / 12 = 7. It is negative when the pen goes backwards.
      const double along = (move_x * big_x + move_y * big_y) / run.size;
      if (std::isfinite(along)) run.spaced_advance = along;
    }
    if (!type3) {
      const std::string name = font->getName().value_or("");
      run.family = map_pdf_font_name(name);
      const FontStyle style = pdf_font_style(name, weight_class(font->getWeight()), font->isItalic());
      run.bold = style.bold ? 1 : 0;
      run.italic = style.italic ? 1 : 0;
    }
    std::u32string text;
    for (int i = 0; u != nullptr && i < ulen; ++i) text.push_back(static_cast<char32_t>(u[i]));
    GlyphText classified = type3 ? type3_text_.text(*font, code, text) : classify_glyph_text(text);
    // Without a map the interpreter can trust, the font program may still say which
    // character each glyph draws.
    if (!type3 && (classified.unmapped || program_text_preferred(*font))) {
      if (auto from_program = program_text_.text(font, code)) {
        // Text from a one-byte map is accepted only where the existing text is bare codes;
        // elsewhere the earlier classification stands. Accepted text is classified again, as a
        // program can also name private-use characters.
        if (!from_program->from_byte_map || text_is_only_codes(*font)) {
          classified = classify_glyph_text(from_program->text);
        }
      }
    }
    run.text = std::move(classified.text);
    // Spaces are dropped outside the clip. A turned glyph's extent is not worked out, so
    // it must lie an em beyond.
    if (base::trim_white_space(run.text).empty() &&
        clipped_away(state, origin, measured.horizontal ? run.advance : 0, run.size,
                     measured.horizontal ? 0.5 : 0.5 + run.size)) {
      return std::nullopt;
    }
    run.unmapped = classified.unmapped ? 1 : 0;
    return measured;
  }

  // A cell's run of spaces going on under the next cell, cut off at its own border, would
  // split the next cell's words apart. Clipped letters stay: readers of the PDF's text get
  // them too. The clip's bounding box stands for the clip, so only glyphs surely outside go.
  static bool clipped_away(const GfxState& state, Point origin, double advance, double size, double slack) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    state.getClipBBox(&x0, &y0, &x1, &y1);
    // The advance can be negative, so the two ends are put in order first. Vertically the glyph is
    // taken to reach 0.8 of its size above the baseline and 0.2 below: size 10 at y = 100 covers
    // 92 to 102.
    const double left = std::min(origin.x, origin.x + advance), right = std::max(origin.x, origin.x + advance);
    return right < x0 - slack || left > x1 + slack || origin.y + 0.2 * size < y0 - slack ||
           origin.y - 0.8 * size > y1 + slack;
  }

  // Moves the pending glyphs to the page in the given colours, or to clip_text_ when they only
  // clip. Both pending lists are empty afterwards on either path, so no glyph is stored twice.
  void flush(int render, Rgb fill, Rgb stroke) {
    // The clip bit adds nothing here. Glyphs that only clip (7) wait for what is painted
    // through them next, a fill or a shading, which shows them.
    if (render == 7) {
      clip_text_.insert(clip_text_.end(), pending_.begin(), pending_.end());
      pending_.clear();
      pending_turned_.clear();
      return;
    }
    // The low two bits are 0 for fill, 1 for stroke, 2 for both and 3 for invisible. Mode 6, fill
    // and stroke plus clip, gives 2.
    const int mode = render & 3;
    auto emit = [&](Rgb colour) {
      for (const TextRun& pending : pending_) {
        TextRun run = pending;
        run.r = colour.r;
        run.g = colour.g;
        run.b = colour.b;
        out_.runs.push_back(std::move(run));
      }
      for (const TurnedRun& pending : pending_turned_) {
        TurnedRun turned = pending;
        turned.run.r = colour.r;
        turned.run.g = colour.g;
        turned.run.b = colour.b;
        out_.turned.push_back(std::move(turned));
      }
    };
    // Filled and stroked text is stored twice, the stroke-coloured copy after the fill-coloured
    // one. Invisible text meets neither condition and is left out.
    if (mode == 0 || mode == 2) emit(fill);
    if (mode == 1 || mode == 2) emit(stroke);
    pending_.clear();
    pending_turned_.clear();
  }

  // Sorts one solid paint by its clipped size: a large rectangle goes to rects, a small irregular
  // shape to boxes, and a large irregular fill asks for a page picture. Other paints leave no
  // record.
  void solid_path(const GfxState& state, PaintMode mode) {
    // A solid paint ends the wait for a pattern, so an older clip path must not be taken for the
    // path of a later one.
    clip_box_.reset();
    if (mode_ == ImageMode::Redo) return;
    const GfxPath* gfx = state.getPath();
    if (gfx == nullptr) return;
    const Path path = path_of(*gfx);
    // Only what the clip lets through is painted: a page-wide fill clipped to one cell
    // shades that cell alone.
    const Box box = clipped(state, transformed_bounds(path, ctm_of(state)));
    if (box.empty) return;
    const double w = box.x1 - box.x0, h = box.y1 - box.y0;
    // Both sides must be tiny for the mark to be dropped, so a long thin line goes on to the tests
    // below.
    if (w < 0.5 && h < 0.5) return;
    const Rgb colour = mode == PaintMode::Fill ? fill_rgb(state) : stroke_rgb(state);
    const double alpha = mode == PaintMode::Fill ? state.getFillOpacity() : state.getStrokeOpacity();
    // Paint less than half opaque is ignored: 0.5 quantises to 128 and stays, 0.49 gives 125 and
    // goes. It also leaves glyphs that wait in clip_text_ for a stronger paint.
    if (quantise(alpha) < 128) return;
    if (paints_clip_text(colour)) return;
    const bool axis_aligned = is_axis_aligned_polyline(path);
    if (mode == PaintMode::Fill && axis_aligned && w > 6 && h > 6) {
      out_.rects.push_back({box.x0, box.y0, box.x1, box.y1, colour.r, colour.g, colour.b});
      return;
    }
    // A filled circle 40 points across becomes a box, while one 100 by 40 forces the page picture.
    // Strokes never force it, but small ones are still kept as boxes.
    if (mode == PaintMode::Fill && !axis_aligned && (w > 64 || h > 64)) out_.force_picture = true;
    if (!axis_aligned && w >= 3 && w <= 64 && h >= 3 && h <= 64) out_.boxes.push_back({box.x0, box.y0, box.x1, box.y1});
  }

  // Intersects with the clip's bounding box. A box that only touches the clip, or has no width or
  // height, comes back empty.
  static Box clipped(const GfxState& state, Box box) {
    if (box.empty) return box;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    state.getClipBBox(&x0, &y0, &x1, &y1);
    box.x0 = std::max(box.x0, x0);
    box.y0 = std::max(box.y0, y0);
    box.x1 = std::min(box.x1, x1);
    box.y1 = std::min(box.y1, y1);
    if (!(box.x0 < box.x1) || !(box.y0 < box.y1)) box.empty = true;
    return box;
  }

  // The first paint after glyphs drawn as a clip only colours those glyphs: it is the
  // text's own paint, no fill under it. True when it was.
  bool paints_clip_text(std::optional<Rgb> colour) {
    if (clip_text_.empty()) return false;
    for (TextRun& run : clip_text_) {
      if (colour) {
        run.r = colour->r;
        run.g = colour->g;
        run.b = colour->b;
      }
      out_.runs.push_back(std::move(run));
    }
    clip_text_.clear();
    return true;
  }

  // Keeps the latest clip path, because the interpreter sets it right before the pattern or
  // shading that paints through it. Solid paints, patterns, shadings and images all discard it
  // again.
  void remember_clip(const GfxState& state, PaintMode mode) {
    clip_box_.reset();
    if (mode_ == ImageMode::Redo) return;
    const GfxPath* gfx = state.getPath();
    if (gfx == nullptr) return;
    const Box box = transformed_bounds(path_of(*gfx), ctm_of(state));
    if (!box.empty) clip_box_ = box;
    clip_mode_ = mode;
  }

  // A path painted with a pattern or shading: only its size matters.
  void patterned(const Box& box, PaintMode mode) {
    if (in_text_op_) return;  // the glyphs' own paint
    const double w = box.x1 - box.x0, h = box.y1 - box.y0;
    // Both sides must exceed 30 points: a patterned bar 200 by 20 is ignored, while a panel 200 by
    // 40 makes the page a picture. Patterned strokes don't count, however large.
    if (mode == PaintMode::Fill && w > 30 && h > 30) out_.force_picture = true;
  }

  bool shaded(const GfxState& state) {
    if (paints_clip_text(std::nullopt)) {
      clip_box_.reset();
      return true;
    }
    // By now the clip already includes the painted path, so its bounding box is the painted area.
    // A shading painted without a path of its own has no remembered clip and counts as a fill.
    Box box;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    state.getClipBBox(&x0, &y0, &x1, &y1);
    box.add({x0, y0});
    box.add({x1, y1});
    const PaintMode mode = clip_box_ ? clip_mode_ : PaintMode::Fill;
    clip_box_.reset();
    patterned(box, mode);
    return true;
  }

  void set_limit(std::string text) {
    // Later limits don't replace the first, so the message names what was exceeded first.
    if (!out_.limit_error) out_.limit_error = std::move(text);
  }

  // True when the image's data was read.
  bool place_image(const GfxState& state, const Source& source, const Mask* mask, const int* mask_colors) {
    clip_box_.reset();
    // Counted before any test can return, so a refused image takes a number too. If the second of
    // three images is refused, the third is still number 2 in both runs.
    const int order = next_order_++;
    if (mode_ == ImageMode::Redo) return redo_image(order, source, mask, mask_colors);
    if (!source.readable()) return false;
    // Multiplied in 64 bits: 70,000 by 70,000 is 4.9 billion, more than 32 bits can hold.
    // readable() has already ruled out negative sides.
    const std::uint64_t pixels = std::uint64_t{static_cast<std::uint32_t>(source.width)} *
                                 static_cast<std::uint32_t>(source.height);
    if (pixels > guards::kMaxPdfImagePixels) {
      set_limit(message("This PDF contains an image of {} megapixels, exceeding the safety limit of {} megapixels.",
                        pixels / 1'000'000, guards::kMaxPdfImagePixels / 1'000'000));
      return false;
    }
    const Box box = unit_square_box(state);
    // Pictures under two points on either side are left out before they cost any budget.
    if (box.x1 - box.x0 < 2 || box.y1 - box.y0 < 2) return false;
    std::uint64_t cost = pixels;
    // The mask is decoded as well, so it is charged: an image of 1000 by 1000 with a mask of 500
    // by 500 costs 1,250,000 pixels.
    if (mask != nullptr && mask->width > 0 && mask->height > 0) {
      cost += std::uint64_t{static_cast<std::uint32_t>(mask->width)} * static_cast<std::uint32_t>(mask->height);
    }
    if (!within_budget(cost)) return false;
    // Charged before decoding, so an image that then fails to decode still counts.
    decoded_ += cost;
    PlacedImage placed{{}, -1, box.x0, box.y0, box.x1, box.y1};
    if (mode_ == ImageMode::Defer) {
      placed.order = order;
      out_.images.push_back(std::move(placed));
      // Nothing was read from the stream, so inline data must still be skipped by the caller.
      return false;
    }
    auto file = picture_file(source, mask, mask_colors);
    // The stream has been used even though no picture came of it, hence true.
    if (!file) return true;
    placed.png = std::move(*file);
    out_.images.push_back(std::move(placed));
    return true;
  }

  // Encodes the image into the entry noted under the same number. The budget isn't charged again,
  // as a noted image passed it in the first run; a failed decode leaves the entry's bytes empty.
  bool redo_image(int order, const Source& source, const Mask* mask, const int* mask_colors) {
    const auto noted = std::find_if(redo_.begin(), redo_.end(), [&](const PlacedImage& p) { return p.order == order; });
    if (noted == redo_.end() || !source.readable()) return false;
    if (auto file = picture_file(source, mask, mask_colors)) noted->png = std::move(*file);
    return true;
  }

  // A photograph the PDF holds as a JPEG goes back into a JPEG: as a PNG it was several
  // times larger and its encoding took most of the page's time.
  static std::optional<std::vector<std::uint8_t>> picture_file(const Source& source, const Mask* mask,
                                                               const int* mask_colors) {
    // Any mask or colour key needs an alpha channel, which JPEG can't hold, so those images and
    // stencils become PNG even when their data is JPEG-coded.
    const bool photo = !source.stencil && mask == nullptr && mask_colors == nullptr && source.str->getKind() == strDCT;
    auto picture = decode(source, mask, mask_colors, photo ? image::Layout::Rgb : image::Layout::Rgba);
    if (!picture) return std::nullopt;
    auto file = photo ? image::encode_jpeg(*picture, kPhotoQuality) : image::encode_png_fast(*picture);
    if (!file) return std::nullopt;
    return std::move(*file);
  }

  // Tests a cost without charging it. With a page limit of 50 million and 30 million used, an
  // image of 25 million is refused, but a later one of 10 million still fits.
  bool within_budget(std::uint64_t cost) {
    if (decoded_ + cost > budget_.page_pixels) {
      set_limit(message("The images on one page of this PDF total more than {} megapixels, exceeding the safety limit.",
                        budget_.page_pixels / 1'000'000));
      return false;
    }
    // document_used covers earlier pages and decoded_ this one, so the two together are the
    // document's total so far.
    if (budget_.document_used + decoded_ + cost > budget_.document_pixels) {
      set_limit(message("The images of this PDF total more than {} megapixels, exceeding the safety limit.",
                        budget_.document_pixels / 1'000'000));
      return false;
    }
    return true;
  }

  static std::optional<image::Picture> decode(const Source& source, const Mask* mask, const int* mask_colors,
                                              image::Layout layout) {
    // A stencil has no colour map, so it must leave before the map is dereferenced.
    if (source.stencil) return decode_stencil(source);
    GfxImageColorMap& map = *source.color_map;
    const int comps = map.getNumPixelComps();
    const auto w = static_cast<std::uint32_t>(source.width);
    const auto h = static_cast<std::uint32_t>(source.height);
    const int step = image::channels(layout);
    image::Picture picture = image::blank_picture(w, h, layout);
    const std::optional<CmykToRgb> cmyk = CmykToRgb::make(map);
    ImageStream stream(source.str, source.width, comps, map.getBits());
    stream.reset();
    for (std::uint32_t y = 0; y < h; ++y) {
      // A missing row gives up the whole picture, so a half-filled one is never returned.
      unsigned char* line = stream.getLine();
      if (line == nullptr) {
        stream.close();
        return std::nullopt;
      }
      std::uint8_t* row = &picture.pixels[std::size_t{y} * w * step];
      // A colour key is compared with the raw samples of each pixel, so such an image takes the
      // slower loop, which works out alpha as well.
      if (cmyk && mask_colors == nullptr) {
        cmyk->line(line, row, w, step);
        if (step == 4) {
          for (std::uint32_t x = 0; x < w; ++x) row[std::size_t{x} * 4 + 3] = 255;
        }
        continue;
      }
      for (std::uint32_t x = 0; x < w; ++x) {
        const unsigned char* pixel = line + std::size_t{x} * static_cast<std::size_t>(comps);
        GfxRGB rgb{};
        map.getRGB(pixel, &rgb);
        std::uint8_t* out = row + std::size_t{x} * step;
        out[0] = colToByte(rgb.r);
        out[1] = colToByte(rgb.g);
        out[2] = colToByte(rgb.b);
        if (step == 4) out[3] = colour_key_alpha(pixel, comps, mask_colors);
      }
    }
    stream.close();
    // The mask writes to every fourth byte, so it needs the four-channel layout; picture_file
    // picks the three-channel one only when there is no mask.
    if (mask != nullptr && !apply_mask(*mask, picture)) return std::nullopt;
    return picture;
  }

  static std::optional<image::Picture> decode_stencil(const Source& source) {
    const auto w = static_cast<std::uint32_t>(source.width);
    const auto h = static_cast<std::uint32_t>(source.height);
    image::Picture picture = image::blank_picture(w, h, image::Layout::Rgba);
    const Rgb colour = source.stencil->colour;
    // One component of one bit: ImageStream unpacks it to one byte for each pixel, so line[x] is 0
    // or 1.
    ImageStream stream(source.str, source.width, 1, 1);
    stream.reset();
    for (std::uint32_t y = 0; y < h; ++y) {
      const unsigned char* line = stream.getLine();
      if (line == nullptr) {
        stream.close();
        return std::nullopt;
      }
      std::uint8_t* row = &picture.pixels[std::size_t{y} * w * 4];
      for (std::uint32_t x = 0; x < w; ++x) {
        std::uint8_t* out = row + std::size_t{x} * 4;
        out[0] = colour.r;
        out[1] = colour.g;
        out[2] = colour.b;
        // A 0 sample paints and a 1 leaves the pixel transparent, and `invert` swaps the two.
        // Transparent pixels carry the fill colour as well.
        out[3] = ((line[x] == 0) != source.stencil->invert) ? 255 : 0;
      }
    }
    stream.close();
    return picture;
  }

  // mask_colors holds a lowest and a highest value for each component, and a pixel vanishes only
  // if all components lie inside. With 250 to 255 for three components, (252, 255, 250) gets alpha
  // 0 and (252, 255, 249) stays at 255.
  static std::uint8_t colour_key_alpha(const unsigned char* pixel, int comps, const int* mask_colors) {
    if (mask_colors == nullptr) return 255;
    for (int k = 0; k < comps; ++k) {
      if (pixel[k] < mask_colors[2 * k] || pixel[k] > mask_colors[2 * k + 1]) return 255;
    }
    return 0;
  }

  // A mask of another size is sampled at the nearest pixel, so its alpha stays aligned
  // with the image it belongs to.
  static bool apply_mask(const Mask& mask, image::Picture& picture) {
    // A mask without data or size leaves the picture opaque, which isn't a failure. A mask that
    // breaks off below returns false, and decode then discards the picture.
    if (mask.str == nullptr || mask.width <= 0 || mask.height <= 0) return true;
    const auto mw = static_cast<std::uint32_t>(mask.width);
    const auto mh = static_cast<std::uint32_t>(mask.height);
    std::vector<std::uint8_t> alpha(std::size_t{mw} * mh);
    const int bits = mask.color_map != nullptr ? mask.color_map->getBits() : 1;
    const int comps = mask.color_map != nullptr ? mask.color_map->getNumPixelComps() : 1;
    ImageStream stream(mask.str, mask.width, comps, bits);
    stream.reset();
    for (std::uint32_t y = 0; y < mh; ++y) {
      unsigned char* line = stream.getLine();
      if (line == nullptr) {
        stream.close();
        return false;
      }
      for (std::uint32_t x = 0; x < mw; ++x) {
        const unsigned char* sample = line + std::size_t{x} * static_cast<std::size_t>(comps);
        std::uint8_t a = 0;
        if (mask.color_map != nullptr) {
          GfxGray gray = 0;
          mask.color_map->getGray(sample, &gray);
          a = colToByte(gray);
        } else {
          a = ((sample[0] == 0) != mask.invert) ? 255 : 0;
        }
        alpha[std::size_t{y} * mw + x] = a;
      }
    }
    stream.close();
    for (std::uint32_t y = 0; y < picture.height; ++y) {
      // Scales by integer division, which stays below the mask's height: with a mask 50 rows high
      // and a picture of 100, row 99 reads mask row 49. The 64-bit product can't overflow.
      const std::uint64_t my = std::uint64_t{y} * mh / picture.height;
      for (std::uint32_t x = 0; x < picture.width; ++x) {
        const std::uint64_t mx = std::uint64_t{x} * mw / picture.width;
        picture.pixels[(std::size_t{y} * picture.width + x) * 4 + 3] = alpha[my * mw + mx];
      }
    }
    return true;
  }

  PageContent& out_;
  const ImageBudget budget_;
  pdf::DrawBudget draw_budget_;
  // Starts at zero for each device, so it is the page's own sum; document_used carries the earlier
  // pages.
  std::uint64_t decoded_ = 0;
  const ImageMode mode_;
  std::span<PlacedImage> redo_;
  // Must advance in the same way in the Defer and Redo runs, as it is the one link between a noted
  // image and its data.
  int next_order_ = 0;

  bool in_text_op_ = false;
  int op_render_ = 0;
  Rgb op_fill_, op_stroke_;
  std::deque<double> widths_;  // advances of the current string's glyphs, in ems
  std::vector<TextRun> pending_;  // the operator's glyphs, coloured when it ends
  std::vector<TurnedRun> pending_turned_;
  // Belongs to the document and outlives this device, so programs read for one page serve later
  // ones.
  FontProgramText& program_text_;
  Type3Text type3_text_;

  // The path a pattern may be about to paint, with its mode in clip_mode_; that mode means nothing
  // while this is empty.
  std::optional<Box> clip_box_;
  std::vector<TextRun> clip_text_;  // glyphs drawn as a clip only, not yet painted
  PaintMode clip_mode_ = PaintMode::Fill;
};

}  // namespace

// Reads the page with the zero-based `index`. `decoded_pixels` is overwritten with this page's
// count, not added to, so keeping document_used up to date is the caller's part.
PageContent read_page_content(const PdfDocument& document, int index, const ImageBudget& budget,
                              std::uint64_t& decoded_pixels, bool defer) {
  PageContent content;
  // Renews the page's allowance of font programs before the first glyph; without it a long
  // document would stop reading new programs after the first few pages.
  document.font_programs().start_page();
  PageContentDevice device(content, document.font_programs(), document.doc().getXRef(), budget,
                           defer ? ImageMode::Defer : ImageMode::Eager);
  // 72 dpi: device space is page space in points, y downward from the visible top-left.
  document.doc().displayPage(&device, index + 1, 72.0, 72.0, 0, false, true, false, pdf::DrawBudget::abort_check,
                             &device.draw_budget());
  // An image limit noted during the run takes precedence over the message about the page's work.
  if (device.draw_budget().exceeded() && !content.limit_error) {
    content.limit_error = pdf::page_work_exceeded(static_cast<std::uint64_t>(index) + 1);
  }
  decoded_pixels = device.decoded_pixels();
  return content;
}

// Fills in the pictures that read_page_content only noted. `images` may be a selection in any
// order, since each is found by its number.
void encode_deferred_images(const PdfDocument& document, int index, std::span<PlacedImage> images) {
  // Skips the second run over the page when nothing is waiting.
  if (std::none_of(images.begin(), images.end(), [](const PlacedImage& p) { return p.order >= 0 && p.png.empty(); })) {
    return;
  }
  PageContent unused;
  // Redo stores no text and checks no image budget, so an empty content, no XRef and a default
  // budget are enough.
  PageContentDevice device(unused, document.font_programs(), nullptr, {}, ImageMode::Redo, images);
  // The page box, rotation and resolution match the first run, so the interpreter meets the images
  // in the same order.
  document.doc().displayPage(&device, index + 1, 72.0, 72.0, 0, false, true, false, pdf::DrawBudget::abort_check,
                             &device.draw_budget());
  // Cleared for failed images too: one with no bytes and order -1 could not be encoded, and a
  // repeated call won't try it again.
  for (PlacedImage& placed : images) placed.order = -1;
}

}  // namespace qv::convert::pdf_word
