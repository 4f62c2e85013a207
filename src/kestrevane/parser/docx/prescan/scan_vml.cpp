/*
 * Walks a part's XML once and gathers the text of each outermost VML shape in a w:pict, paragraph
 * by paragraph. Text moves through three holders: the open paragraph's capture, the paragraph list
 * of the open shape, and the finished shapes of the open w:pict. Wrap codes are filled in only
 * when the outermost w:pict ends, because the wrap element may follow a shape it applies to. If
 * the reader fails midway, the shapes of the w:picts closed so far are still returned.
 */
#include "kestrevane/parser/docx/prescan/scan_vml.h"

#include <optional>

#include "kestrevane/xml/mentions.h"
#include "kestrevane/xml/reader.h"
#include "kestrevane/xml/unescape.h"

namespace kestrevane::parser::docx::inline prescan {

// The first attribute with the local name "type" decides, whatever its prefix. An unknown or badly
// encoded value gives 255, the same code as having no wrap at all.
std::uint8_t vml_wrap_kind(const xml::Event& tag) {
  for (const xml::Attribute& a : tag.attributes()) {
    if (a.local_name() != "type") continue;
    if (!xml::is_valid_utf8(a.raw_value)) return 255;
    const std::string_view v = a.raw_value;
    if (v == "square") return 0;
    if (v == "tight" || v == "through") return 1;
    if (v == "topAndBottom" || v == "top-and-bottom") return 2;
    if (v == "none") return 5;
    return 255;
  }
  return 255;
}

VmlShapeScan scan_vml_wraps(const std::string* part_xml) {
  VmlShapeScan scan;
  if (!part_xml || !xml::may_hold_element(*part_xml, "pict")) return scan;
  xml::Reader reader(*part_xml);
  bool in_body = false;
  int picts = 0;
  int shapes = 0;
  bool in_text_box = false;
  std::uint8_t pict_wrap = 255;
  std::vector<VmlShapeText> finished;
  std::vector<std::string> paragraphs;
  std::optional<std::string> capture;
  std::size_t unread = 0;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const std::string_view name = event->local_name();
    // The object model reads no w:pict of a fallback or of deleted text: counting those
    // would hand later shapes their neighbours' text.
    if (unread > 0) {
      // Counts open elements so that an inner end tag does not stop the skipping: del, r, /r, /del
      // gives 1, 2, 1, 0.
      if (event->is(xml::EventKind::Start)) ++unread;
      if (event->is(xml::EventKind::End)) --unread;
      continue;
    }
    // Skipping starts only outside a w:pict. Self-closed elements are left out because no end
    // event would bring the count back to zero.
    if (event->is(xml::EventKind::Start) && picts == 0 &&
        (name == "Fallback" || name == "del" || name == "moveFrom")) {
      unread = 1;
      continue;
    }
    switch (event->kind) {
      case xml::EventKind::Start:
      case xml::EventKind::Empty: {
        const bool start = event->is(xml::EventKind::Start);
        if ((name == "body" || name == "hdr" || name == "ftr") && start) {
          in_body = true;
        } else if (name == "pict" && start && in_body) {
          if (picts++ == 0) {
            finished.clear();
            pict_wrap = 255;
          }
        } else if (name == "wrap" && picts > 0) {
          pict_wrap = vml_wrap_kind(*event);
        } else if ((name == "shape" || name == "rect" || name == "roundrect" || name == "oval") && start && picts > 0) {
          // Only the outermost shape starts a new list, so the text of shapes nested in it joins
          // its own.
          if (shapes++ == 0) paragraphs.clear();
        } else if (name == "txbxContent" && start && shapes > 0) {
          in_text_box = true;
        } else if (name == "p" && start && in_text_box) {
          capture.emplace();
        } else if (capture && !start) {
          if (name == "br") *capture += '\n';
          if (name == "tab") *capture += '\t';
        }
        break;
      }
      case xml::EventKind::Text:
        if (capture) {
          if (const auto text = event->text()) *capture += text->view();
        }
        break;
      case xml::EventKind::End:
        if (name == "body" || name == "hdr" || name == "ftr") {
          in_body = false;
        } else if (name == "txbxContent") {
          in_text_box = false;
        } else if (name == "p" && capture) {
          paragraphs.push_back(std::move(*capture));
          capture.reset();
        } else if ((name == "shape" || name == "rect" || name == "roundrect" || name == "oval") && shapes > 0) {
          if (--shapes == 0) {
            // The 255 holds the place until the w:pict ends and its wrap is known.
            finished.push_back(VmlShapeText{std::move(paragraphs), 255});
            paragraphs.clear();
            capture.reset();
            in_text_box = false;
          }
        } else if (name == "pict" && picts > 0) {
          if (--picts == 0) {
            // Every shape of the w:pict gets the same code, that of the last wrap seen: two rects
            // and one "square" wrap give 0 twice.
            for (VmlShapeText& shape : finished) {
              shape.wrap = pict_wrap;
              scan.shapes.push_back(std::move(shape));
            }
            finished.clear();
            pict_wrap = 255;
          }
        }
        break;
      default:
        break;
    }
  }
  return scan;
}

}  // namespace kestrevane::parser::docx::prescan
