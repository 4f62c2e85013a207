// The settings part's three document-wide values, and the small package helpers the DOCX
// reader's own scans share.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kestrevane/convert.h"
#include "kestrevane/parser/docx/objects/docx_records.h"
#include "kestrevane/xml/event.h"
#include "kestrevane/xml/namespaces.h"
#include "zip/archive.h"

namespace kestrevane::parser::docx {

// "Failed to open ZIP archive: ..." on failure. The bytes are borrowed.
ConvertOutcome<qv::zip::Archive> open_zip_archive(std::span<const std::uint8_t> bytes);

// Points; none unless the value is a finite number above 0.
std::optional<double> scan_default_tab_stop(std::span<const std::uint8_t> package);
std::optional<std::uint32_t> scan_compatibility_mode(std::span<const std::uint8_t> package);
bool read_auto_hyphenation(std::span<const std::uint8_t> package);
// Whether even pages take their own headers and footers.
bool read_even_and_odd_headers(std::span<const std::uint8_t> package);
// Whether the document's page colour shows.
bool read_display_background_shape(std::span<const std::uint8_t> package);
// The settings' endnote properties; none set when the part has none.
DocxEndnoteProperties read_endnote_properties(std::span<const std::uint8_t> package);

// The same scans over the settings part's text.
std::optional<double> default_tab_stop_in(std::string_view settings_xml);
std::optional<std::uint32_t> compatibility_mode_in(std::string_view settings_xml);
bool auto_hyphenation_in(std::string_view settings_xml);
bool even_and_odd_headers_in(std::string_view settings_xml);
bool display_background_shape_in(std::string_view settings_xml);
DocxEndnoteProperties endnote_properties_in(std::string_view settings_xml);

// The first WordprocessingML "val" attribute that decodes.
std::optional<std::string> find_w_val_attribute(const xml::Event& tag, const xml::NamespaceScope& scope);
// Absent, "1", "on" and "true" are true; everything else is false.
bool on_off_is_true(const std::optional<std::string>& value);

}  // namespace kestrevane::parser::docx
