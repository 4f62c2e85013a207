// Reads the body of a Word document into the rich-text model. The body part is read, and
// the styles part only for the styles that number paragraphs: formatting comes from
// direct run properties, headings from the paragraph's style identifier, list membership
// from its numbering properties or its style's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "convert/richdoc/docs/rich_text.h"
#include "convert/richdoc/docs/style_numbering.h"
#include "kestrevane/xml/event.h"

namespace qv::convert::richdoc {

base::Result<std::vector<RichBlock>> docx_to_richdoc(const std::filesystem::path& source);

// The blocks of a "word/document.xml" text already read; paragraphs in a style of
// `style_numbering` are list items.
base::Result<std::vector<RichBlock>> read_richdoc_body(std::string_view xml,
                                                       const StyleNumbering& style_numbering = {});

// "0", "false" and "none" (any letter case) in the first w:val turn a toggle off;
// anything else, and no w:val at all, turns it on.
bool read_toggle_property(const kestrevane::xml::Event& element);
// The raw text of the first w:val, ill-formed UTF-8 replaced.
std::optional<std::string> read_val_attribute(const kestrevane::xml::Event& element);
// "Title" and "Heading0" to "Heading255" (case and spaces ignored) give 1 to 6.
std::optional<std::uint8_t> heading_level_from_style(std::string_view style_id);
std::optional<std::uint8_t> parse_list_level(std::string_view text);

}  // namespace qv::convert::richdoc
