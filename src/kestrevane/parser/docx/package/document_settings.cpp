/*
 * Fills one DocxSettings record from the package's settings part, running a separate lookup over
 * the same text for each value. When the part's text is not available the record goes back with
 * its defaults, so an absent part looks the same as one that sets nothing.
 */
#include "kestrevane/parser/docx/package/document_settings.h"

#include <string>

#include "kestrevane/parser/docx/package/settings.h"

namespace kestrevane::parser::docx::inline package {

DocxSettings read_docx_settings(const OpenedPackage& package) {
  DocxSettings settings;
  const std::optional<std::string>& text = package.part_text("word/settings.xml");
  if (!text) return settings;
  settings.default_tab_stop = default_tab_stop_in(*text);
  settings.compatibility_mode = compatibility_mode_in(*text);
  settings.auto_hyphenation = auto_hyphenation_in(*text);
  settings.compress_punctuation = compresses_punctuation_in(*text);
  settings.balance_byte_widths = balances_byte_widths_in(*text);
  settings.even_and_odd_headers = even_and_odd_headers_in(*text);
  settings.display_background_shape = display_background_shape_in(*text);
  settings.endnotes = endnote_properties_in(*text);
  return settings;
}

}  // namespace kestrevane::parser::docx::package
