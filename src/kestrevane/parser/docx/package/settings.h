// The settings part's document-wide values, read from its text, and the small readers of
// WordprocessingML values the DOCX reader's own scans share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestrevane/parser/docx/objects/docx_records.h"
#include "kestrevane/xml/event.h"
#include "kestrevane/xml/namespaces.h"

namespace kestrevane::parser::docx::inline package {

// Each value read from the settings part's text.
std::optional<double> default_tab_stop_in(std::string_view settings_xml);
std::optional<std::uint32_t> compatibility_mode_in(std::string_view settings_xml);
bool auto_hyphenation_in(std::string_view settings_xml);
// Word's character spacing control asks to compress punctuation (with or without kana).
bool compresses_punctuation_in(std::string_view settings_xml);
// The compatibility settings balance single-byte and double-byte characters' widths.
bool balances_byte_widths_in(std::string_view settings_xml);
bool even_and_odd_headers_in(std::string_view settings_xml);
bool display_background_shape_in(std::string_view settings_xml);
DocxEndnoteProperties endnote_properties_in(std::string_view settings_xml);

// The first WordprocessingML "val" attribute that decodes.
std::optional<std::string> find_w_val_attribute(const xml::Event& tag, const xml::NamespaceScope& scope);
// Absent, "1", "on" and "true" are true; everything else is false.
bool on_off_is_true(const std::optional<std::string>& value);

}  // namespace kestrevane::parser::docx::package
