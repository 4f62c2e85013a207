// The PPTX reader on generated decks: one slide of 10,000 shapes, 200 slides over a
// master with a large picture, and the SmartArt preset rewrite of a 500-shape drawing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kestrevane/parser/pptx/pptx_deck_smartart.h"
#include "kestrevane/parser/pptx/pptx_parser.h"
#include "zip/writer.h"

namespace {

// The leading space lets this follow an element name directly, as in "<p:sld" + kNs.
const std::string kNs =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

std::string rels(const std::string& body) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + body +
         "</Relationships>";
}

// Target is relative to the folder of the part that owns the relationship, which is why slides,
// layouts and the master reach each other through "../" while the presentation part does not.
// Neither argument is escaped, so callers pass plain ids and paths.
std::string rel(const std::string& id, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"http://x/" + id + "\" Target=\"" + target + "\"/>";
}

// Shapes sit on a grid of 100 columns and 60 rows with a pitch of 91440 EMU, a tenth of an inch,
// so they touch without overlapping and stay inside the slide. Shape 250 goes to column 50, row 2:
// x = 4572000, y = 182880. From shape 6000 on the grid starts again at the top left, so later
// shapes cover earlier ones. Ids start at 2 because tree() gives 1 to the root group.
std::string shape(std::size_t i) {
  const std::string x = std::to_string((i % 100) * 91440), y = std::to_string((i / 100 % 60) * 91440);
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(i + 2) + "\" name=\"S\"/><p:cNvSpPr/><p:nvPr/>"
         "</p:nvSpPr><p:spPr><a:xfrm><a:off x=\"" + x + "\" y=\"" + y + "\"/><a:ext cx=\"91440\" cy=\"91440\"/>"
         "</a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:solidFill><a:schemeClr val=\"accent1\"/>"
         "</a:solidFill></p:spPr><p:txBody><a:bodyPr/><a:p><a:r><a:rPr sz=\"800\"/><a:t>" + std::to_string(i) +
         "</a:t></a:r></a:p></p:txBody></p:sp>";
}

// Wraps the children in the root group that a slide, layout and master share. An empty string
// gives a valid tree without shapes, which is what the layout uses.
std::string tree(const std::string& children) {
  return "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
         "<p:grpSpPr/>" + children + "</p:spTree></p:cSld>";
}

// `slides` slides, each holding `shapes` shapes; the master holds a picture of `picture_bytes`.
std::vector<std::uint8_t> deck(std::size_t slides, std::size_t shapes, std::size_t picture_bytes) {
  qv::zip::Writer writer;
  const auto add = [&](const std::string& name, const std::string& text) { (void)writer.add(name, std::string_view(text)); };
  std::string ids, pres_rels = rel("rIdM", "slideMasters/slideMaster1.xml") + rel("rIdT", "theme/theme1.xml");
  std::string body;
  // The shape markup is built once and repeated in every slide, so shape ids are unique within a
  // slide but not across the deck.
  for (std::size_t i = 0; i < shapes; ++i) body += shape(i);
  for (std::size_t s = 1; s <= slides; ++s) {
    // Slide ids start at 256, the lowest value the format allows, so slide 1 gets 255 + 1. The
    // r:id must match the relationship added on the next line, since that is how a list entry
    // finds its slide part.
    ids += "<p:sldId id=\"" + std::to_string(255 + s) + "\" r:id=\"rIdS" + std::to_string(s) + "\"/>";
    pres_rels += rel("rIdS" + std::to_string(s), "slides/slide" + std::to_string(s) + ".xml");
    add("ppt/slides/slide" + std::to_string(s) + ".xml", "<p:sld" + kNs + ">" + tree(body) + "</p:sld>");
    // Every slide names the same layout, the layout names the master, and the master names the
    // theme and the picture. Each slide therefore reaches the picture through two shared parts.
    add("ppt/slides/_rels/slide" + std::to_string(s) + ".xml.rels", rels(rel("rIdL", "../slideLayouts/slideLayout1.xml")));
  }
  // Written after the loop because the slide list and the presentation's relationships are
  // complete only then.
  add("ppt/presentation.xml", "<p:presentation" + kNs + "><p:sldIdLst>" + ids +
                                  "</p:sldIdLst><p:sldSz cx=\"12192000\" cy=\"6858000\"/></p:presentation>");
  add("ppt/_rels/presentation.xml.rels", rels(pres_rels));
  // A picture the size of the whole slide. Its rIdP is resolved through the master's own
  // relationships, written below, not through those of a slide.
  const std::string picture =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"2\" name=\"P\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
      "<a:blip r:embed=\"rIdP\"/></p:blipFill><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"12192000\" "
      "cy=\"6858000\"/></a:xfrm></p:spPr></p:pic>";
  add("ppt/slideMasters/slideMaster1.xml", "<p:sldMaster" + kNs + ">" + tree(picture) + "</p:sldMaster>");
  add("ppt/slideMasters/_rels/slideMaster1.xml.rels",
      rels(rel("rIdT", "../theme/theme1.xml") + rel("rIdP", "../media/photo.png")));
  add("ppt/slideLayouts/slideLayout1.xml", "<p:sldLayout" + kNs + ">" + tree("") + "</p:sldLayout>");
  add("ppt/slideLayouts/_rels/slideLayout1.xml.rels", rels(rel("rIdM", "../slideMasters/slideMaster1.xml")));
  // The scheme defines accent1 because the shapes take their fill from it.
  add("ppt/theme/theme1.xml",
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements><a:clrScheme>"
      "<a:dk1><a:srgbClr val=\"000000\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1><a:accent1>"
      "<a:srgbClr val=\"4472C4\"/></a:accent1></a:clrScheme></a:themeElements></a:theme>");
  // Only the signature is real PNG data; the rest is filler up to the requested size, so the
  // picture can be recognised by its first bytes but not decoded. A size below 8 would cut the
  // signature short.
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png.resize(picture_bytes, '\x42');
  add("ppt/media/photo.png", png);
  return std::move(writer.finish()).value();
}

