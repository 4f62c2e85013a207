/*
 * Builds slide XML and media parts for a test deck, runs the built qv on the zipped deck, and
 * turns one page of the resulting PDF into pixels or text to check. Shapes and pictures must be in
 * the parts before conversion, and the page is drawn from the path the conversion returns.
 * Positions are in points throughout: they become EMU in the XML, and pages are drawn at 72 dpi,
 * so one pixel is one point and a shape placed at (100, 100) is looked up there.
 */
#include "deck_render.h"

#include <gtest/gtest.h>

#include "image/encode.h"
#include "image/picture.h"

namespace kestrevane::parser::pptx::looks {

// A missing needle fails the test but leaves only this helper, so the caller runs on with its text
// unchanged. The ASSERT needs the void return type.
void replace_first(std::string& text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// 12700 EMU make one point, so 20 pt gives 254000; fractions of an EMU are cut off.
std::string emu(double pt) { return std::to_string(static_cast<long long>(pt * 12700)); }

// The attributes are pasted straight after the tag name, so a non-empty string must start with a
// space, as in " flipH=\"1\"".
std::string xfrm(double x, double y, double w, double h, const std::string& attributes) {
  return "<a:xfrm" + attributes + "><a:off x=\"" + emu(x) + "\" y=\"" + emu(y) + "\"/><a:ext cx=\"" + emu(w) +
         "\" cy=\"" + emu(h) + "\"/></a:xfrm>";
}

// Tests swap the fill, the empty line and the effect reference by exact text, so changing the
// spelling here makes their replacements fail.
std::string preset_shape(const std::string& preset, double x, double y, double w, double h,
                         const std::string& xfrm_attributes, const std::string& fill) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"Shape 3\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" +
         xfrm(x, y, w, h, xfrm_attributes) + "<a:prstGeom prst=\"" + preset +
         "\"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val=\"" + fill +
         "\"/></a:solidFill><a:ln><a:noFill/></a:ln></p:spPr><p:style><a:lnRef idx=\"2\"><a:schemeClr "
         "val=\"accent1\"><a:shade val=\"50000\"/></a:schemeClr></a:lnRef><a:fillRef idx=\"1\"><a:schemeClr "
         "val=\"accent1\"/></a:fillRef><a:effectRef idx=\"0\"><a:schemeClr val=\"accent1\"/></a:effectRef>"
         "<a:fontRef idx=\"minor\"><a:schemeClr val=\"lt1\"/></a:fontRef></p:style><p:txBody><a:bodyPr rtlCol=\"0\" "
         "anchor=\"ctr\"/><a:lstStyle/><a:p><a:pPr algn=\"ctr\"/><a:endParaRPr lang=\"en-US\"/></a:p></p:txBody></p:sp>";
}

// The PDF path is returned even when the command fails, so check exit_code before reading it.
Converted convert(const rt::TempDir& dir, const testing::Parts& parts) {
  rt::write_bytes(dir.path() / "deck.pptx", testing::zip_parts(parts));
  const auto result =
      rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "deck.pptx").string() + "' pdf 2>&1");
  return {result.exit_code, result.out, dir.path() / "deck.pdf"};
}

std::array<int, 3> Raster::at(double x, double y) const {
  const int column = static_cast<int>(x), row = static_cast<int>(y);
  // A point outside the raster gives -1 in each channel, a value no pixel has.
  if (column < 0 || row < 0 || column >= width || row >= height) return {-1, -1, -1};
  const std::size_t i = (static_cast<std::size_t>(row) * width + column) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

Raster render_page(const fs::path& pdf, int page, const fs::path& dir) {
  const std::string p = std::to_string(page);
  const fs::path prefix = dir / ("page" + p);
  // With -singlefile the output is named prefix.ppm, without a page number added.
  rt::run_command("pdftoppm -f " + p + " -l " + p + " -r 72 -singlefile '" + pdf.string() + "' '" + prefix.string() +
                  "' 2>&1");
  const auto bytes = rt::read_bytes(prefix.string() + ".ppm");
  Raster raster;
  // P6 header: magic, width, height, maxval, each ended by one white-space byte.
  std::array<int, 3> fields{};
  std::size_t pos = 2;
  for (int& field : fields) {
    while (pos < bytes.size() && (bytes[pos] == ' ' || bytes[pos] == '\n')) ++pos;
    while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9') field = field * 10 + (bytes[pos++] - '0');
  }
  // Skips exactly one byte, since the first pixel bytes may themselves equal a space or newline.
  ++pos;
  raster.width = fields[0];
  raster.height = fields[1];
  // An empty file leaves pos at 3, beyond its end, and is not copied from.
  if (pos <= bytes.size()) raster.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end());
  if (raster.rgb.size() < static_cast<std::size_t>(raster.width) * raster.height * 3) raster = {};
  return raster;
}

// The bounds of these tests leave gaps: a half blend of red and blue, (128, 0, 128), passes none
// of them.
bool is_white(const std::array<int, 3>& c) { return c[0] > 235 && c[1] > 235 && c[2] > 235; }
bool is_red(const std::array<int, 3>& c) { return c[0] > 200 && c[1] < 60 && c[2] < 60; }
bool is_blue(const std::array<int, 3>& c) { return c[0] < 60 && c[1] < 60 && c[2] > 200; }
bool is_green(const std::array<int, 3>& c) { return c[0] < 60 && c[1] > 200 && c[2] < 60; }
bool is_dark(const std::array<int, 3>& c) { return c[0] < 80 && c[1] < 80 && c[2] < 80; }

std::string page_text(const fs::path& pdf, int page) {
  const std::string p = std::to_string(page);
  return rt::run_command("pdftotext -f " + p + " -l " + p + " '" + pdf.string() + "' - 2>&1").out;
}

bool tools_present() { return rt::tool_available("pdftoppm") && rt::tool_available("pdftotext"); }

void add_slide_media(testing::Parts& parts, const std::vector<std::tuple<std::string, std::string, std::vector<std::uint8_t>>>& media) {
  std::string rels =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rIdL\" Type=\"x\" Target=\"../slideLayouts/slideLayout1.xml\"/>";
  for (const auto& [id, name, bytes] : media) {
    rels += "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "image\" Target=\"../media/" + name + "\"/>";
    parts["ppt/media/" + name] = std::string(bytes.begin(), bytes.end());
  }
  // Replaces the first slide's whole relationship part, which is why the layout's rIdL is written
  // again above; a second call drops the media ids of the first.
  parts["ppt/slides/_rels/slide1.xml.rels"] = rels + "</Relationships>";
}

std::vector<std::uint8_t> red_blue_png(std::uint32_t side) {
  auto picture = qv::image::blank_picture(side, side, qv::image::Layout::Rgb);
  for (std::uint32_t i = 0; i < side * side; ++i) {
    // i % side is the column: for side 24, columns 0 to 11 are red and 12 to 23 blue. An odd side
    // gives blue the extra column.
    const bool left = i % side < side / 2;
    picture.pixels[i * 3] = left ? 255 : 0;
    picture.pixels[i * 3 + 2] = left ? 0 : 255;
  }
  return qv::image::encode_png(picture).value();
}

}  // namespace kestrevane::parser::pptx::looks
