/*
 * Carries a Word equation in two steps from the document reader to Typst math.
 * serialize_element_xml copies the content of one element into XML text, and convert_omml_fragment
 * reads such text with a reader of its own, converts it and tidies the result.
 */
#include "kestrevane/parser/docx/math/omml_capture.h"

#include "base/trim.h"
#include "kestrevane/parser/docx/math/omml_runs.h"
#include "kestrevane/parser/docx/math/omml_text.h"
#include "kestrevane/parser/docx/math/omml_typst.h"
#include "kestrevane/xml/escape.h"
#include "kestrevane/xml/unescape.h"
#include "kestrevane/xml/writer.h"

namespace kestrevane::parser::docx::math {
namespace {

constexpr std::string_view kMathNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/math";

void write_tag(xml::Writer& writer, const xml::Event& event) {
  writer.open_start(xml::utf8_lossy(event.name).view());
  for (const xml::Attribute& attribute : event.attributes()) {
    // A value that does not decode would read as absent anyway.
    const auto value = attribute.value();
    if (!value) continue;
    writer.attribute(xml::utf8_lossy(attribute.name).view(), value->view());
  }
  if (event.is(xml::EventKind::Empty)) writer.close_empty();
  else writer.close_start();
}

}  // namespace

void serialize_element_xml(std::string& out, xml::Reader& reader, std::string_view name) {
  xml::Writer writer;
  // Starts at 1 for the element whose start tag is already read. Only elements of the same local
  // name are counted, so the end tag of a nested one is copied, while the one that brings the
  // count to 0 is consumed and not written.
  std::size_t depth = 1;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const xml::Event& e = *event;
    if (e.is(xml::EventKind::Start)) {
      if (e.local_name() == name) ++depth;
      write_tag(writer, e);
    } else if (e.is(xml::EventKind::Empty)) {
      write_tag(writer, e);
    } else if (e.is(xml::EventKind::End)) {
      if (e.local_name() == name && --depth == 0) break;
      writer.end_element(xml::utf8_lossy(e.name).view());
    } else if (e.is(xml::EventKind::Text) || e.is(xml::EventKind::GeneralRef) || e.is(xml::EventKind::CData)) {
      // Decoded and escaped again, so that a reference such as &lt; stays a character.
      std::string text;
      append_decoded_text(text, e);
      writer.text(text);
    }
  }
  out += writer.take();
}

std::string convert_omml_fragment(std::string_view fragment) {
  // A fragment may hold several siblings, so one root is put around them; it also declares the `m`
  // prefix for them.
  std::string wrapped = "<root xmlns:m=\"";
  wrapped += kMathNamespace;
  wrapped += "\">";
  wrapped += fragment;
  wrapped += "</root>";
  xml::Reader reader(wrapped);
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return {};
    if (event->is(xml::EventKind::Start) && event->local_name() == "root") break;
  }
  std::string out;
  convert_omml_to_typst(reader, out, "root");
  // The dangling mark is escaped first, so that break_comment_markers sees the new backslash and
  // steps over the character it escapes.
  escape_dangling_mark(out);
  break_comment_markers(out);
  return std::string(qv::base::trim_white_space(out));
}

}  // namespace kestrevane::parser::docx::math