// The parser is built once and reused, so its construction stays out of the timing.
void parse(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  const kestrevane::parser::pptx::PptxParser parser;
  for (auto _ : state) {
    auto parsed = parser.parse(bytes, {});
    benchmark::DoNotOptimize(parsed);
  }
  // Throughput is counted in bytes of the finished package, not of the XML inside it.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_SlideOfTenThousandShapes(benchmark::State& state) {
  // The library may call this function several times while it looks for an iteration count; the
  // static keeps the deck from being generated again on each call.
  static const auto bytes = deck(1, 10'000, 1024);
  parse(state, bytes);
}
BENCHMARK(BM_SlideOfTenThousandShapes)->Unit(benchmark::kMillisecond);

void BM_TwoHundredSlidesOverAPictureMaster(benchmark::State& state) {
  // The picture is 8 MiB and the slides hold only five shapes each, so work repeated per slide on
  // the master's picture would dominate: 200 copies would come to 1600 MiB.
  static const auto bytes = deck(200, 5, 8 << 20);
  parse(state, bytes);
}
BENCHMARK(BM_TwoHundredSlidesOverAPictureMaster)->Unit(benchmark::kMillisecond);

void BM_SmartArtPresetRewrite(benchmark::State& state) {
  static const std::string drawing = [] {
    const char* presets[] = {"rect", "ellipse", "cloud", "wedgeEllipseCallout", "accentBorderCallout1"};
    std::string out = "<dsp:drawing xmlns:dsp=\"http://schemas.microsoft.com/office/drawing/2008/diagram\" "
                      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><dsp:spTree>";
    // The five presets take turns, so each appears 100 times among the 500 shapes.
    for (int i = 0; i < 500; ++i)
      out += std::string("<dsp:sp><dsp:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"91440\" cy=\"91440\"/></a:xfrm>"
                         "<a:prstGeom prst=\"") + presets[i % 5] + "\"><a:avLst/></a:prstGeom></dsp:spPr></dsp:sp>";
    return out + "</dsp:spTree></dsp:drawing>";
  }();
  for (auto _ : state) {
    // A new list for each iteration, so warnings from earlier rewrites do not pile up.
    std::vector<kestrevane::ConversionWarning> warnings;
    auto rewritten = kestrevane::parser::pptx::rewrite_cached_presets(drawing, warnings);
    benchmark::DoNotOptimize(rewritten);
  }
}
BENCHMARK(BM_SmartArtPresetRewrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
