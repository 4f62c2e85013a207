// Tokenising speed of our reader against libxml2's text reader, on the same in-memory
// WordprocessingML-like document part.
#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "kestrevane/xml/reader.h"

namespace {

// 64 MiB, or 67,108,864 bytes: the size at which the generator stops adding blocks, not an exact
// length.
constexpr std::size_t kTargetBytes = 64u << 20;

// Appends one paragraph whose content depends on i alone, so each run of the program measures the
// same bytes. The remainders of i decide the style, the bold run, the entities and the bookmark,
// which varies the markup without a random source.
void append_paragraph(std::string& out, std::size_t i) {
  static constexpr std::string_view kWords[] = {
      "Lorem", "ipsum", "dolor", "sit", "amet,", "consectetur", "adipiscing", "elit,",
      "sed", "do", "eiusmod", "tempor", "incididunt", "ut", "labore", "et", "dolore"};
  out += "<w:p w:rsidR=\"00A1B2C3\" w:rsidRDefault=\"00D4E5F6\" w14:paraId=\"";
  out += std::to_string(0x10000000 + i);
  out += "\"><w:pPr><w:pStyle w:val=\"";
  out += (i % 7 == 0) ? "Heading1" : "Normal";
  out += "\"/><w:spacing w:before=\"120\" w:after=\"240\" w:line=\"276\" w:lineRule=\"auto\"/>"
         "<w:jc w:val=\"both\"/></w:pPr>";
  for (std::size_t r = 0; r < 3; ++r) {
    out += "<w:r><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" w:cs=\"Times New Roman\"/>";
    // r takes 0, 1 and 2, so exactly one of the three runs in a paragraph is bold: for i = 4 it is
    // r = 2.
    if ((i + r) % 3 == 0) out += "<w:b/><w:bCs/>";
    out += "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:lang w:val=\"en-GB\"/></w:rPr>"
           "<w:t xml:space=\"preserve\">";
    for (std::size_t w = 0; w < 12; ++w) {
      // Steps through the 17 words from a start that shifts with paragraph and run: i = 1, r = 1,
      // w = 0 gives 12, "incididunt". The modulo keeps the index inside the array.
      out += kWords[(i * 7 + r * 5 + w) % std::size(kWords)];
      out += ' ';
    }
    // Entities give the decoding benchmarks something to replace; text without them needs no
    // change. For i = 4 they land in run 1, and for i = 1 in none.
    if ((i + r) % 5 == 0) out += "R&amp;D &lt;draft&gt; ";
    out += "</w:t></w:r>";
  }
  if (i % 11 == 0) {
    out += "<w:bookmarkStart w:id=\"" + std::to_string(i) + "\" w:name=\"_Toc" +
           std::to_string(i) + "\"/><w:bookmarkEnd w:id=\"" + std::to_string(i) + "\"/>";
  }
  out += "</w:p>\n";
}

// Appends a table of three rows and two columns, each cell holding one full paragraph, which adds
// deeper nesting to the document.
void append_table(std::string& out, std::size_t i) {
  out += "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>"
         "</w:tblPr><w:tblGrid><w:gridCol w:w=\"4675\"/><w:gridCol w:w=\"4675\"/></w:tblGrid>";
  for (std::size_t row = 0; row < 3; ++row) {
    out += "<w:tr>";
    for (std::size_t col = 0; col < 2; ++col) {
      out += "<w:tc><w:tcPr><w:tcW w:w=\"4675\" w:type=\"dxa\"/></w:tcPr>";
      // The six cells take the numbers i to i + 5, so the table at i = 39 holds paragraphs 39 to
      // 44.
      append_paragraph(out, i + row * 2 + col);
      out += "</w:tc>";
    }
    out += "</w:tr>";
  }
  out += "</w:tbl>\n";
}

std::string make_document() {
  std::string out;
  // The loop below can pass the target by one block at most. The extra 1 MiB takes that overshoot
  // and the closing tags, so the string need not grow and copy itself.
  out.reserve(kTargetBytes + (1u << 20));
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
         "<w:document xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
         "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
         "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\"><w:body>\n";
  for (std::size_t i = 0; out.size() < kTargetBytes; ++i) {
    // Every fortieth block is a table, the first at i = 39.
    if (i % 40 == 39) {
      append_table(out, i);
    } else {
      append_paragraph(out, i);
    }
  }
  out += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
  return out;
}

// Built on the first call and kept until exit, so all four benchmarks read the same buffer and
// views into it stay valid. Each benchmark calls this before its timed loop.
const std::string& document() {
  static const std::string doc = make_document();
  return doc;
}

// Measures tokenising alone: no attribute or text is asked for. A reader is used up by one pass,
// so each iteration makes a new one.
void BM_Kestrevane_Events(benchmark::State& state) {
  const std::string_view doc = document();
  for (auto _ : state) {
    kestrevane::xml::Reader reader(doc);
    std::size_t events = 0;
    while (true) {
      auto event = reader.next();
      // A failed read ends the pass just as Eof does, and neither is counted.
      if (!event || event->kind == kestrevane::xml::EventKind::Eof) break;
      ++events;
    }
    benchmark::DoNotOptimize(events);
  }
  // Throughput is based on the raw size of the document, the same measure for all four benchmarks,
  // so their rates can be compared directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

// Every attribute's value and every text decoded, as the office readers do.
void BM_Kestrevane_EventsAttributesText(benchmark::State& state) {
  const std::string_view doc = document();
  for (auto _ : state) {
    kestrevane::xml::Reader reader(doc);
    std::size_t bytes = 0;
    while (true) {
      auto event = reader.next();
      if (!event || event->kind == kestrevane::xml::EventKind::Eof) break;
      if (event->opens()) {
        for (const auto& attribute : event->attributes()) {
          // Adding up the sizes uses each decoded value, so the work cannot be dropped as dead
          // code. A value that fails to decode adds nothing.
          if (const auto value = attribute.value()) bytes += value->view().size();
        }
      } else if (event->kind == kestrevane::xml::EventKind::Text) {
        if (const auto text = event->text()) bytes += text->view().size();
      }
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

// The caller owns the reader and must release it with xmlFreeTextReader. The length parameter is
// an int, which the 64 MiB document fits. XML_PARSE_HUGE lifts the parser's built-in size limits,
// and XML_PARSE_NONET keeps it off the network.
xmlTextReaderPtr open_libxml2(const std::string& doc) {
  return xmlReaderForMemory(doc.data(), static_cast<int>(doc.size()), nullptr, nullptr,
                            XML_PARSE_NONET | XML_PARSE_HUGE);
}

void BM_Libxml2_TextReader(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    xmlTextReaderPtr reader = open_libxml2(doc);
    std::size_t events = 0;
    // xmlTextReaderRead gives 1 for each node, 0 at the end and -1 on an error, so both of the
    // latter stop the loop.
    while (xmlTextReaderRead(reader) == 1) {
      benchmark::DoNotOptimize(xmlTextReaderNodeType(reader));
      ++events;
    }
    xmlFreeTextReader(reader);
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

// The libxml2 counterpart of the attribute and text benchmark above: it visits the same kinds of
// content and adds up their lengths.
void BM_Libxml2_TextReaderAttributesText(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    xmlTextReaderPtr reader = open_libxml2(doc);
    std::size_t bytes = 0;
    while (xmlTextReaderRead(reader) == 1) {
      const int type = xmlTextReaderNodeType(reader);
      if (type == XML_READER_TYPE_ELEMENT) {
        // Leaves the reader on the last attribute; the next xmlTextReaderRead goes on from the
        // element, so no step back is needed.
        while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
          const xmlChar* value = xmlTextReaderConstValue(reader);
          if (value) bytes += xmlStrlen(value);
        }
      } else if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
        // Text made up of blanks alone, such as the newline after a paragraph, has its own node
        // type, hence the two types tested. The string belongs to the reader, so its length is
        // taken at once.
        const xmlChar* value = xmlTextReaderConstValue(reader);
        if (value) bytes += xmlStrlen(value);
      }
    }
    xmlFreeTextReader(reader);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

}  // namespace

// At least two seconds of measuring each, since a single pass over 64 MiB is long and a shorter
// time would average few of them.
BENCHMARK(BM_Kestrevane_Events)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Kestrevane_EventsAttributesText)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Libxml2_TextReader)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Libxml2_TextReaderAttributesText)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
