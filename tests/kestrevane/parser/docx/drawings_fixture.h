// Word drawings as Word writes them: text boxes and shapes inside alternate content with
// their VML fallbacks, shape groups, and footnote references.
#pragma once

#include <string>

#include "docx_fixture.h"

namespace kestrevane::parser::docx::testing {

// The children of a run for an anchored text box of `paragraphs` (each a w:p), with the
// VML fallback Word writes beside it.
std::string anchored_text_box(const std::string& paragraphs, const std::string& wrap = "<wp:wrapSquare wrapText=\"bothSides\"/>",
                              const std::string& extra_anchor = "");

// An anchored red rectangle of 72 x 36 pt, with its VML fallback.
std::string anchored_rectangle();

// An anchored group of a rectangle holding `text` and an arrow to its right.
std::string arrow_group(const std::string& text);

// A run holding a footnote reference to note `id`.
std::string footnote_reference(int id);

// A run of text, with the run properties `rpr` when given.
std::string text_run(const std::string& text, const std::string& rpr = "");

// A package with the drawing namespaces on the document root, a theme with colours and
// "word/footnotes.xml" holding `footnotes` (w:footnote elements) after the separators.
Parts drawing_package(const std::string& body, const std::string& footnotes = "");

}  // namespace kestrevane::parser::docx::testing
