// The DOCX reader's parse of a generated 50,000-paragraph document in two sections, with
// styles, numbering, a header and a footer: the document part is read once and scanned
// by each pre-scan pass, each header converted once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/parser/docx/docx_parser.h"
#include "kestrevane/parser/docx/walk/lists.h"
#include "zip/writer.h"

namespace {

// Times two steps of the DOCX reader on inputs built in memory before the clock starts: the parse
// of a whole package, and the grouping of list paragraphs on its own. The package's parts are tied
// by ids: paragraphs name styles and a numbering instance, and section properties name the header
// and footer relationships, so an id changed in one part must be changed in the others. The
// grouping benchmark skips the XML and fills the reader's own structures directly.
constexpr std::size_t kParagraphs = 50'000;
constexpr std::string_view kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Both sections use the same header and footer ids, so they share one header part and one footer
// part. Page measures are twentieths of a point: 12240 by 15840 is 612 by 792 points, and 1440 is
// a one-inch margin.
std::string section_properties(bool continuous) {
  std::string out = "<w:sectPr>";
  out += "<w:headerReference w:type=\"default\" r:id=\"rIdHeader\"/><w:footerReference w:type=\"default\" "
         "r:id=\"rIdFooter\"/>";
  if (continuous) out += "<w:type w:val=\"continuous\"/>";
  out += "<w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
         "w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/><w:cols w:space=\"720\"/></w:sectPr>";
  return out;
}

std::string document_part() {
  std::string body;
  // Room for about 420 bytes a paragraph, 21 MB in all, spares repeated copying as the body grows.
  // It is only an estimate, and a longer body would still fit.
  body.reserve(kParagraphs * 420);
  for (std::size_t i = 0; i < kParagraphs; ++i) {
    body += "<w:p w:rsidR=\"00A1B2C3\"><w:pPr><w:pStyle w:val=\"";
    body += i % 9 == 0 ? "Heading1" : "Normal";
    body += "\"/>";
    if (i % 13 == 0) body += "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>";
    // Section properties inside a paragraph end the section there. This is paragraph 24,999
    // counted from 0, so the first section has 25,000 paragraphs, and the rest belong to the
    // continuous section whose properties close the body.
    if (i + 1 == kParagraphs / 2) body += section_properties(false);
    body += "</w:pPr><w:r><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/>";
    if (i % 3 == 0) body += "<w:b/>";
    body += "<w:sz w:val=\"22\"/></w:rPr><w:t xml:space=\"preserve\">Paragraph ";
    body += std::to_string(i);
    // The tab splits the text over a second run, and the escaped ampersand gives the reader an
    // entity to decode in every paragraph.
    body += " of the generated report, with enough words to wrap onto a second line.</w:t></w:r>"
            "<w:r><w:tab/><w:t>R&amp;D</w:t></w:r></w:p>";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document xmlns:w=\"" + std::string(kW) +
         "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" + body +
         section_properties(true) + "</w:body></w:document>";
}

std::vector<std::uint8_t> package() {
  const std::string w(kW);
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  qv::zip::Writer writer;
  const auto add = [&](std::string_view name, const std::string& text) { (void)writer.add(name, text); };
  add("[Content_Types].xml",
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
      "ContentType=\"application/xml\"/></Types>");
  // The ids must be the ones section_properties writes, and the targets are relative to the word
  // folder.
  add("word/_rels/document.xml.rels",
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rIdHeader\" Type=\"" + rel + "header\" Target=\"header1.xml\"/>"
      "<Relationship Id=\"rIdFooter\" Type=\"" + rel + "footer\" Target=\"footer1.xml\"/></Relationships>");
  // Heading1 builds on Normal and overrides its size. Sizes are in half points, so 22 is 11 pt and
  // 32 is 16 pt.
  add("word/styles.xml",
      "<w:styles xmlns:w=\"" + w + "\"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\"/>"
      "<w:sz w:val=\"22\"/><w:lang w:val=\"en-US\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing "
      "w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:basedOn w:val=\"Normal\"/><w:pPr><w:outlineLvl "
      "w:val=\"0\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style></w:styles>");
  add("word/settings.xml", "<w:settings xmlns:w=\"" + w + "\"><w:defaultTabStop w:val=\"720\"/></w:settings>");
  // Instance 1 points to abstract list 0, which defines level 0 alone, the one level document_part
  // uses.
  add("word/numbering.xml",
      "<w:numbering xmlns:w=\"" + w + "\"><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start "
      "w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum><w:num "
      "w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>");
  add("word/header1.xml", "<w:hdr xmlns:w=\"" + w + "\"><w:p><w:r><w:t>Report header</w:t></w:r></w:p></w:hdr>");
  add("word/footer1.xml", "<w:ftr xmlns:w=\"" + w + "\"><w:p><w:r><w:t>Footer</w:t></w:r></w:p></w:ftr>");
  add("word/document.xml", document_part());
  auto bytes = writer.finish();
  // When the writer fails, the result is an empty vector, and parse_docx is then handed no bytes.
  return bytes ? std::move(bytes).value() : std::vector<std::uint8_t>{};
}

void BM_ParseDocx(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = package();
  for (auto _ : state) {
    auto parsed = kestrevane::parser::docx::parse_docx(bytes);
    if (!parsed) {
      // SkipWithError does not leave the loop by itself, so the break is needed before `parsed` is
      // used.
      state.SkipWithError(parsed.error().display().c_str());
      break;
    }
    benchmark::DoNotOptimize(parsed->document.pages.size());
  }
  // The rate is measured against the finished package's size, not the length of the XML put into
  // it.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseDocx)->Unit(benchmark::kMillisecond);

// 20,000 list paragraphs over two numbering instances of one abstract list and a bullet
// list, levels 0 to 3, every 50th paragraph plain: the grouping must stay linear.
void BM_GroupSectionLists(benchmark::State& state) {
  using namespace kestrevane;
  parser::docx::NumberingDefinitions numbering;
  for (const std::uint64_t num_id : {1, 2, 3}) {
    // Instances 1 and 2 share abstract list 0, and instance 3 has abstract list 1, the bullets.
    // Neighbouring items can thus differ in instance yet share an abstract list.
    parser::docx::NumberingDefinition definition{num_id == 3 ? 1u : 0u, {}};
    for (std::uint32_t level = 0; level < 4; ++level) {
      parser::docx::NumberingLevel entry;
      entry.number_format = num_id == 3 ? "bullet" : "decimal";
      entry.level_text = "%" + std::to_string(level + 1) + ".";
      entry.start = 1;
      entry.list_style.bullet = num_id == 3;
      // The left indents are 36, 72, 108 and 144, each with a first line hanging 18 back, so level
      // 0 starts its first line at 18.
      entry.paragraph_style.indent_left = 36.0 * (level + 1);
      entry.paragraph_style.first_line_indent = -18.0;
      definition.levels.emplace(level, std::move(entry));
    }
    numbering.emplace(num_id, std::move(definition));
  }
  std::vector<parser::docx::BodyItem> items;
  for (std::size_t i = 0; i < 20'000; ++i) {
    parser::docx::BodyItem item;
    model::Paragraph paragraph;
    paragraph.runs.push_back(model::Run{"Item " + std::to_string(i), {}, {}, {}, {}});
    // Items 0, 50, 100 and so on keep the default list fields, so at most 49 list items follow one
    // another.
    if (i % 50 != 0) {
      item.flag = 1;
      // Seven items in a row share an instance: 0 to 6 use 1, 7 to 13 use 2, 14 to 20 use 3, and
      // 21 is back at 1. The level equals i % 4, so it climbs from 0 to 3 and drops back, giving
      // nested lists to open and close throughout.
      item.num_id = 1 + (i / 7) % 3;
      item.level = static_cast<std::uint32_t>((i * 5) % 4);
    }
    item.blocks.push_back(model::Block{std::move(paragraph)});
    items.push_back(std::move(item));
  }
  for (auto _ : state) {
    auto blocks = parser::docx::group_section_lists(items, numbering);
    benchmark::DoNotOptimize(blocks.size());
  }
}
BENCHMARK(BM_GroupSectionLists)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
