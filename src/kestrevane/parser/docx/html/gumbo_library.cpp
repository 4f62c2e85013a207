/*
 * Opens the HTML parser library at run time and binds the calls the importer needs, giving one
 * shared table for the whole process.
 */
#include "kestrevane/parser/docx/html/gumbo_library.h"

#include <dlfcn.h>

#include <optional>

#include "base/library_symbols.h"

namespace kestrevane::parser::docx::html {
namespace {

using qv::base::bind_symbol;

std::optional<GumboLibrary> load() {
  // Never unloaded: the documents it parsed are freed by it.
  void* handle = ::dlopen(QV_GUMBO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::nullopt;
  GumboLibrary lib;
  // All five symbols are required. The chain stops at the first one missing, and the partly filled
  // table is then discarded.
  const bool bound = bind_symbol(handle, "gumbo_parse_with_options", lib.parse_with_options) &&
                     bind_symbol(handle, "gumbo_destroy_output", lib.destroy_output) &&
                     bind_symbol(handle, "gumbo_normalized_tagname", lib.normalized_tagname) &&
                     bind_symbol(handle, "gumbo_tag_from_original_text", lib.tag_from_original_text) &&
                     bind_symbol(handle, "kGumboDefaultOptions", lib.default_options);
  if (!bound) return std::nullopt;
  return lib;
}

}  // namespace

const GumboLibrary* gumbo_library() {
  // Initialised on the first call, once even with several threads. A failed load is remembered
  // too, so it is not tried again.
  static const std::optional<GumboLibrary> loaded = load();
  return loaded ? &*loaded : nullptr;
}

}  // namespace kestrevane::parser::docx::html
