// Every raw-XML scanner of a Word story part over a generated document of 50,000
// paragraphs: tables with header rows, anchored shapes with text boxes, inline pictures,
// VML, tracked changes, and a 50,000-style basedOn chain for contextual spacing.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "kestrevane/parser/docx/prescan/scan_part.h"

namespace {

// Generates a document part and a styles part once, then times scan_docx_part over both together.
// The paragraphs mix plain text, tables, drawings and VML so that one pass meets each construct,
// and each paragraph names a style in one long inheritance chain. The two counts are linked: with
// as many styles as paragraphs, no two paragraphs share a style, so each asks about a different
// place in the chain.
constexpr std::size_t kParagraphs = 50'000;
constexpr std::size_t kStyles = 50'000;

std::string style_part() {
  std::string out = R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)";
  out.reserve(kStyles * 110);
  // Style i is based on style i + 1, and only the last one, s50000, written after the loop, sets
  // contextual spacing. Finding the value for s0 means following 50,000 links, so a scanner that
  // walked the chain afresh for each style would take quadratic time.
  for (std::size_t i = 0; i < kStyles; ++i) {
    out += R"(<w:style w:type="paragraph" w:styleId="s)" + std::to_string(i) + R"("><w:basedOn w:val="s)" +
           std::to_string(i + 1) + R"("/></w:style>)";
  }
  out += R"(<w:style w:type="paragraph" w:styleId="s)" + std::to_string(kStyles) +
         R"("><w:pPr><w:contextualSpacing/></w:pPr></w:style></w:styles>)";
  return out;
}

// Even numbers give an inline picture with a crop, odd ones an anchored shape with a text box.
// Lengths are in EMU, 12,700 to a point, so the shape is 72 by 36 points. The text box holds a
// paragraph of its own, which nests one w:p inside another.
std::string drawing(std::size_t i) {
  if (i % 2 == 0) {
    return R"(<w:drawing><wp:inline><wp:docPr id="1" name="p"/><a:graphic><a:graphicData><pic:pic><pic:blipFill>)"
           R"(<a:blip r:embed="rId1"/><a:srcRect l="1000"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing>)";
  }
  return R"(<w:drawing><wp:anchor distT="114300" behindDoc="0"><wp:positionH relativeFrom="column"><wp:posOffset>12700</wp:posOffset></wp:positionH>)"
         R"(<wp:positionV relativeFrom="paragraph"><wp:align>top</wp:align></wp:positionV><wp:extent cx="914400" cy="457200"/><wp:wrapSquare/>)"
         R"(<a:graphic><a:graphicData><wps:wsp><wps:spPr><a:prstGeom prst="rect"/><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill><a:ln w="12700"/></wps:spPr>)"
         R"(<wps:txbx><w:txbxContent><w:p><w:r><w:t>box</w:t></w:r></w:p></w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing>)";
}

std::string document_part() {
  std::string body;
  body.reserve(kParagraphs * 400);
  for (std::size_t i = 0; i < kParagraphs; ++i) {
    // The modulo keeps the name within the defined styles even if there were more paragraphs than
    // styles.
    const std::string style = "s" + std::to_string(i % kStyles);
    // The paragraph is left open here, and each branch below adds its content and then the closing
    // tag. The w:del in the run properties marks the paragraph mark itself as deleted, the tracked
    // change.
    const std::string paragraph = R"(<w:p><w:pPr><w:pStyle w:val=")" + style +
                                  R"("/><w:shd w:fill="FFFF00"/><w:rPr><w:del/></w:rPr></w:pPr><w:r><w:t>text</w:t></w:r>)";
    // The order of the tests decides the overlaps: 350 is a multiple of both 50 and 7 and becomes
    // a table, and 77 becomes a drawing, not VML. There are 1,000 tables of one row each, and that
    // row is a header row.
    if (i % 50 == 0) {
      body += R"(<w:tbl><w:tblPr><w:tblStyle w:val="Grid"/><w:tblLook w:firstRow="1"/></w:tblPr>)"
              R"(<w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc>)" + paragraph + "</w:p></w:tc></w:tr></w:tbl>";
    } else if (i % 7 == 0) {
      body += paragraph + "<w:r>" + drawing(i) + "</w:r></w:p>";
    } else if (i % 11 == 0) {
      body += paragraph + R"(<w:r><w:pict><v:shape><v:textbox><w:txbxContent><w:p/></w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>)";
    } else {
      body += paragraph + "</w:p>";
    }
  }
  return R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
         R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")"
         R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
         R"( xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture")"
         R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
         R"( xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape")"
         R"( xmlns:v="urn:schemas-microsoft-com:vml"><w:body>)" +
         body + "</w:body></w:document>";
}

void BM_DocxPartScanners(benchmark::State& state) {
  const std::string document = document_part();
  const std::string styles = style_part();
  for (auto _ : state) {
    // The parts are passed by address and belong to this function, so the strings must stay alive
    // and unchanged across the iterations.
    auto scans = kestrevane::parser::docx::scan_docx_part(&document, &styles, nullptr);
    benchmark::DoNotOptimize(scans);
  }
  // Both parts count towards the rate, since each call is given both.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (document.size() + styles.size())));
}
BENCHMARK(BM_DocxPartScanners)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
